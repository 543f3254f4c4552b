// The mobile description carried through the PC description as a hidden table.

#include "media/mobile_description.h"

#include "media/local_images.h"
#include "platform/files.h"
#include "support/picture_server.h"
#include "support/pictures.h"
#include "support/recording_reporter.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cenlu {
namespace {

using test::PictureServer;

std::string PictureRow(const std::string& path) {
  return "<TR><TD><IMG src=\"\"FILE:///" + PathForReference(path) + "\"\"></TD></TR>";
}
std::string TextRow(const std::string& text) { return "<tr><td>" + text + "</td></tr>"; }
std::string Table(const std::string& rows) {
  return "<table width=1 height=1>" + rows + "</table>";
}

// Tag names match in either case and blanks around an address are trimmed. The empty third element
// ends the collecting, so "c" behind it is not returned and the count is 2, not 3.
TEST(MobileDescription, CollectMobilePicturesStopsAtTheFirstEmptyElement) {
  std::vector<std::string> pictures = {"left over"};
  EXPECT_EQ(CollectMobilePictures(
                "<wapDesc><txt>t</txt><IMG>a</IMG><img> b </img><img></img><img>c</img></wapDesc>",
                pictures),
            2);
  EXPECT_EQ(pictures, (std::vector<std::string>{"a", "b"}));
  // The vector still holds "a" and "b" from the call before, so this also shows that old entries
  // go when the text has no picture.
  EXPECT_EQ(CollectMobilePictures("<wapDesc><txt>only text</txt></wapDesc>", pictures), 0);
  EXPECT_TRUE(pictures.empty());
}

TEST(MobileDescription, HiddenTable) {
  EXPECT_EQ(HiddenTable(std::vector<HiddenTableRow>{}), "<table width=1 height=1></table>");
  // The flag of a row picks its form: false gives a text row, true a picture row. The overload for
  // plain strings below makes picture rows throughout.
  EXPECT_EQ(HiddenTable({{false, "a"}, {true, "/w/1.jpg"}}),
            "<table width=1 height=1><tr><td>a</td></tr>"
            "<TR><TD><IMG src=\"\"FILE:////w/1.jpg\"\"></TD></TR></table>");
  EXPECT_EQ(HiddenTable(std::vector<std::string>{"/w/1.jpg", "/w/2.jpg"}),
            Table(PictureRow("/w/1.jpg") + PictureRow("/w/2.jpg")));
}

// Gives each test a picture server and a folder to download into. The derived fixtures Generate
// and Copied use the same set-up.
class Stash : public ::testing::Test {
 protected:
  void SetUp() override {
    jpeg = test::MakePicture(40, 30, ".jpg");
    png = test::MakePicture(20, 20, ".png");
    server.Put("/a.jpg", jpeg);
    server.Put("/b.png", png);
    // The server answers this address, but with 50 bytes that are no picture. It stands for a
    // download that succeeds and still must not become a row.
    server.Put("/tiny.jpg", std::string(50, 'x'));
    // The separator at the end is needed: file names are joined straight onto this string, as in
    // wap + "1.jpg".
    wap = std::string(dir.path()) + kPathSeparator;
  }
  // Uses EXPECT because ASSERT cannot be used in a function that returns a value. A failed read
  // marks the test as failed and the comparison in the caller still runs.
  std::string Read(const std::string& file) {
    std::string bytes;
    EXPECT_TRUE(ReadFileBytes(file, bytes)) << file;
    return bytes;
  }

  PictureServer server;
  test::TempDir dir;
  std::string wap;
  std::string jpeg, png;
};

// The row refers to the file where it already is, not to a copy in the wap folder. The mobile text
// is emptied by the call, since its content now lives in the table.
TEST_F(Stash, LocalPictureThatExistsStaysAsItStood) {
  std::string local = dir / "1.jpg";
  ASSERT_TRUE(WriteFileBytes(local, jpeg));
  std::string mobile = "<wapDesc><txt>a</txt><img>" + local + "</img></wapDesc>";
  std::string result = StashMobileDescription("<p>pc</p>", mobile, wap);
  EXPECT_EQ(result, "<p>pc</p>" + Table(TextRow("a") + PictureRow(local)));
  EXPECT_EQ(mobile, "");
}

TEST_F(Stash, WebPicturesDownloadedUnreachableOnesDropped) {
  // Five pictures and one text, of which only the first and the last picture can be used. The
  // others fail in three ways: the server has no such address, the answer is no picture, and the
  // local file does not exist.
  std::string mobile = "<wapDesc><img>" + server.Url("/a.jpg") + "</img><txt>说明</txt><img>" +
                       server.Url("/missing.jpg") + "</img><img>" + server.Url("/tiny.jpg") +
                       "</img><img>" + dir / "gone.jpg" + "</img><img>" +
                       server.Url("/b.png", "https") + "</img></wapDesc>";
  std::string result = StashMobileDescription("", mobile, wap);
  // Numbers follow the position among the pictures, not the count of successes: a.jpg is 1, the
  // three dropped ones use up 2, 3 and 4, and b.png becomes 5.png. The text in between takes no
  // number, but keeps its place in the row order.
  EXPECT_EQ(result, Table(PictureRow(wap + "1.jpg") + TextRow("说明") + PictureRow(wap + "5.png")));
  EXPECT_EQ(Read(wap + "1.jpg"), jpeg);
  EXPECT_EQ(Read(wap + "5.png"), png);
  EXPECT_EQ(server.Hits("/b.png"), 1);  // fetched as http
  // The rejected 50-byte answer must not stay behind as a file under its number.
  EXPECT_FALSE(FileExists(wap + "3.jpg"));
}

TEST_F(Stash, APictureThatCannotBeWrittenIsDropped) {
  std::string mobile = "<wapDesc><img>" + server.Url("/a.jpg") + "</img><txt>t</txt></wapDesc>";
  // This folder was not created, so the picture downloads but cannot be saved. Only its row is
  // lost; the text row still comes through.
  std::string result = StashMobileDescription("", mobile, dir / "no/such/wap/");
  EXPECT_EQ(result, Table(TextRow("t")));
}

TEST_F(Stash, AnEmptyPictureElementEndsTheScan) {
  std::string later = server.Url("/b.png");
  std::string mobile = "<wapDesc><img>" + server.Url("/a.jpg") + "</img><img></img><img>" + later +
                       "</img></wapDesc>";
  std::string result = StashMobileDescription("", mobile, wap);
  // No hit shows that the picture behind the empty element was not downloaded. Its row is still
  // made, from the web address as it stood.
  EXPECT_EQ(server.Hits("/b.png"), 0);
  // "</img><img></img><img>" splits into the pieces "img" and "/img": two empty text rows.
  EXPECT_EQ(result,
            Table(PictureRow(wap + "1.jpg") + TextRow("") + TextRow("") + PictureRow(later)));
}

TEST_F(Stash, TabsAndCarriageReturnsGoLineFeedsStay) {
  // Covers control characters both between elements and inside the text: "\r\n" shrinks to "\n",
  // and "b\tc" closes up to "bc" with no blank put in place of the tab.
  std::string mobile = "<wapDesc>\t<txt>line 1\r\nline 2</txt>\r<txt>b\tc</txt></wapDesc>";
  std::string result = StashMobileDescription("", mobile, wap);
  EXPECT_EQ(result, Table(TextRow("line 1\nline 2") + TextRow("bc")));
}

TEST(Restore, HiddenTableBecomesTheMobileDescription) {
  std::string table =
      "<table width=1 height=1><tr><td>hello</td></tr><TR><TD><IMG "
      "src=\"\"https://a/b.jpg\"\"></TD></TR></table>";
  // The old value must be replaced, not added to.
  std::string mobile = "old";
  std::string result = RestoreMobileDescription("<p>x</p>" + table + "<p>y</p>", mobile);
  EXPECT_EQ(result, "<p>x</p><p>y</p>");
  // The address went in as https and comes back as http; the rest of it is unchanged.
  EXPECT_EQ(mobile, "<wapDesc><txt>hello</txt><img>http://a/b.jpg</img></wapDesc>");
}

TEST(Restore, Cases) {
  const std::string hidden =
      "<TABLE width=\"\"1\"\" height=\"\"1\"\"><TR><TD><IMG "
      "src=\"\"http://img.example/1.jpg\"\"></TD></TR></TABLE>";
  const std::string restored = "<wapDesc><img>http://img.example/1.jpg</img></wapDesc>";
  const std::string second =
      "<table width=1 height=1><TR><TD><IMG "
      "src=\"\"http://img.example/2.jpg\"\"></TD></TR></table>";
  // This is 32 bytes long, so the limit of 50 rules it out although its attributes are those of a
  // generated table.
  const std::string emptyTable = "<table width=1 height=1></table>";
  // "width=100%" starts with the same characters as "width=1", so a search for that prefix alone
  // would take the seller's own table out of the description.
  const std::string sellers =
      "<table width=100% border=1><tr><td>尺码 S M L XL 胸围 腰围 臀围</td></tr></table>";
  // 42 bytes long, and placed ahead of a real hidden table to show that the search goes on after
  // skipping it.
  const std::string shortTable = "<table width=1><tr><td>x</td></tr></table>";
  struct Case {
    const char* name;
    std::string description;
    std::string expectedDescription;
    std::string expectedMobile;
  };
  const std::vector<Case> cases = {
      {"doubled quotes and capitals", "a" + hidden, "a", restored},
      {"an empty generated table is too short and stays", emptyTable + "b", emptyTable + "b",
       "unchanged"},
      {"a table of 50 bytes or fewer is skipped", shortTable + hidden, shortTable, restored},
      {"a seller's table with width=100% is not ours", sellers + hidden, sellers, restored},
      {"no hidden table leaves both alone", sellers, sellers, "unchanged"},
      {"only the first hidden table, wherever it stands", hidden + "|" + second + hidden,
       "|" + second, restored},
  };
  for (const Case& c : cases) {
    // Set anew for each case. Where no hidden table is found, this very word must still be there
    // afterwards, which tells "left alone" apart from "emptied".
    std::string mobile = "unchanged";
    EXPECT_EQ(RestoreMobileDescription(c.description, mobile), c.expectedDescription) << c.name;
    EXPECT_EQ(mobile, c.expectedMobile) << c.name;
  }
}

TEST_F(Stash, RoundTripThroughTheAssistant) {
  std::string mobile =
      "<wapDesc><txt>第一段</txt><img>" + server.Url("/a.jpg") + "</img><txt>end</txt></wapDesc>";
  std::string description = StashMobileDescription("<p>pc</p>", mobile, wap);
  // The Taobao Assistant uploads local pictures and writes picture-space addresses back.
  std::string uploaded = description;
  // Must equal the reference in the row exactly. If it were not found, find would return npos and
  // the replace below would throw std::out_of_range.
  std::string local = "FILE:///" + PathForReference(wap) + "1.jpg";
  uploaded.replace(uploaded.find(local), local.size(), "https://img.alicdn.com/i1/x.jpg");
  std::string restoredMobile;
  EXPECT_EQ(RestoreMobileDescription(uploaded, restoredMobile), "<p>pc</p>");
  EXPECT_EQ(restoredMobile,
            "<wapDesc><txt>第一段</txt><img>http://img.alicdn.com/i1/x.jpg</img><txt>end</txt></"
            "wapDesc>");
}

// Bytes that start no character (a lone lead byte before "<", 0x80, 0xFF) are carried as they
// are: the hidden table is found again byte for byte and taken out, and the mobile description
// comes back with the same bytes.
TEST_F(Stash, BytesThatStartNoCharacterGoThereAndBack) {
  // The PC part carries a stray byte as well, because the table has to be found and cut out behind
  // it without disturbing what stands before.
  const std::string pc = "<p>pc\xFF</p>";
  // "\x80" "b": a hex escape would take the "b" as one of its digits.
  const std::string original = "<wapDesc><txt>说明\xF7</txt><txt>a\x80" "b\x81</txt></wapDesc>";
  // A copy, because stashing empties its argument and the original is needed for the comparison at
  // the end.
  std::string mobile = original;
  const std::string stashed = StashMobileDescription(pc, mobile, wap);
  EXPECT_EQ(stashed, pc + Table(TextRow("说明\xF7") + TextRow("a\x80" "b\x81")));
  std::string restoredMobile = "unchanged";
  EXPECT_EQ(RestoreMobileDescription(stashed, restoredMobile), pc);
  EXPECT_EQ(restoredMobile, original);
}

class Generate : public Stash {};

// The narrow picture (479 wide) and the GIF give no slices and use up no numbers, so the slices of
// the tall one start at 1.jpg.
TEST_F(Generate, SlicesDescriptionPicturesSkippingGifs) {
  std::string tall = dir / "tall.jpg";
  std::string gif = dir / "wide.gif";
  std::string narrow = dir / "narrow.jpg";
  ASSERT_TRUE(WriteFileBytes(tall, test::MakePicture(600, 2000, ".jpg")));
  ASSERT_TRUE(WriteFileBytes(gif, test::MakePicture(700, 300, ".gif")));
  ASSERT_TRUE(WriteFileBytes(narrow, test::MakePicture(479, 500, ".jpg")));
  std::string out = std::string((dir / "wap")) + kPathSeparator;
  ASSERT_GE(CreateFolderPath(out), 0);
  RecordingReporter reporter;
  std::string result =
      GenerateMobilePictures("<p>pc</p>", {narrow, gif, tall}, out, 3, 7, &reporter);
  EXPECT_EQ(result, "<p>pc</p>" + Table(PictureRow(out + "1.jpg") + PictureRow(out + "2.jpg") +
                                        PictureRow(out + "3.jpg")));
  // The two numbers passed in appear in the status as they are, and it is reported once, not once
  // for each slice.
  EXPECT_EQ(reporter.statuses, std::vector<std::string>{"正在生成手机端...3/7"});
  std::string slice;
  ASSERT_TRUE(ReadFileBytes(out + "3.jpg", slice));
  // 2000 rows make two full slices of 960 and a rest of 2000 - 1920 = 80, which is still kept as a
  // slice of its own.
  EXPECT_EQ(PictureHeight(slice), 80);
}

// The table is added even with no rows in it, and a null reporter is accepted.
// RestoreMobileDescription would leave such a table where it is, as it is too short.
TEST_F(Generate, NoUsablePictureGivesAnEmptyTable) {
  EXPECT_EQ(GenerateMobilePictures("d", {dir / "missing.jpg"}, wap, 1, 1, nullptr),
            "d<table width=1 height=1></table>");
}

TEST_F(Generate, TheRowBudgetStopsSlicing) {
  // Noisy pictures copied unchanged as slices; the row's 1536 KB run out part-way.
  std::vector<std::string> files;
  std::vector<std::string> expectedRows;
  int budgetKb = 0;
  bool exhausted = false;
  // Repeats the budget sum on the source files: whole kilobytes, rounded down for each file, and
  // the file that passes 1536 gets no row. Files of 400 KB would add up to 400, 800, 1200 and
  // 1600, so three rows would be expected. Each picture is 900 high and fits in one slice, which
  // is why the row number equals i.
  for (int i = 1; i <= 6; ++i) {
    std::string file = dir / ("n" + std::to_string(i) + ".jpg");
    ASSERT_TRUE(WriteFileBytes(
        file, test::MakePicture(600, 900, ".jpg[Q=90]", test::PictureFill::kNoise, i)));
    files.push_back(file);
    budgetKb += static_cast<int>(FileSize(file) / 1024);
    if (budgetKb > 1536) exhausted = true;
    if (!exhausted) expectedRows.push_back(wap + std::to_string(i) + ".jpg");
  }
  // Both checks guard the test itself: without a file past the budget, or without one inside it,
  // the comparison below would not show where slicing stops.
  ASSERT_TRUE(exhausted) << "pictures too small for the test";
  ASSERT_FALSE(expectedRows.empty()) << "pictures too large for the test";
  std::string result = GenerateMobilePictures("", files, wap, 1, 1, nullptr);
  EXPECT_EQ(result, HiddenTable(expectedRows));
}

class Copied : public Stash {};

TEST_F(Copied, LinksBlocksAndPicturesOfACopiedItem) {
  // 1000 rows give two slices, 960 and 40, hence the two rows expected in the table.
  server.Put("/tall.jpg", test::MakePicture(600, 1000, ".jpg"));
  server.Put("/anim.gif", test::MakePicture(600, 100, ".gif"));
  std::string web = std::string(dir / "web") + kPathSeparator;
  std::string out = std::string(dir / "wap") + kPathSeparator;
  CreateFolderPath(web);
  CreateFolderPath(out);
  std::string missing = server.Url("/missing.jpg");
  // Each part meets a different step: the link loses its address, the block from rel_start to
  // rel_end goes with its tags, and the three pictures are downloaded, unreachable and a GIF. The
  // std::string in the middle is needed because two literals cannot be joined with "+".
  std::string description =
      "<a href=\"\"http://shop/x\"\">店</a><div id=rel_start>ad</div><div id=rel_end>" +
      std::string("<img src=\"\"") + server.Url("/tall.jpg", "https") + "\"\"><img src=\"\"" +
      missing + "\"\"><img src=\"\"" + server.Url("/anim.gif") + "\"\">";
  RecordingReporter reporter;
  std::string result = LocaliseCopiedDescription(description, true, web, out, {}, &reporter);
  // The unreachable picture keeps its web address but uses up number 2, so the GIF is saved as
  // 3.gif. The GIF is made local like the others, yet adds no row to the mobile table.
  std::string expected = "<a >店</a><img src=\"\"FILE:///" + PathForReference(web) +
                         "1.jpg\"\"><img src=\"\"" + missing + "\"\"><img src=\"\"FILE:///" +
                         PathForReference(web) + "3.gif\"\">";
  expected += Table(PictureRow(out + "1.jpg") + PictureRow(out + "2.jpg"));
  EXPECT_EQ(result, expected);
  EXPECT_EQ(reporter.statuses, std::vector<std::string>{"正在生成手机端..."});

  RecordingReporter quiet;
  // With the flag off, the same description gets no mobile table, and nothing is reported.
  std::string without = LocaliseCopiedDescription(description, false, web, out, {}, &quiet);
  EXPECT_EQ(without.find("<table"), std::string::npos);
  EXPECT_TRUE(quiet.statuses.empty());
}

TEST_F(Copied, CounterAndHidingAsInTheFirstStep) {
  std::string web = std::string(dir.path()) + kPathSeparator;
  std::string description = "<img src=\"\"" + server.Url("/missing.jpg") + "\"\"><img src=\"\"" +
                            server.Url("/a.jpg") + "\"\">";
  std::string result = LocaliseCopiedDescription(description, false, web, wap, {true, 2}, nullptr);
  // a.jpg stands second and is saved as 2.jpg, while the first picture, which cannot be fetched,
  // keeps its address. The two blanks between the size attributes are part of the expected text.
  EXPECT_NE(result.find("FILE:///" + PathForReference(web) + "2.jpg\"\" height=1  width=1>"),
            std::string::npos)
      << result;
  EXPECT_NE(result.find(server.Url("/missing.jpg")), std::string::npos);
}

}  // namespace
}  // namespace cenlu

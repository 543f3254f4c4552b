// Localising description pictures and dropping unusable ones, against a picture server on
// 127.0.0.1 that serves real pictures, one missing and one only 50 bytes long.

#include "media/description_cleanup.h"
#include "platform/files.h"
#include "support/picture_server.h"
#include "support/pictures.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cenlu {
namespace {

using test::PictureServer;

// GoogleTest builds a new fixture for each test, so hit counts start at zero and no stored picture
// carries over from another test. The helpers build the exact texts to compare: Img gives a tag as
// it comes in, Local the reference expected once the picture is on disk.
class Localise : public ::testing::Test {
 protected:
  void SetUp() override {
    jpeg = test::MakePicture(64, 48, ".jpg");
    png = test::MakePicture(32, 32, ".png");
    server.Put("/a.jpg", jpeg);
    server.Put("/b.png", png);
    // Neither body is a real picture. They differ by one byte in length, so that the size limit is
    // tested right at its edge.
    server.Put("/tiny.jpg", std::string(50, 'x'));
    server.Put("/just.jpg", std::string(51, 'y'));
    // The trailing separator is needed because file names are appended directly, as in web +
    // "1.jpg".
    web = std::string(dir.path()) + kPathSeparator;
  }
  std::string Img(const std::string& path, const char* scheme = "http") {
    return "<img src=\"\"" + server.Url(path, scheme) + "\"\">";
  }
  std::string Local(const std::string& file) { return "FILE:///" + PathForReference(file); }
  std::string Read(const std::string& file) {
    std::string bytes;
    EXPECT_TRUE(ReadFileBytes(file, bytes)) << file;
    return bytes;
  }

  PictureServer server;
  test::TempDir dir;
  std::string web;
  std::string jpeg, png;
};

// A picture's number is its place in the description, not a count of successes: the second
// download fails, its tag goes, and the third picture is still stored as 3.png.
TEST_F(Localise, SecondOfThreeMissingLeavesPictures1And3) {
  // The list starts with an entry of its own to prove that the call replaces the contents instead
  // of adding to them.
  std::vector<std::string> files = {"left over"};
  std::string description = "<p>" + Img("/a.jpg") + Img("/missing.jpg") + Img("/b.png") + "</p>";
  std::string result = LocaliseDescriptionPictures(description, web, {}, files);
  EXPECT_EQ(result, "<p><img src=\"\"" + Local(web + "1.jpg") + "\"\"><img src=\"\"" +
                        Local(web + "3.png") + "\"\"></p>");
  EXPECT_EQ(files, (std::vector<std::string>{web + "1.jpg", web + "3.png"}));
  EXPECT_EQ(Read(web + "1.jpg"), jpeg);
  EXPECT_EQ(Read(web + "3.png"), png);
  EXPECT_FALSE(FileExists(web + "2.jpg"));
}

// Only the length is judged here, since 51 letters pass as a picture. The refused one still uses
// up number 1, so the accepted one becomes 2.jpg.
TEST_F(Localise, FiftyBytesIsNoPictureFiftyOneIs) {
  std::vector<std::string> files;
  std::string result =
      LocaliseDescriptionPictures(Img("/tiny.jpg") + Img("/just.jpg"), web, {}, files);
  EXPECT_EQ(result, "<img src=\"\"" + Local(web + "2.jpg") + "\"\">");
  EXPECT_EQ(files, std::vector<std::string>{web + "2.jpg"});
}

// The address occurs twice, once in a tag and once as plain text. One request is enough for both,
// and the plain text is rewritten too, which a replacement limited to tags would miss.
TEST_F(Localise, HttpsIsFetchedAsHttpAndTheAddressReplacedEverywhere) {
  std::vector<std::string> files;
  std::string https = server.Url("/a.jpg", "https");
  std::string description = Img("/a.jpg", "https") + "<p>" + https + "</p>";
  std::string result = LocaliseDescriptionPictures(description, web, {}, files);
  EXPECT_EQ(server.Hits("/a.jpg"), 1);
  EXPECT_EQ(result,
            "<img src=\"\"" + Local(web + "1.jpg") + "\"\"><p>" + Local(web + "1.jpg") + "</p>");
}

// The image tag stands first in the text, yet the background gets number 1 and the image number 2.
// The order of the file list follows the numbers, not the text.
TEST_F(Localise, BackgroundsComeFirstAndCountInTheNumbering) {
  std::vector<std::string> files;
  std::string description =
      Img("/b.png") + "<td background=\"\"" + server.Url("/a.jpg") + "\"\">x</td>";
  std::string result = LocaliseDescriptionPictures(description, web, {}, files);
  EXPECT_EQ(files, (std::vector<std::string>{web + "1.jpg", web + "2.png"}));
  EXPECT_EQ(result, "<img src=\"\"" + Local(web + "2.png") + "\"\"><td background=\"\"" +
                        Local(web + "1.jpg") + "\"\">x</td>");
}

// Three local cases: an existing file keeps its tag and is listed under its own path, not copied
// to the web folder; a reference to an absent file loses its tag; so does an empty src, here in a
// tag written in capitals. None of them causes a request.
TEST_F(Localise, LocalPicturesStayWhenTheFileExists) {
  std::string kept = dir / "kept.jpg";
  ASSERT_TRUE(WriteFileBytes(kept, jpeg));
  std::vector<std::string> files;
  std::string description = "<img src=\"\"" + Local(kept) + "\"\"><img src=\"\"" +
                            Local(dir / "gone.jpg") + "\"\"><IMG src=\"\"\"\">t";
  std::string result = LocaliseDescriptionPictures(description, web, {}, files);
  EXPECT_EQ(result, "<img src=\"\"" + Local(kept) + "\"\">t");
  EXPECT_EQ(files, std::vector<std::string>{kept});
  EXPECT_EQ(server.TotalHits(), 0);
}

// Option n hides the kept picture at n - 1, so n = 2 means the first. A failed download after a
// kept picture sets the count back: with n = 3 and a.jpg, missing.jpg, b.png nothing is hidden,
// although two pictures were kept.
TEST_F(Localise, NthPictureHiding) {
  // It starts with the closing quotes, so that a match right after a file reference ties the size
  // to that very tag. The two spaces between the attributes are part of the expected text.
  const std::string hiddenEnd = "\"\" height=1  width=1>";
  struct Case {
    const char* name;
    std::vector<std::string> paths;
    NthPictureOption nth;
    // This is the place in paths, which is also the file number. With missing.jpg before a.jpg,
    // the hidden picture is therefore 2, not 1.
    int hiddenFile;  // number of the file whose tag is hidden, 0 for none
  };
  const std::vector<Case> cases = {
      {"n = 2 hides the first kept picture", {"/a.jpg", "/b.png"}, {true, 2}, 1},
      {"a drop before the first kept picture does not count",
       {"/missing.jpg", "/a.jpg"},
       {true, 2},
       2},
      {"n = 3 hides the second kept picture", {"/a.jpg", "/b.png"}, {true, 3}, 2},
      {"a drop between lowers the counter", {"/a.jpg", "/missing.jpg", "/b.png"}, {true, 3}, 0},
      {"n = 1 never hides", {"/a.jpg", "/b.png"}, {true, 1}, 0},
      {"option off", {"/a.jpg", "/b.png"}, {false, 2}, 0},
  };
  for (const Case& c : cases) {
    std::string description;
    for (const std::string& path : c.paths) description += Img(path);
    std::vector<std::string> files;
    std::string result = LocaliseDescriptionPictures(description, web, c.nth, files);
    // Each place is checked, dropped pictures included, so a case fails both when the right tag is
    // not hidden and when another one is.
    for (std::size_t k = 1; k <= c.paths.size(); ++k) {
      std::string file = web + std::to_string(k) + ExtensionOf(c.paths[k - 1]);
      bool hidden = result.find(Local(file) + hiddenEnd) != std::string::npos;
      EXPECT_EQ(hidden, static_cast<int>(k) == c.hiddenFile) << c.name << ", picture " << k;
    }
  }
}

// The hidden tag comes out with a lower-case img. IsHiddenPicture has to recognise what the hiding
// wrote, so the two must change together.
TEST_F(Localise, HidingFindsATagWrittenInCapitals) {
  std::vector<std::string> files;
  std::string description = "<IMG src=\"\"" + server.Url("/a.jpg") + "\"\">";
  std::string result = LocaliseDescriptionPictures(description, web, {true, 2}, files);
  EXPECT_EQ(result, "<img src=\"\"" + Local(web + "1.jpg") + "\"\" height=1  width=1>");
  EXPECT_TRUE(IsHiddenPicture(result));
}

TEST_F(Localise, AnAddressCannotChooseTheFolder) {
  // The extension of this address is "./escape"; the picture is stored as "1" in the folder
  // (the trailing dot goes: Windows would drop it and open another file).
  server.Put("/escape", jpeg);
  std::vector<std::string> files;
  std::string url = server.Url("/x.y/../../escape");
  std::string result = LocaliseDescriptionPictures("<img src=\"\"" + url + "\"\">", web, {}, files);
  EXPECT_EQ(files, std::vector<std::string>{web + "1"});
  EXPECT_EQ(Read(web + "1"), jpeg);
  EXPECT_EQ(result, "<img src=\"\"" + Local(web + "1") + "\"\">");
}

// References to another machine stay in the text as they are, never opened or tested, and
// are no local picture of the row.
TEST_F(Localise, NetworkReferencesStayUntouched) {
  for (const std::string reference :
       {"FILE:///\\\\server\\share\\a.jpg", "FILE://///server/share/a.jpg",
        "FILE:///\\\\?\\UNC\\server\\share\\a.jpg"}) {
    SCOPED_TRACE(reference);
    std::vector<std::string> files;
    const std::string description =
        "<p><img src=\"\"" + reference + "\"\">" + Img("/a.jpg") + "</p>";
    std::string result = LocaliseDescriptionPictures(description, web, {}, files);
    EXPECT_NE(result.find("<img src=\"\"" + reference + "\"\">"), std::string::npos) << result;
    ASSERT_EQ(files.size(), 1u);         // the web picture only
    EXPECT_EQ(files[0], web + "2.jpg");  // numbered by its place among the tags
  }
}

// The download itself works, but the target folder does not exist. Keeping the tag would point the
// description at a file that was never stored.
TEST_F(Localise, APictureThatCannotBeWrittenIsDroppedNotLeftDangling) {
  std::vector<std::string> files;
  std::string noFolder = dir / "no/such/web/";
  std::string result =
      LocaliseDescriptionPictures("<p>" + Img("/a.jpg") + "</p>", noFolder, {}, files);
  EXPECT_EQ(result, "<p></p>");
  EXPECT_TRUE(files.empty());
}

// Adds the small previews by which a picture is judged: the probe asks for the picture's address
// with _30x30.jpg appended. The full pictures are not served, so a kept web picture owes it to its
// preview alone.
class DropUnusable : public Localise {
 protected:
  void SetUp() override {
    Localise::SetUp();
    server.Put("/ok.jpg_30x30.jpg", test::MakePicture(30, 30, ".jpg"));
    // The limit here is one byte lower than for downloads: 49 bytes are refused and 50 are enough,
    // while Localise refuses 50.
    server.Put("/short.jpg_30x30.jpg", std::string(49, 'z'));
    server.Put("/fifty.jpg_30x30.jpg", std::string(50, 'f'));
    // The body is a real picture, so only the delay can make this one count as unusable.
    server.Put("/slow.jpg_30x30.jpg", test::MakePicture(30, 30, ".jpg"), 2000);
    // /frozen.jpg_30x30.jpg is missing
  }
};

// These texts are looked for inside the status, not compared with the whole of it: the case "both"
// joins them with a semicolon and expects both removals.
constexpr const char* kOnlyPictureSpace = "错误：只能使用淘宝图片空间的图片";
constexpr const char* kNotApproved = "图片必须是审核通过的";

// One description holds every kind of picture, so each status also shows what it must leave alone.
// The approval message removes the missing, short and slow previews but keeps local pictures, even
// though those files are not created here.
TEST_F(DropUnusable, StatusDecidesWhatGoes) {
  const std::string local = "<img src=\"\"FILE:///D:/w/1.jpg\"\">";
  const std::string localCaps = "<IMG src=\"\"FILE:///D:/w/2.jpg\"\">";
  const std::string ok = Img("/ok.jpg");
  const std::string frozen = Img("/frozen.jpg");
  const std::string shortThumb = Img("/short.jpg");
  const std::string fiftyThumb = Img("/fifty.jpg");  // 50 bytes answer: the picture stays
  const std::string slow = Img("/slow.jpg");
  const std::string httpsOk = Img("/ok.jpg", "https");
  const std::string all =
      local + ok + frozen + localCaps + shortThumb + slow + httpsOk + fiftyThumb + "<p>t</p>";
  struct Case {
    const char* name;
    std::string status;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"neither", "上传成功", all},
      {"local pictures refused", kOnlyPictureSpace,
       ok + frozen + shortThumb + slow + httpsOk + fiftyThumb + "<p>t</p>"},
      {"frozen pictures", kNotApproved, local + ok + localCaps + httpsOk + fiftyThumb + "<p>t</p>"},
      {"both", std::string(kOnlyPictureSpace) + ";" + kNotApproved,
       ok + httpsOk + fiftyThumb + "<p>t</p>"},
  };
  for (const Case& c : cases) EXPECT_EQ(DropUnusablePictures(all, c.status), c.expected) << c.name;
}

// Probing costs a request per picture, so it must happen only for the approval message, and a
// repeated address is asked for once.
TEST_F(DropUnusable, NoProbeWithoutTheStatus) {
  DropUnusablePictures(Img("/ok.jpg") + Img("/frozen.jpg"), kOnlyPictureSpace);
  EXPECT_EQ(server.TotalHits(), 0);
  DropUnusablePictures(Img("/ok.jpg") + Img("/ok.jpg"), kNotApproved);
  EXPECT_EQ(server.Hits("/ok.jpg_30x30.jpg"), 1);
}

}  // namespace
}  // namespace cenlu

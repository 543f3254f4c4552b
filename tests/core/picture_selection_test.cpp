/*
 * Checks how picture addresses travel between a description and the fields that list them. Hidden
 * images, tagged width=1 height=1, supply the encoded qualification text and the main-picture
 * list; in the last test main pictures go the other way and become hidden images in the
 * description. Expected values are built with the program's own template, encoder and MD5
 * functions, so what is pinned is which picture lands in which place. Tests that need files work
 * in a temporary folder.
 */
#include "core/picture_selection.h"

#include "core/package_format.h"
#include "media/description_cleanup.h"
#include "platform/files.h"
#include "support/picture_server.h"
#include "support/pictures.h"
#include "support/test_support.h"
#include "text/encoding.h"
#include "text/text_codes.h"
#include "text/text_patterns.h"

#include <gtest/gtest.h>

namespace cenlu {
namespace {

// The quotes are doubled because a description is held here as text of a quoted package field,
// where a single quote character would end the value.
std::string Hidden(int n) {
  return "<img   width=1 height=1 src=\"\"http://img.alicdn.com/h" + std::to_string(n) +
         ".jpg\"\">";
}
std::string Url(int n) { return "http://img.alicdn.com/h" + std::to_string(n) + ".jpg"; }
// Both placeholders are replaced before encoding: afterwards 图1 would read %CD%BC1 and a search
// for its GBK bytes would find nothing.
std::string Filled(const std::string& first, const std::string& second) {
  return EncodeQualification(
      ReplaceAll(ReplaceAll(QualificationTemplate(), "图1", first), "图2", second, true));
}

TEST(QualificationTemplate, SeventySixBytesAndEncodedPlaceholders) {
  EXPECT_EQ(QualificationTemplate().size(), 76u);
  std::string encoded = EncodeQualification(QualificationTemplate());
  EXPECT_EQ(encoded.substr(0, 9), "%7B%20%22");
  // The placeholders stay as the encoded GBK bytes of 图1 and 图2.
  EXPECT_NE(encoded.find("%CD%BC1"), std::string::npos);
  EXPECT_NE(encoded.find("%CD%BC2"), std::string::npos);
}

// The wanted positions count hidden pictures from 1, and too few of them shift the choice back:
// with three, positions 4 and 5 give the second and third; with one, both places get it. The
// visible v.jpg is not chosen in any case.
TEST(ChooseQualificationPictures, NormalModeFillsByPreferredPositions) {
  test::TempDir dir;
  struct Case {
    int hidden, q1, q2;
    std::string expected;
  } cases[] = {
      {6, 4, 5, Filled(Url(4), Url(5))},  // only the first five are chosen
      {3, 4, 5, Filled(Url(2), Url(3))},
      {1, 4, 5, Filled(Url(1), Url(1))},
      {2, 1, 2, Filled(Url(1), Url(2))},
      {5, 0, -3, Filled(Url(1), Url(1))},  // below 1 counts as the first
      {0, 4, 5, EncodeQualification(QualificationTemplate())},
  };
  for (const auto& c : cases) {
    std::string description = "<p>visible<img src=\"\"http://img.alicdn.com/v.jpg\"\"></p>";
    for (int i = 1; i <= c.hidden; ++i) description += Hidden(i);
    if (c.hidden == 0) description = "<p>no pictures</p>";
    EXPECT_EQ(ChooseQualificationPictures(description, dir.path() + "/",
                                          {.normalMode = true, .picture1 = c.q1, .picture2 = c.q2}),
              c.expected)
        << c.hidden << " " << c.q1 << " " << c.q2;
  }
}

// Both hidden pictures are narrower than 700, so a visible one is expected. The 760 by 800 picture
// wins over the 720 by 720 one before it and fills both places.
TEST(ChooseQualificationPictures, StrongModeFallsBackToLargeVisiblePictures) {
  test::TempDir dir;
  test::PictureServer server;
  server.InstallConfig(dir.path());
  server.Put("/small1.jpg", test::MakePicture(600, 600));
  server.Put("/small2.jpg", test::MakePicture(699, 900));
  server.Put("/big.jpg", test::MakePicture(760, 800));
  server.Put("/mid.jpg", test::MakePicture(720, 720));
  std::string d =
      "<img width=1 height=1 src=\"\"https://img.alicdn.com/small1.jpg\"\">"
      "<img width=1 height=1 src=\"\"https://img.alicdn.com/small2.jpg\"\">"
      "<img src=\"\"https://img.alicdn.com/mid.jpg\"\">"
      "<img src=\"\"https://img.alicdn.com/big.jpg\"\">";
  std::string row = Utf8ToGbk(dir.path()) + "/";
  EXPECT_EQ(ChooseQualificationPictures(d, row, {.normalMode = false, .picture1 = 4, .picture2 = 5}),
            Filled("https://img.alicdn.com/big.jpg", "https://img.alicdn.com/big.jpg"));
  EXPECT_TRUE(FileExists(row + "z_1.jpg"));
  EXPECT_TRUE(FileExists(row + "x_4.jpg"));
  // https was fetched as http
  EXPECT_EQ(server.Hits("/big.jpg"), 1);
}

TEST(ChooseMarkedMainPictures, FirstFiveAndShowing) {
  std::string description = "<p>";
  for (int i = 1; i <= 7; ++i) description += Hidden(i);
  description += "<img width=100 src=\"\"http://img.alicdn.com/v.jpg\"\"></p>";
  ASSERT_TRUE(HasMarkedPictures(description));
  std::string kept = description;
  std::string pictures = ChooseMarkedMainPictures(kept, false);
  std::string expected;
  // An entry is the MD5 of the address, :1:, a position counted from 0, and the address after a
  // bar. The sixth and seventh hidden pictures get no entry.
  for (int k = 0; k < 5; ++k)
    expected += Md5Hex(Url(k + 1)) + ":1:" + std::to_string(k) + ":|" + Url(k + 1) + ";";
  EXPECT_EQ(pictures, expected);
  EXPECT_EQ(kept, description);

  std::string shown = description;
  ChooseMarkedMainPictures(shown, true);
  EXPECT_EQ(shown.find("height=1"), std::string::npos);
  EXPECT_NE(shown.find("<img 00 src"), std::string::npos);  // width=100 loses "width=1"
  // Both sizes must sit in one tag, so width and height split over two images do not count. Upper
  // case and quoted values do.
  EXPECT_FALSE(HasMarkedPictures("<img width=1 src=\"\"x\"\"><img height=1>"));
  EXPECT_TRUE(HasMarkedPictures("<IMG width=\"\"1\"\" height=\"\"1\"\" src=\"\"x\"\">"));
}

TEST(MovePicturesToDescription, EmptyFieldAndMarkerAndUnsafeNames) {
  test::TempDir dir;
  std::string base = Utf8ToGbk(dir.path()) + "/";
  CreateFolderPath(base + "in");
  CreateFolderPath(base + "row");
  CreateFolderPath(base + "pkg");
  ASSERT_TRUE(WriteFileBytes(base + "in/a.tbi", test::MakePicture(300, 300)));
  ASSERT_TRUE(WriteFileBytes(base + "in/m.tbi", MarkerPicture()));
  ASSERT_TRUE(
      WriteFileBytes(base + "c.tbi", test::MakePicture(300, 300)));  // outside the picture folder
  ASSERT_TRUE(WriteFileBytes(base + "in/d.tbi", test::MakePicture(310, 300)));

  std::string description = "<p>x</p>", pictures = "stale";
  MovePicturesToDescription("", base + "in/", description, base + "row/", base + "pkg/",
                            "1700000000000", 1, pictures);
  EXPECT_EQ(pictures, "cenlu:1:0:|;");
  EXPECT_EQ(description, "<p>x</p>");

  // Four entries, two results: m holds the marker picture's bytes and ../c leads out of the
  // picture folder, so both are skipped. Output numbers are entry positions, not a running count,
  // hence 1 and 4 with a gap. In the package folder the name is the time text, the row number 7
  // and that position.
  MovePicturesToDescription("a:1:0:;m:1:1:;../c:1:2:;d:1:3:;", base + "in/", description,
                            base + "row/", base + "pkg/", "1700000000000", 7, pictures);
  EXPECT_EQ(pictures, "cenlu:1:0:|;");
  EXPECT_TRUE(FileExists(base + "row/1.jpg"));
  EXPECT_FALSE(FileExists(base + "row/2.jpg"));
  EXPECT_FALSE(FileExists(base + "row/3.jpg"));
  EXPECT_TRUE(FileExists(base + "row/4.jpg"));
  EXPECT_TRUE(FileExists(base + "pkg/1700000000000_7_1.tbi"));
  EXPECT_TRUE(FileExists(base + "pkg/1700000000000_7_4.tbi"));
  const std::string ref = PathForReference(base);
  EXPECT_EQ(description, "<p>x</p><img   width=1 height=1 src=\"\"FILE:///" + ref +
                             "row/1.jpg\"\"><img   width=1 height=1 src=\"\"FILE:///" + ref +
                             "row/4.jpg\"\">");
}

}  // namespace
}  // namespace cenlu

// Measuring pictures from their headers, and the size tag built from it.

#include "local_images_test_pictures.h"
#include "media/local_images.h"
#include "platform/files.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cenlu {
namespace {

using test::MakePicture;
using test::PictureFill;
using test::pictures::MakeBmp24;
using test::pictures::MakeBmp8;

// Checks that a picture's width and height can be read from its raw bytes, and that a file's size
// tag follows from them. A table of encoded, hand-built, truncated and non-picture byte strings
// feeds the measuring functions, with 0 by 0 expected where no size can be read. The tag tests
// write their bytes to a temporary folder first, because SizeTag takes a path.
struct MeasureCase {
  const char* name;
  std::string bytes;
  int width;
  int height;
};

std::vector<MeasureCase> MeasureCases() {
  const std::string jpeg = MakePicture(640, 480, ".jpg[Q=90]", PictureFill::kPattern);
  std::string bmpBadBits = MakeBmp24(10, 10);
  // Offset 28 holds the BMP bit count. The width and height fields still say 10 by 10, so only the
  // depth can make this case measure as 0 by 0.
  bmpBadBits[28] = 7;
  return {
      {"jpeg", jpeg, 640, 480},
      {"progressive jpeg", MakePicture(333, 222, ".jpg[interlace]", PictureFill::kPattern), 333,
       222},
      {"png", MakePicture(300, 200, ".png", PictureFill::kPattern), 300, 200},
      {"gif", MakePicture(123, 45, ".gif", PictureFill::kPattern), 123, 45},
      {"tiff", MakePicture(90, 61, ".tif", PictureFill::kPattern), 90, 61},
      {"webp", MakePicture(70, 35, ".webp", PictureFill::kPattern), 70, 35},
      {"bmp 24 bits, odd width", MakeBmp24(77, 33), 77, 33},
      {"bmp 24 bits, top-down", MakeBmp24(20, 9, true), 20, 9},
      {"bmp 8 bits", MakeBmp8(51, 20), 51, 20},
      // The header of a truncated download is intact: it measures like the whole picture.
      {"jpeg truncated in its pixel data", jpeg.substr(0, jpeg.size() / 2), 640, 480},
      {"jpeg truncated in its header", jpeg.substr(0, 20), 0, 0},
      {"text file", "<html>not a picture, only text</html>\n", 0, 0},
      {"empty", "", 0, 0},
      {"BM alone", "BM", 0, 0},
      {"bmp with an unknown bit depth", bmpBadBits, 0, 0},
      {"png signature only", std::string("\x89PNG\r\n\x1A\n", 8), 0, 0},
  };
}

TEST(PictureSize, MeasuresEveryFormatFromItsHeader) {
  for (const MeasureCase& c : MeasureCases()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PictureWidth(c.bytes), c.width);
    EXPECT_EQ(PictureHeight(c.bytes), c.height);
    // Starting at -1 shows that a failed call must still write both outputs: a text file has to
    // turn them into 0, not leave them alone.
    int w = -1, h = -1;
    EXPECT_EQ(PictureSize(c.bytes, w, h), c.width > 0);
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(h, c.height);
  }
}

TEST(PictureSize, JpegWithExifAndStrayBytesBeforeTheFrame) {
  const std::string jpeg = MakePicture(41, 17, ".jpg", PictureFill::kPattern);
  // An APP1 segment and fill bytes between segments, as cameras and editors leave them.
  std::string app1 = std::string("\xFF\xE1\x00\x10", 4) + "Exif" + std::string(10, '\x01');
  // The new segment goes right after the two-byte start marker. Its length field, 0x0010, counts
  // itself: 2 length bytes, 4 of "Exif" and 10 of filler make 16. The two extra 0xFF bytes then
  // stand before the next marker's own 0xFF.
  std::string bytes = jpeg.substr(0, 2) + app1 + std::string("\xFF\xFF", 2) + jpeg.substr(2);
  EXPECT_EQ(PictureWidth(bytes), 41);
  EXPECT_EQ(PictureHeight(bytes), 17);
}

// The tag is the absolute difference of the sides, "-k-", then the width: 750x1000 gives 250-k-750
// and 300x100 gives 200-k-300.
TEST(SizeTag, DifferenceAndWidthOfAFile) {
  test::TempDir dir;
  struct Case {
    const char* file;
    std::string bytes;
    const char* tag;
  } cases[] = {
      {"tall.jpg", MakePicture(750, 1000, ".jpg", PictureFill::kPattern), "250-k-750"},
      {"square.png", MakePicture(800, 800, ".png", PictureFill::kPattern), "0-k-800"},
      {"wide.bmp", MakeBmp24(300, 100), "200-k-300"},
      {"text.jpg", "no picture here", "0-k-0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ASSERT_TRUE(WriteFileBytes(dir / c.file, c.bytes));
    EXPECT_EQ(SizeTag(dir / c.file), c.tag);
  }
  EXPECT_EQ(SizeTag(dir / "missing.jpg"), "0-k-0");
}

TEST(SizeTag, ChineseFileName) {
  test::TempDir dir;
  const std::string path = dir / "宝贝图片.jpg";  // byte text
  ASSERT_TRUE(WriteFileBytes(path, MakePicture(500, 620, ".jpg", PictureFill::kPattern)));
  EXPECT_EQ(SizeTag(path), "120-k-500");
}

}  // namespace
}  // namespace cenlu

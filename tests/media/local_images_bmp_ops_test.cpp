// Scaling and cutting BMP bytes.

#include "local_images_test_pictures.h"
#include "media/local_images.h"
#include "media/pixel_image.h"

#include <gtest/gtest.h>

#include <string>

namespace cenlu {
namespace {

using test::pictures::Bgr;
using test::pictures::Get32;
using test::pictures::MakeBmp24;
using test::pictures::MakeBmp8;
using test::pictures::PatternAt;

// Rows lie from the top down without padding, unlike in a BMP file. In an image 10 wide, the pixel
// at x = 2, y = 1 starts at byte 36.
Bgr PixelOf(const PixelImage& image, int x, int y) {
  const unsigned char* p = image.pixels() + (static_cast<std::size_t>(y) * image.width() + x) * 3;
  return {p[0], p[1], p[2]};
}

TEST(ScaleBmp, NearestNeighbourFromTheBottomRow) {
  const int w = 10, h = 6;
  const std::string scaled = ScaleBmp(MakeBmp24(w, h), 2.0, 0.5);
  ASSERT_FALSE(scaled.empty());
  // The offsets are fields of the BMP header: 18 width, 22 height, 34 size of the pixel data, 2
  // size of the file. A row of 20 pixels takes 60 bytes, already a multiple of 4, so no padding is
  // added.
  EXPECT_EQ(Get32(scaled, 18), 20);
  EXPECT_EQ(Get32(scaled, 22), 3);
  EXPECT_EQ(Get32(scaled, 34), 3 * 60);
  EXPECT_EQ(Get32(scaled, 2), 54 + 3 * 60);
  PixelImage image;
  ASSERT_TRUE(image.LoadBytes(scaled));
  for (int i = 0; i < 3; ++i) {  // target row i from the bottom takes source row 2i
    for (int x = 0; x < 20; ++x) {
      // For i = 1 the target row is y = 1 from the top, and its source is row 6 - 1 - 2 = 3.
      // Counting from the top instead would pick other rows.
      EXPECT_EQ(PixelOf(image, x, 2 - i), PatternAt(x / 2, h - 1 - 2 * i)) << x << "," << i;
    }
  }
}

TEST(ScaleBmp, MobileWidthComesOutExactly) {
  // 620 / w times w must give 620 columns for every width, or the slices would be cut empty.
  for (int w = 621; w <= 3000; ++w) {
    // The quotient is rounded, so factor times w may land just below 620, and plain truncation
    // would then give 619. Eight rows are enough to leave one: at w = 3000 the height is 8 *
    // 0.2067, about 1.65.
    const double factor = 620.0 / w;
    const std::string scaled = ScaleBmp(MakeBmp24(w, 8), factor, factor);
    ASSERT_EQ(Get32(scaled, 18), 620) << w;
  }
  const double factor = 620.0 / 700;
  // The height is cut, not rounded up: 3000 * 620 / 700 is 2657.14.
  EXPECT_EQ(Get32(ScaleBmp(MakeBmp24(700, 3000), factor, factor), 22), 2657);
}

// Both zero and a nearly zero factor act as 100, so 2 by 1 becomes 200 by 100. A factor of 0.01 is
// not small enough for that and leaves no column, as the next test shows.
TEST(ScaleBmp, TinyFactorCountsAsHundred) {
  const std::string scaled = ScaleBmp(MakeBmp24(2, 1), 0.0, 0.00000001);
  ASSERT_FALSE(scaled.empty());
  EXPECT_EQ(Get32(scaled, 18), 200);
  EXPECT_EQ(Get32(scaled, 22), 100);
}

TEST(ScaleBmp, RefusesWhatItCannotScale) {
  EXPECT_TRUE(ScaleBmp(MakeBmp8(8, 8), 1.0, 1.0).empty());         // not 24 bits
  EXPECT_TRUE(ScaleBmp(MakeBmp24(8, 8, true), 1.0, 1.0).empty());  // top-down
  EXPECT_TRUE(ScaleBmp(MakeBmp24(8, 8), -1.0, 1.0).empty());
  EXPECT_TRUE(ScaleBmp(MakeBmp24(8, 8), 0.01, 1.0).empty());           // no column left
  EXPECT_TRUE(ScaleBmp(MakeBmp24(8, 8), 100000.0, 100000.0).empty());  // above the bound
  EXPECT_TRUE(ScaleBmp("BM not really", 1.0, 1.0).empty());
  // A complete file would need 54 + 8 * 24 = 246 bytes.
  EXPECT_TRUE(ScaleBmp(MakeBmp24(8, 8).substr(0, 100), 1.0, 1.0).empty());  // rows missing
}

// Coordinates count from the top left corner. A rectangle reaching even one pixel outside gives an
// empty result; it is not clipped to the part that fits.
TEST(CropBmp, RectanglesInsideAndOutside) {
  const int w = 10, h = 8;
  const std::string source = MakeBmp24(w, h);
  struct Case {
    int x, y, cw, ch;
    bool inside;
  } cases[] = {
      {2, 3, 4, 2, true},   {0, 0, 10, 8, true},  {9, 7, 1, 1, true},  {0, 7, 10, 1, true},
      {0, 1, 10, 8, false},  // one row past the bottom
      {1, 0, 10, 1, false},  // one column past the right
      {-1, 0, 2, 2, false}, {0, -1, 2, 2, false}, {0, 0, 0, 2, false}, {0, 0, 2, 0, false},
      {0, 0, -3, 2, false}, {10, 0, 1, 1, false}, {0, 8, 1, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y) + " " + std::to_string(c.cw) +
                 "x" + std::to_string(c.ch));
    const std::string crop = CropBmp(source, c.x, c.y, c.cw, c.ch);
    ASSERT_EQ(crop.empty(), !c.inside);
    if (!c.inside) continue;
    // BMP rows are padded to a multiple of 4 bytes: 1 pixel takes 4 bytes instead of 3, and 10
    // pixels take 32 instead of 30.
    const int row = (c.cw * 3 + 3) / 4 * 4;
    EXPECT_EQ(crop.size(), 54u + static_cast<std::size_t>(row) * c.ch);
    EXPECT_EQ(Get32(crop, 2), static_cast<int>(crop.size()));
    EXPECT_EQ(Get32(crop, 10), 54);
    EXPECT_EQ(Get32(crop, 14), 40);
    EXPECT_EQ(Get32(crop, 30), 0);
    PixelImage image;
    ASSERT_TRUE(image.LoadBytes(crop));
    ASSERT_EQ(image.width(), c.cw);
    ASSERT_EQ(image.height(), c.ch);
    for (int y = 0; y < c.ch; ++y) {
      for (int x = 0; x < c.cw; ++x) {
        ASSERT_EQ(PixelOf(image, x, y), PatternAt(c.x + x, c.y + y)) << x << "," << y;
      }
    }
  }
}

TEST(CropBmp, EightBitsKeepThePalette) {
  const std::string crop = CropBmp(MakeBmp8(9, 5), 3, 1, 5, 3);
  // The pixels start after 54 header bytes and a palette of 256 entries of 4 bytes, 1078 in all.
  // Each row of 5 bytes is padded to 8.
  ASSERT_EQ(crop.size(), 1078u + 8 * 3);
  EXPECT_EQ(Get32(crop, 10), 1078);
  EXPECT_EQ(crop[28], 8);
  EXPECT_EQ(crop.substr(54, 1024), MakeBmp8(9, 5).substr(54, 1024));
  PixelImage image;
  ASSERT_TRUE(image.LoadBytes(crop));
  EXPECT_EQ(PixelOf(image, 0, 0), test::pictures::Palette8(test::pictures::Index8(3, 1)));
  // The crop starts at 3, 1, so its pixel 4, 2 is the source pixel 7, 3.
  EXPECT_EQ(PixelOf(image, 4, 2), test::pictures::Palette8(test::pictures::Index8(7, 3)));
}

TEST(CropBmp, RefusesCompressedAndLowDepthPictures) {
  std::string fourBits = MakeBmp8(8, 8);
  // Only the header field is changed, here the bits per pixel and below the compression, so the
  // refusal must come from reading that field.
  fourBits[28] = 4;
  EXPECT_TRUE(CropBmp(fourBits, 0, 0, 2, 2).empty());
  std::string runLength = MakeBmp8(8, 8);
  runLength[30] = 1;
  EXPECT_TRUE(CropBmp(runLength, 0, 0, 2, 2).empty());
  EXPECT_TRUE(CropBmp("", 0, 0, 1, 1).empty());
  EXPECT_TRUE(CropBmp(MakeBmp24(8, 8).substr(0, 60), 0, 0, 1, 1).empty());
}

}  // namespace
}  // namespace cenlu

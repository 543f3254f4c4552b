// Slices are encoded on the row's own thread; their bytes must stay those libvips' jpegsave
// gives the same rows (stripped, optimized tables, full chroma), which packages already
// made and the golden packages hold.

#include "media/rgb_jpeg.h"
#include "media/vips_startup.h"

#include <gtest/gtest.h>
#include <vips/vips8>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace cenlu {
namespace {

enum class Fill { kNoise, kGradient, kFlat, kStripes };

// Returns rows of RGB bytes with no padding between them. The index i runs over bytes, so i / 3 is
// the pixel and i % 3 the channel. The seed changes only the noise fill; the others depend on
// position alone.
std::vector<unsigned char> Rows(int width, int height, Fill fill, unsigned seed) {
  std::vector<unsigned char> px(static_cast<std::size_t>(width) * height * 3);
  std::mt19937 random(seed);
  for (std::size_t i = 0; i < px.size(); ++i) {
    const std::size_t x = i / 3 % width, y = i / 3 / width;
    switch (fill) {
      case Fill::kNoise: px[i] = static_cast<unsigned char>(random()); break;
      // For example, at width 620 the green byte of pixel (310, 10) is 310 * 255 / 620 = 127, plus
      // 10, plus 40, which is 177.
      case Fill::kGradient: px[i] = static_cast<unsigned char>((x * 255 / width + y + i % 3 * 40) % 256); break;
      case Fill::kFlat: px[i] = static_cast<unsigned char>(90 + i % 3 * 50); break;
      // Draws a checkerboard of cells 3 wide and 5 high: (0, 0) gives 5, (3, 0) gives 250 and (3,
      // 5) gives 5 again. The hard edges fall inside the 8 x 8 blocks of JPEG.
      case Fill::kStripes: px[i] = (x / 3 + y / 5) % 2 ? 250 : 5; break;
    }
  }
  return px;
}

std::string VipsJpeg(std::vector<unsigned char>& px, int width, int height, int quality) {
  // The image only refers to the memory of px and does not copy it, so px has to stay alive and
  // unchanged until the save is done.
  vips::VImage view = vips::VImage::new_from_memory(px.data(), px.size(), width, height, 3,
                                                    VIPS_FORMAT_UCHAR);
  VipsBlob* blob = view.jpegsave_buffer(vips::VImage::option()
                                            ->set("Q", quality)
                                            ->set("optimize_coding", true)
                                            ->set("strip", true));
  // The bytes are copied out before the blob is released below, as the release may free them.
  std::string out(static_cast<const char*>(VIPS_AREA(blob)->data), VIPS_AREA(blob)->length);
  vips_area_unref(VIPS_AREA(blob));
  return out;
}

TEST(RgbJpeg, BytesAreThoseOfLibvipsJpegsave) {
  ASSERT_TRUE(EnsureVipsStarted());
  // Sizes such as 7 x 9 and 17 x 33 do not fill whole 8 x 8 blocks, so the padding at the right
  // and bottom edges has to agree as well. The qualities are 90 and up, where libvips keeps full
  // chroma by default.
  struct Case {
    int width, height;
    Fill fill;
    int quality;
  } cases[] = {
      {1, 1, Fill::kFlat, 100},        {7, 9, Fill::kNoise, 100},
      {8, 8, Fill::kGradient, 100},    {17, 33, Fill::kStripes, 100},
      {620, 960, Fill::kNoise, 100},   {620, 37, Fill::kGradient, 100},
      {750, 1500, Fill::kStripes, 100}, {300, 200, Fill::kNoise, 90},
      {333, 111, Fill::kGradient, 95},
  };
  std::string reused;  // one string through every case, as a row's buffers are
  unsigned seed = 1;
  for (const Case& c : cases) {
    auto px = Rows(c.width, c.height, c.fill, seed++);
    const std::string expected = VipsJpeg(px, c.width, c.height, c.quality);
    ASSERT_TRUE(EncodeRgbJpeg(px.data(), c.width, c.height, c.quality, reused))
        << c.width << "x" << c.height;
    EXPECT_EQ(reused.size(), expected.size()) << c.width << "x" << c.height;
    // Compared inside EXPECT_TRUE so that a mismatch does not print two whole pictures.
    EXPECT_TRUE(reused == expected) << c.width << "x" << c.height << " q" << c.quality;
  }
}

TEST(RgbJpeg, RowsFromTheMiddleOfAPicture) {
  ASSERT_TRUE(EnsureVipsStarted());
  const int width = 620, height = 300, top = 120, rows = 100;
  auto px = Rows(width, height, Fill::kNoise, 7);
  std::vector<unsigned char> part(px.begin() + top * width * 3,
                                  px.begin() + (top + rows) * width * 3);
  std::string jpeg;
  // The pointer starts 120 * 620 * 3 = 223,200 bytes into the picture. The result must equal that
  // of the copied rows, so nothing above or below them may have an influence.
  ASSERT_TRUE(EncodeRgbJpeg(px.data() + top * width * 3, width, rows, 100, jpeg));
  EXPECT_TRUE(jpeg == VipsJpeg(part, width, rows, 100));
}

TEST(RgbJpeg, RefusedPicturesLeaveNothing) {
  std::vector<unsigned char> wide(70000 * 3, 128);
  std::string jpeg = "left over";
  EXPECT_FALSE(EncodeRgbJpeg(wide.data(), 70000, 1, 100, jpeg));  // above JPEG's 65,500
  EXPECT_TRUE(jpeg.empty());
  // Filled again, since the refusal before has emptied it and the next check would otherwise show
  // nothing.
  jpeg = "left over";
  EXPECT_FALSE(EncodeRgbJpeg(wide.data(), 0, 1, 100, jpeg));
  EXPECT_TRUE(jpeg.empty());
  EXPECT_FALSE(EncodeRgbJpeg(nullptr, 10, 10, 100, jpeg));
  // The encoder still works after a refusal.
  EXPECT_TRUE(EncodeRgbJpeg(wide.data(), 100, 1, 100, jpeg));
  // FF D8 is the marker that starts a JPEG.
  EXPECT_EQ(jpeg.substr(0, 2), "\xFF\xD8");
}

}  // namespace
}  // namespace cenlu

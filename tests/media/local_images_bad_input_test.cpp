// Hostile and broken pictures: nothing crashes, nothing large is allocated, and the picture
// counts as unusable.

#include "local_images_test_pictures.h"
#include "media/local_images.h"
#include "media/pixel_image.h"
#include "media/vips_startup.h"
#include "platform/files.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
// needs windows.h first
#include <psapi.h>
#else
#include <sys/resource.h>
#endif

#include <string>
#include <vector>

namespace cenlu {
namespace {

using test::MakePicture;
using test::PictureFill;
using test::pictures::MakeBmp24;
using test::pictures::Put32;

long PeakKb() {
#ifdef _WIN32
  PROCESS_MEMORY_COUNTERS counters{};
  K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
  return long(counters.PeakWorkingSetSize / 1024);
#else
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
#endif
}

// A JPEG whose frame header claims another size.
std::string JpegClaiming(int width, int height) {
  std::string jpeg = MakePicture(16, 16, ".jpg", PictureFill::kPattern);
  for (std::size_t i = 2; i + 9 < jpeg.size(); ++i) {
    if (static_cast<unsigned char>(jpeg[i]) == 0xFF &&
        static_cast<unsigned char>(jpeg[i + 1]) == 0xC0) {
      jpeg[i + 5] = static_cast<char>(height >> 8), jpeg[i + 6] = static_cast<char>(height & 0xFF);
      jpeg[i + 7] = static_cast<char>(width >> 8), jpeg[i + 8] = static_cast<char>(width & 0xFF);
      break;
    }
  }
  return jpeg;
}

// A small 24-bit BMP whose header is changed at one field.
std::string BmpWith(std::size_t field, std::uint32_t value) {
  std::string bmp = MakeBmp24(10, 10);
  Put32(bmp, field, value);
  return bmp;
}

struct BadCase {
  const char* name;
  std::string bytes;
};

std::vector<BadCase> Unusable() {
  return {
      {"png declaring 100000x100000", test::pictures::MakePngBomb(100000, 100000)},
      {"png declaring 20000x20000", test::pictures::MakePngBomb(20000, 20000)},
      {"png declaring 4294967295 wide", test::pictures::MakePngBomb(0xFFFFFFFFu, 1)},
      {"jpeg declaring 65535x65535", JpegClaiming(65535, 65535)},
      {"jpeg declaring a height of 0", JpegClaiming(100, 0)},
      {"0 bytes", ""},
      {"text", "GIF? JPEG? no, only words"},
      {"bmp claiming 30000x30000", BmpWith(18, 30000) + ""},
      {"bmp claiming 5000x5000 with 300 bytes of rows",
       [] {
         std::string b = BmpWith(18, 5000);
         Put32(b, 22, 5000);
         return b;
       }()},
      {"bmp with pixel data past the end", BmpWith(10, 0x7FFFFFF0u)},
      {"bmp with negative width", BmpWith(18, static_cast<std::uint32_t>(-10))},
      {"bmp with width and height at the integer limit",
       [] {
         std::string b = BmpWith(18, 0x7FFFFFFF);
         Put32(b, 22, 0x7FFFFFFF);
         return b;
       }()},
      {"bmp with the lowest height", BmpWith(22, 0x80000000u)},
      {"bmp with an absurd info header size", BmpWith(14, 0xFFFFFFFFu)},
      {"bmp with run-length compression", BmpWith(30, 1)},
      {"bmp header cut short", MakeBmp24(10, 10).substr(0, 40)},
  };
}

TEST(BadPictures, CountAsUnusableEverywhere) {
  test::TempDir dir, wap;
  const long before = PeakKb();
  for (const BadCase& c : Unusable()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PictureWidth(c.bytes), 0);
    EXPECT_EQ(PictureHeight(c.bytes), 0);
    PixelImage image;
    EXPECT_FALSE(image.LoadBytes(c.bytes));
    std::string out;
    for (int format = kFormatBmp; format <= kFormatPng; ++format) {
      EXPECT_FALSE(ConvertPicture(c.bytes, format, "", out)) << format;
    }
    EXPECT_TRUE(CropBmp(c.bytes, 0, 0, 5, 5).empty());
    EXPECT_TRUE(ScaleBmp(c.bytes, 0.5, 0.5).empty());
    for (const char* name : {"bad.jpg", "bad.bmp"}) {
      ASSERT_TRUE(WriteFileBytes(dir / name, c.bytes));
      EXPECT_EQ(SizeTag(dir / name), "0-k-0");
      int budget = 0;
      std::vector<std::string> slices;
      EXPECT_FALSE(SliceForMobile(dir / name, wap.path(), budget, slices));
      EXPECT_TRUE(slices.empty());
    }
  }
  // None of the pictures above was decoded: the process grew by far less than one of them.
  EXPECT_LT(PeakKb() - before, 64 * 1024);
}

TEST(BadPictures, GifWithAThousandFramesUsesTheFirst) {
  const std::string gif = test::pictures::MakeAnimatedGif(32, 24, 1000);
  ASSERT_TRUE(EnsureVipsStarted());  // the library is asked directly before any operation of ours
  ASSERT_EQ(vips::VImage::new_from_buffer(gif.data(), gif.size(), "").get_int("n-pages"), 1000);
  EXPECT_EQ(PictureWidth(gif), 32);
  EXPECT_EQ(PictureHeight(gif), 24);
  PixelImage image;
  ASSERT_TRUE(image.LoadBytes(gif));
  EXPECT_EQ(image.width(), 32);
  EXPECT_EQ(image.height(), 24);
  EXPECT_EQ(image.pixels()[0], 0);    // the first frame starts black,
  EXPECT_EQ(image.pixels()[3], 255);  // then white
  std::string png;
  ASSERT_TRUE(ConvertPicture(gif, kFormatPng, "", png));
  EXPECT_EQ(PictureHeight(png), 24);
}

TEST(BadPictures, TruncatedJpegIsMeasuredAndStillSliced) {
  // A download cut off in its pixel data keeps its header; the decoder fills the missing
  // rows, as the platform decoder did, so the picture is still usable.
  const std::string jpeg = MakePicture(600, 1200, ".jpg", PictureFill::kSmooth);
  const std::string cut = jpeg.substr(0, jpeg.size() / 3);
  EXPECT_EQ(PictureWidth(cut), 600);
  EXPECT_EQ(PictureHeight(cut), 1200);
  test::TempDir dir, wap;
  ASSERT_TRUE(WriteFileBytes(dir / "cut.jpg", cut));
  int budget = 0;
  std::vector<std::string> slices;
  EXPECT_FALSE(SliceForMobile(dir / "cut.jpg", wap.path(), budget, slices));
  EXPECT_EQ(slices.size(), 2u);
}

TEST(BadPictures, PaletteCountsOutOfRangeAreCapped) {
  std::string bmp = test::pictures::MakeBmp8(12, 6);
  Put32(bmp, 46, 0xFFFFFFFFu);  // colours used
  PixelImage image;
  ASSERT_TRUE(image.LoadBytes(bmp));
  EXPECT_FALSE(CropBmp(bmp, 0, 0, 12, 6).empty());
  EXPECT_EQ(PictureWidth(bmp), 12);
}

}  // namespace
}  // namespace cenlu

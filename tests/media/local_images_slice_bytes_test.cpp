// Mobile slices cut straight from the decoded picture must have exactly the bytes of slices
// made the long way: picture exported as a 24-bit BMP, scaled and cropped as BMP bytes, each
// slice read back and encoded. Sellers' packages and the golden packages depend on those bytes.

#include "local_images_test_pictures.h"
#include "media/bmp_layout.h"
#include "media/local_images.h"
#include "media/picture_decode.h"
#include "media/pixel_image.h"
#include "platform/files.h"
#include "support/test_support.h"
#include "text/encoding.h"

#include <gtest/gtest.h>
#include <vips/vips8>

#include <string>
#include <utility>
#include <vector>

namespace cenlu {
namespace {

using test::MakePicture;
using test::PictureFill;
using test::pictures::MakeBmp24;
using test::pictures::MakeBmp8;

// Rebuilds mobile slices through BMP bytes and compares the resulting files with those
// SliceForMobile writes. The reference route loads and exports a picture, scales it if it is too
// wide, crops it from the top and decodes each crop again before encoding it as JPEG. Both routes
// get the same source but keep their own folder, budget and slice list, so names, totals, stop
// results and file contents can be compared. A change to scaling, rounding or JPEG options in just
// one route shows up as differing bytes.
std::string SliceJpegTheLongWay(std::string_view sliceBmp) {
  PixelImage slice;
  if (!slice.LoadBytes(sliceBmp)) return {};
  vips::VImage view = detail::RgbViewOfBgr(slice.pixels(), slice.width(), slice.height());
  VipsBlob* blob = view.jpegsave_buffer(
      vips::VImage::option()->set("Q", 100)->set("optimize_coding", true)->set("strip", true));
  std::string out(static_cast<const char*>(VIPS_AREA(blob)->data), VIPS_AREA(blob)->length);
  vips_area_unref(VIPS_AREA(blob));
  return out;
}

// The slices of one picture made through BMP bytes at every stage.
bool SlicesTheLongWay(const std::string& picture, const std::string& wap, int& budgetKb,
                      std::vector<std::string>& slices) {
  PixelImage image;
  if (!image.Load(picture)) return false;
  // From here on the picture exists only as BMP bytes, and its size is read from that header.
  std::string current = image.Export();
  int width = bmp::I32(current, bmp::kWidth);
  int remaining = bmp::I32(current, bmp::kHeight);
  // A picture that is too narrow writes nothing and leaves the budget alone; false lets the row go
  // on.
  if (width < kMobileMinWidth) return false;
  // The number comes from the slices already listed, so names run on across the pictures of a row.
  // It is right only if each accepted file is listed before the next name is made.
  auto next = [&] {
    return WithTrailingBackslash(wap) + std::to_string(slices.size() + 1) + ".jpg";
  };
  auto account = [&](const std::string& file) {
    // Each file is rounded down to whole kilobytes before it is added, so two files of 1500 bytes
    // count as 2, not 2.9. Summing bytes first would give another total.
    budgetKb += static_cast<int>(FileSize(file) / 1024);
    // True means stop. The file that passes the budget stays on disk and is counted, but it is not
    // listed.
    if (budgetKb > kMobileBudgetKb) return true;
    slices.push_back(file);
    return false;
  };
  auto emit = [&](std::string_view bmpBytes) {
    const std::string target = next();
    const std::string jpeg = SliceJpegTheLongWay(bmpBytes);
    EXPECT_TRUE(WriteFileBytes(target, jpeg));
    return account(target);
  };
  // A picture within both limits is copied with its original bytes, whatever its format, although
  // the target is named .jpg.
  if (width <= kMobileMaxWidth && remaining <= kMobileMaxHeight) {
    const std::string target = next();
    EXPECT_TRUE(CopyFileTo(picture, target, true)) << target;
    return account(target);
  }
  if (width > kMobileMaxWidth) {
    // One factor serves both directions and keeps the proportions: a width of 2000 gives 620 /
    // 2000 = 0.31, so 1500 rows become 465.
    const double factor = static_cast<double>(kMobileMaxWidth) / width;
    current = ScaleBmp(current, factor, factor);
    // The size is read again because the scaler decides the rounding, and the cuts below must
    // match the rows that really exist.
    width = bmp::I32(current, bmp::kWidth);
    remaining = bmp::I32(current, bmp::kHeight);
    if (remaining <= kMobileMaxHeight) return emit(current);
  }
  for (;;) {
    // The height is above the limit on entry, so the first pass always cuts. With 2000 rows, 1040
    // and then 80 remain, and the third pass emits the last 80. With 1920 rows the second pass
    // reaches exactly 0 and emits the last 960, so no empty slice follows.
    remaining -= kMobileMaxHeight;
    if (remaining <= 0) return emit(current);
    // The slice must be taken before the next line replaces current with the rows below it.
    std::string slice = CropBmp(current, 0, 0, width, kMobileMaxHeight);
    current = CropBmp(current, 0, kMobileMaxHeight, width, remaining);
    if (emit(slice)) return true;
  }
}

std::string GreyJpeg(int w, int h) {
  EnsureVipsStarted();
  // libvips reads this buffer in place without copying it, so the string has to live until the
  // picture is encoded.
  std::string rgb = test::PictureRgb(w, h, PictureFill::kSmooth);
  vips::VImage image =
      vips::VImage::new_from_memory(rgb.data(), rgb.size(), w, h, 3, VIPS_FORMAT_UCHAR);
  return test::EncodePicture(image.colourspace(VIPS_INTERPRETATION_B_W), ".jpg[Q=85]");
}

std::string AlphaPng(int w, int h) {
  EnsureVipsStarted();
  std::string rgb = test::PictureRgb(w, h, PictureFill::kPattern);
  vips::VImage image =
      vips::VImage::new_from_memory(rgb.data(), rgb.size(), w, h, 3, VIPS_FORMAT_UCHAR);
  // Opacity follows the x coordinate and starts again every 256 columns, so a picture 700 wide
  // covers each level from clear to opaque.
  vips::VImage alpha = (vips::VImage::xyz(w, h)[0] % 256).cast(VIPS_FORMAT_UCHAR);
  return test::EncodePicture(image.bandjoin(alpha), ".png");
}

// Cutting the file in half keeps its header but loses pixel data, so both routes must treat the
// missing rows alike.
std::string Half(std::string bytes) {
  bytes.resize(bytes.size() / 2);
  return bytes;
}

struct BytesCase {
  const char* name;
  const char* file;  // its extension decides how it is read
  std::string bytes;
};

TEST(SliceForMobileBytes, SameFilesAsThroughBmpBytes) {
  const BytesCase cases[] = {
      {"750x1500 photograph", "a.jpg", MakePicture(750, 1500, ".jpg[Q=90]", PictureFill::kSmooth)},
      {"pattern 750x1500", "b.jpg", MakePicture(750, 1500, ".jpg[Q=95]", PictureFill::kPattern)},
      {"600x2000 not scaled", "c.jpg", MakePicture(600, 2000, ".jpg", PictureFill::kSmooth)},
      {"620x1920 two whole slices", "d.png", MakePicture(620, 1920, ".png", PictureFill::kPattern)},
      {"700x3001 scaled, three slices", "e.jpg",
       MakePicture(700, 3001, ".jpg", PictureFill::kSmooth)},
      {"1000x1000 scaled to one slice", "f.webp",
       MakePicture(1000, 1000, ".webp[Q=80]", PictureFill::kPattern)},
      {"grey 640x2100", "g.jpg", GreyJpeg(640, 2100)},
      {"alpha on white 700x1100", "h.png", AlphaPng(700, 1100)},
      {"24-bit BMP 651x1000", "i.bmp", MakeBmp24(651, 1000)},
      {"top-down BMP 700x1300 in a .jpg", "j.jpg", MakeBmp24(700, 1300, true)},
      {"8-bit BMP 1201x977", "k.bmp", MakeBmp8(1201, 977)},
      {"TIFF 2000x1500, scale 0.31", "l.tif",
       MakePicture(2000, 1500, ".tif", PictureFill::kPattern)},
      {"small, copied", "m.jpg", MakePicture(500, 900, ".jpg", PictureFill::kPattern)},
      {"narrow, skipped", "n.jpg", MakePicture(479, 2000, ".jpg", PictureFill::kPattern)},
      {"truncated download 750x1500", "o.jpg",
       Half(MakePicture(750, 1500, ".jpg", PictureFill::kSmooth))},
      {"truncated PNG 700x1200", "p.png",
       Half(MakePicture(700, 1200, ".png", PictureFill::kPattern))},
  };
  for (const BytesCase& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir pictures, direct, longWay;
    const std::string source = pictures / c.file;
    ASSERT_TRUE(WriteFileBytes(source, c.bytes));

    int budgetDirect = 0, budgetLong = 0;
    std::vector<std::string> slicesDirect, slicesLong;
    const bool stopDirect = SliceForMobile(source, direct.path(), budgetDirect, slicesDirect);
    const bool stopLong = SlicesTheLongWay(source, longWay.path(), budgetLong, slicesLong);
    EXPECT_EQ(stopDirect, stopLong);
    EXPECT_EQ(budgetDirect, budgetLong);
    // The loop indexes both lists, so a difference in count has to end the test here.
    ASSERT_EQ(slicesDirect.size(), slicesLong.size());
    for (std::size_t i = 0; i < slicesDirect.size(); ++i) {
      EXPECT_EQ(FileNameOf(slicesDirect[i], true), FileNameOf(slicesLong[i], true));
      std::string a, b;
      ASSERT_TRUE(ReadFileBytes(slicesDirect[i], a));
      ASSERT_TRUE(ReadFileBytes(slicesLong[i], b));
      // Comparing inside EXPECT_TRUE keeps a failure from printing two whole JPEG files.
      EXPECT_TRUE(a == b) << "slice " << i + 1 << " differs (" << a.size() << " and " << b.size()
                          << " bytes)";
    }
  }
}

// Slices of several pictures in a row, numbered on, decoded one after another into the same
// buffers (larger, then smaller pictures, so stale rows would show), and the budget stopping
// inside the last picture: the same files and the same stop as fresh decodes the long way.
TEST(SliceForMobileBytes, RowOfPicturesSharingBuffersUpToTheBudget) {
  test::TempDir pictures, direct, longWay;
  std::vector<std::string> files;
  // The order matters: sizes go up and down between pictures, the fifth is too narrow to give
  // slices, and the noisy sixth compresses so badly that it uses up the budget.
  const std::pair<const char*, std::string> contents[] = {
      {"1.jpg", MakePicture(750, 1500, ".jpg", PictureFill::kSmooth)},
      {"2.png", MakePicture(1300, 1000, ".png", PictureFill::kPattern)},
      {"3.jpg", MakePicture(600, 1100, ".jpg[Q=80]", PictureFill::kPattern)},
      {"4.bmp", MakeBmp24(700, 1200)},
      {"5.jpg", MakePicture(479, 3000, ".jpg", PictureFill::kPattern)},
      {"6.jpg", MakePicture(750, 3000, ".jpg[Q=100]", PictureFill::kNoise, 7)}};
  for (const auto& [name, bytes] : contents) {
    files.push_back(pictures / name);
    ASSERT_TRUE(WriteFileBytes(files.back(), bytes));
  }
  SliceBuffers buffers;
  int budgetDirect = 0, budgetLong = 0;
  std::vector<std::string> slicesDirect, slicesLong;
  bool stopDirect = false, stopLong = false;
  for (const std::string& file : files) {
    // Each route stops on its own result, so if one stops too early the totals and lists below
    // differ.
    if (!stopDirect)
      stopDirect = SliceForMobile(file, direct.path(), budgetDirect, slicesDirect, buffers);
    if (!stopLong) stopLong = SlicesTheLongWay(file, longWay.path(), budgetLong, slicesLong);
  }
  // Without this check, the test could pass with neither route ever reaching the budget.
  EXPECT_TRUE(stopDirect);
  EXPECT_EQ(stopDirect, stopLong);
  EXPECT_EQ(budgetDirect, budgetLong);
  ASSERT_EQ(slicesDirect.size(), slicesLong.size());
  for (std::size_t i = 0; i < slicesDirect.size(); ++i) {
    std::string a, b;
    ASSERT_TRUE(ReadFileBytes(slicesDirect[i], a));
    ASSERT_TRUE(ReadFileBytes(slicesLong[i], b));
    EXPECT_TRUE(a == b) << "slice " << i + 1 << " differs";
  }
}

}  // namespace
}  // namespace cenlu

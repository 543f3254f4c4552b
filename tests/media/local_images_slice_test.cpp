// Cutting description pictures into mobile slices.

#include "local_images_test_pictures.h"
#include "media/local_images.h"
#include "media/pixel_image.h"
#include "platform/files.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace cenlu {
namespace {

using test::MakePicture;
using test::PictureFill;

// Checks the slices SliceForMobile writes: their sizes, names, pixels and share of the budget.
// Each test writes a source picture to one temporary folder, slices it into another and then
// examines the returned list, the running budget and the files on disk. The list and budget are
// passed in and carried from one picture to the next, which the tests use to start in the middle
// of a row. A true result means that the budget was passed and the row must stop.
struct Size {
  int w, h;
  bool operator==(const Size&) const = default;
};
// Lets GoogleTest print a failed size as 620x737 instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Size& s) { return out << s.w << "x" << s.h; }

Size SizeOfFile(const std::string& path) {
  std::string bytes;
  // ASSERT_TRUE cannot be used in a function that returns a value, so an unreadable file is
  // reported here and then measured from whatever bytes there are.
  EXPECT_TRUE(ReadFileBytes(path, bytes)) << path;
  return {PictureWidth(bytes), PictureHeight(bytes)};
}

std::size_t FilesIn(const std::string& folder) {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++n;
  return n;
}

struct SliceCase {
  const char* name;
  int w, h;
  const char* suffix;
  // Expected sizes from top to bottom; an empty list means that the picture is skipped.
  std::vector<Size> slices;
};

TEST(SliceForMobile, SlicesOfTheExamples) {
  // Widths above 620 are scaled down first, then cut every 960 rows. For 700x3000 the height
  // becomes 3000 * 620 / 700 = 2657, which is 960 + 960 + 737. For 621x960 it is 958, so even one
  // column too many causes scaling.
  const SliceCase cases[] = {
      {"600x2000", 600, 2000, ".jpg", {{600, 960}, {600, 960}, {600, 80}}},
      {"700x3000 scaled to 620x2657", 700, 3000, ".jpg", {{620, 960}, {620, 960}, {620, 737}}},
      {"620x961", 620, 961, ".jpg", {{620, 960}, {620, 1}}},
      {"479 wide", 479, 2000, ".jpg", {}},
      {"800x600 scaled to one slice", 800, 600, ".png", {{620, 465}}},
      {"621x960 scaled", 621, 960, ".jpg", {{620, 958}}},
      {"620x1920 exactly two", 620, 1920, ".tif", {{620, 960}, {620, 960}}},
  };
  for (const SliceCase& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir pictures, wap;
    const std::string source = pictures / (std::string("p") + c.suffix);
    ASSERT_TRUE(WriteFileBytes(source, MakePicture(c.w, c.h, c.suffix, PictureFill::kSmooth)));
    int budget = 0;
    std::vector<std::string> slices;
    // False is also the result for the skipped picture, so the slice count below tells the two
    // outcomes apart.
    EXPECT_FALSE(SliceForMobile(source, wap.path(), budget, slices));
    ASSERT_EQ(slices.size(), c.slices.size());
    std::int64_t kb = 0;
    for (std::size_t i = 0; i < slices.size(); ++i) {
      EXPECT_EQ(slices[i], wap / (std::to_string(i + 1) + ".jpg"));
      std::string bytes;
      ASSERT_TRUE(ReadFileBytes(slices[i], bytes));
      EXPECT_EQ(bytes.substr(0, 2), "\xFF\xD8");  // JPEG
      EXPECT_EQ(SizeOfFile(slices[i]), c.slices[i]) << i;
      // Rounded down for each slice, as the budget is; dividing the sum of the bytes could give a
      // larger number.
      kb += static_cast<std::int64_t>(bytes.size()) / 1024;
    }
    EXPECT_EQ(budget, kb);
    EXPECT_EQ(FilesIn(wap.path()), c.slices.size());  // no BMP left behind
  }
}

TEST(SliceForMobile, SlicesHoldTheRightRowsAtFullQuality) {
  test::TempDir pictures, wap;
  const std::string source = pictures / "p.png";
  // PNG keeps the source exact and a width of 600 avoids scaling, so the only loss measured is
  // that of the slice's own JPEG encoding.
  ASSERT_TRUE(WriteFileBytes(source, MakePicture(600, 2000, ".png", PictureFill::kSmooth)));
  int budget = 0;
  std::vector<std::string> slices;
  ASSERT_FALSE(SliceForMobile(source, wap.path(), budget, slices));
  ASSERT_EQ(slices.size(), 3u);
  for (std::size_t s = 0; s < slices.size(); ++s) {
    PixelImage slice;
    ASSERT_TRUE(slice.Load(slices[s]));
    long long error = 0;
    for (int y = 0; y < slice.height(); ++y) {
      for (int x = 0; x < slice.width(); ++x) {
        // Slice s begins at source row s * 960, so row 5 of the third slice is compared with
        // source row 1925.
        const test::pictures::Bgr want = test::pictures::SmoothAt(x, static_cast<int>(s) * 960 + y);
        // The 600 is the slice width, used as the row stride; it must change along with the source
        // size above.
        const unsigned char* p = slice.pixels() + (static_cast<std::size_t>(y) * 600 + x) * 3;
        error += std::abs(p[0] - want.b) + std::abs(p[1] - want.g) + std::abs(p[2] - want.r);
      }
    }
    // Quality 100 leaves a mean error of about one level; a wrong row would be far off.
    EXPECT_LT(static_cast<double>(error) / (3.0 * slice.width() * slice.height()), 2.0) << s;
  }
}

TEST(SliceForMobile, SmallPictureIsCopiedUnchanged) {
  test::TempDir pictures, wap;
  // 480 is the smallest width accepted and 960 the greatest height, so both limits are shown to be
  // inclusive.
  const std::string png = MakePicture(480, 960, ".png", PictureFill::kPattern);
  const std::string source = pictures / "小图.png";
  ASSERT_TRUE(WriteFileBytes(source, png));
  int budget = 0;
  // These two files do not exist. Only the length of the list decides that the next name is 3.jpg.
  std::vector<std::string> slices = {wap / "1.jpg", wap / "2.jpg"};  // earlier pictures of the row
  EXPECT_FALSE(SliceForMobile(source, wap.path(), budget, slices));
  ASSERT_EQ(slices.size(), 3u);
  EXPECT_EQ(slices[2], wap / "3.jpg");
  std::string copied;
  ASSERT_TRUE(ReadFileBytes(slices[2], copied));
  EXPECT_EQ(copied, png);  // PNG data under a ".jpg" name, as the client takes it
  EXPECT_EQ(budget, static_cast<int>(png.size() / 1024));
}

TEST(SliceForMobile, UnreadablePictureIsSkipped) {
  test::TempDir pictures, wap;
  ASSERT_TRUE(WriteFileBytes(pictures / "text.jpg", "not a picture"));
  ASSERT_TRUE(WriteFileBytes(pictures / "empty.jpg", ""));
  for (const char* name : {"text.jpg", "empty.jpg", "missing.jpg"}) {
    // Starting above zero shows that a skipped picture leaves the running total as it was, neither
    // adding to it nor resetting it.
    int budget = 5;
    std::vector<std::string> slices;
    EXPECT_FALSE(SliceForMobile(pictures / name, wap.path(), budget, slices)) << name;
    EXPECT_TRUE(slices.empty());
    EXPECT_EQ(budget, 5);
  }
  EXPECT_EQ(FilesIn(wap.path()), 0u);
}

TEST(SliceForMobile, BudgetStopsInsideAPicture) {
  test::TempDir pictures, wap;
  const std::string source = pictures / "p.jpg";
  ASSERT_TRUE(WriteFileBytes(source, MakePicture(600, 2000, ".jpg", PictureFill::kSmooth)));
  // Reaching the limit exactly is still allowed, so the first slice must count for at least 2 KB
  // to pass it.
  int budget = kMobileBudgetKb - 1;  // the row has nearly used its budget
  std::vector<std::string> slices = {wap / "1.jpg"};
  EXPECT_TRUE(SliceForMobile(source, wap.path(), budget, slices));
  EXPECT_EQ(slices.size(), 1u);  // the slice that passed the budget is not listed
  EXPECT_GT(budget, kMobileBudgetKb);
  EXPECT_TRUE(FileExists(wap / "2.jpg"));   // but stays on disk
  EXPECT_FALSE(FileExists(wap / "3.jpg"));  // and nothing after it is cut
}

TEST(SliceForMobile, BudgetStopsTheRow) {
  // Random colours at quality 100 barely compress: each picture is over 1 MB, so the second
  // one passes the row's 1536 KB.
  test::TempDir pictures, wap;
  std::vector<std::string> files;
  for (int i = 0; i < 3; ++i) {
    files.push_back(pictures / (std::to_string(i) + ".jpg"));
    ASSERT_TRUE(WriteFileBytes(files.back(),
                               MakePicture(600, 600, ".jpg[Q=100]", PictureFill::kNoise, 10 + i)));
    // At 600x600 the pictures are copied unchanged, so their file sizes are what the budget
    // counts. More than 1024 KB each and less than 1536 KB means that one fits and two cannot.
    ASSERT_GT(FileSize(files.back()), 1024 * 1024);
    ASSERT_LT(FileSize(files.back()), kMobileBudgetKb * 1024);
  }
  int budget = 0;
  std::vector<std::string> slices;
  std::size_t used = 0;
  for (const std::string& file : files) {
    ++used;
    if (SliceForMobile(file, wap.path(), budget, slices)) break;
  }
  // The second picture is tried and stops the row, so the third is never opened and only the first
  // is listed.
  EXPECT_EQ(used, 2u);
  ASSERT_EQ(slices.size(), 1u);
  EXPECT_LE(FileSize(slices[0]) / 1024, kMobileBudgetKb);
  EXPECT_GT(budget, kMobileBudgetKb);
}

}  // namespace
}  // namespace cenlu

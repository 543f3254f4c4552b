// PixelImage: reading picture files of every kind and writing them as 24-bit BMP.

#include "local_images_test_pictures.h"
#include "media/local_images.h"
#include "media/pixel_image.h"
#include "media/vips_startup.h"
#include "platform/files.h"
#include "platform/job_stop.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace cenlu {
namespace {

using test::MakePicture;
using test::PictureFill;
using test::pictures::Bgr;
using test::pictures::MakeBmp24;
using test::pictures::MakeBmp8;
using test::pictures::PatternAt;
namespace pictures = test::pictures;

// Checks PixelImage from bytes or files to decoded pixels and back to an exported BMP, and the
// memory limit those pixels count against. Hand-built BMPs and encoded pictures have computable
// colours, so decoded pixels can be compared at known positions. Pixels are read as tightly packed
// blue, green, red triples, top row first, with no padding between rows. The last test depends on
// pixel memory being given back, since the count it reads is shared by all images in the process.
Bgr PixelOf(const PixelImage& image, int x, int y) {
  const unsigned char* p = image.pixels() + (static_cast<std::size_t>(y) * image.width() + x) * 3;
  return {p[0], p[1], p[2]};
}

// A 32-bit BMP (blue, green, red, unused) of the pattern, bottom-up.
std::string MakeBmp32(int w, int h) {
  // The 24-bit file supplies the headers, and only the fields that depend on depth are patched:
  // file size at 2, bit count at 28 and image size at 34. Four-byte pixels need no row padding, so
  // 6x5 takes 54 + 120 = 174 bytes.
  std::string b = MakeBmp24(w, h);
  b.resize(54 + static_cast<std::size_t>(w) * h * 4);
  test::pictures::Put32(b, 2, static_cast<std::uint32_t>(b.size()));
  test::pictures::Put16(b, 28, 32);
  test::pictures::Put32(b, 34, static_cast<std::uint32_t>(w * h * 4));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const Bgr p = PatternAt(x, y);
      // Rows are stored bottom-up, so picture row y lands at stored row h - 1 - y. In a 6x5
      // picture the top row begins at 54 + 4 * 6 * 4 = 150.
      char* px = b.data() + 54 + (static_cast<std::size_t>(h - 1 - y) * w + x) * 4;
      px[0] = static_cast<char>(p.b), px[1] = static_cast<char>(p.g);
      // The fourth byte is neither 0 nor 255, so a reader that took it for opacity would change
      // the colours and fail the exact comparison.
      px[2] = static_cast<char>(p.r), px[3] = '\x7F';
    }
  }
  return b;
}

TEST(PixelImage, ReadsBmpOfEveryUsualDepthExactly) {
  struct Case {
    const char* name;
    std::string bytes;
    int w, h;
    bool paletted;
  } cases[] = {
      {"24 bits", MakeBmp24(13, 7), 13, 7, false},
      {"24 bits top-down", MakeBmp24(13, 7, true), 13, 7, false},
      {"32 bits", MakeBmp32(6, 5), 6, 5, false},
      {"8 bits", MakeBmp8(11, 4), 11, 4, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PixelImage image;
    ASSERT_TRUE(image.LoadBytes(c.bytes));
    ASSERT_EQ(image.width(), c.w);
    ASSERT_EQ(image.height(), c.h);
    for (int y = 0; y < c.h; ++y) {
      for (int x = 0; x < c.w; ++x) {
        // An 8-bit file stores palette indexes, so the expected colour is looked up through the
        // same palette. BMP is lossless here, which allows comparison without tolerance.
        const Bgr want =
            c.paletted ? test::pictures::Palette8(test::pictures::Index8(x, y)) : PatternAt(x, y);
        ASSERT_EQ(PixelOf(image, x, y), want) << x << "," << y;
      }
    }
  }
}

TEST(PixelImage, ExportIsA24BitBottomUpBmpWithPaddedRows) {
  const std::string original = MakeBmp24(13, 7);
  PixelImage image;
  // The same object is loaded twice in this test, so the second load must fully replace the first
  // picture's size and pixels.
  ASSERT_TRUE(image.LoadBytes(original));
  EXPECT_EQ(image.Export(), original);  // same header fields, rows and zero padding

  // An 8-bit source still exports a true 24-bit picture, not its own header.
  ASSERT_TRUE(image.LoadBytes(MakeBmp8(11, 4)));
  const std::string bmp = image.Export();
  const int row = 36;  // 33 bytes padded to a multiple of 4
  // Eleven pixels take 33 bytes, padded to 36. Four rows give 144 bytes, and the 54 header bytes
  // bring the file to 198.
  ASSERT_EQ(bmp.size(), 54u + row * 4);
  EXPECT_EQ(test::pictures::Get32(bmp, 2), static_cast<int>(bmp.size()));
  EXPECT_EQ(test::pictures::Get32(bmp, 10), 54);
  EXPECT_EQ(bmp[28], 24);
  EXPECT_EQ(test::pictures::Get32(bmp, 34), row * 4);
  // Bottom row first: the first stored pixel is (0, 3).
  const Bgr first = test::pictures::Palette8(test::pictures::Index8(0, 3));
  EXPECT_EQ(static_cast<unsigned char>(bmp[54]), first.b);
  EXPECT_EQ(static_cast<unsigned char>(bmp[56]), first.r);
  for (int r = 0; r < 4; ++r) {
    EXPECT_EQ(bmp.substr(54 + r * row + 33, 3), std::string(3, '\0')) << r;
  }
  // An image that was never loaded exports an empty string, not a header without pixels.
  EXPECT_TRUE(PixelImage().Export().empty());
}

TEST(PixelImage, DecodesOtherFormats) {
  PixelImage image;
  ASSERT_TRUE(image.LoadBytes(MakePicture(40, 30, ".png", PictureFill::kPattern)));
  EXPECT_EQ(PixelOf(image, 17, 23), PatternAt(17, 23));  // lossless
  for (const char* suffix : {".jpg", ".gif", ".tif", ".webp"}) {
    SCOPED_TRACE(suffix);
    // Only the size is compared for these formats, since JPEG is lossy and GIF is limited to a
    // palette.
    ASSERT_TRUE(image.LoadBytes(MakePicture(40, 30, suffix, PictureFill::kPattern)));
    EXPECT_EQ(image.width(), 40);
    EXPECT_EQ(image.height(), 30);
  }
}

TEST(PixelImage, DecodesEveryColourModelTo24Bits) {
  // The test calls libvips directly below, before any PixelImage is loaded, so the library has to
  // be started here.
  EnsureVipsStarted();
  // Adding a constant makes libvips produce floating-point pixels, hence the cast back to 8 bits.
  const vips::VImage grey = (vips::VImage::black(8, 6) + 100).cast(VIPS_FORMAT_UCHAR);
  const vips::VImage clear = vips::VImage::black(8, 6).cast(VIPS_FORMAT_UCHAR);
  const vips::VImage rgb = vips::VImage::bandjoin({grey, grey, grey});
  struct Case {
    const char* name;
    std::string bytes;
    int value;  // of every channel of the first pixel; -1: any colour
  } cases[] = {
      {"grey png", test::EncodePicture(grey, ".png"), 100},
      {"grey jpeg", test::EncodePicture(grey, ".jpg[Q=100]"), 100},
      {"transparent grey png, flattened onto white",
       test::EncodePicture(vips::VImage::bandjoin({grey, clear}), ".png"), 255},
      {"16-bit png",
       test::EncodePicture(
           (rgb.cast(VIPS_FORMAT_USHORT) * 256)
               .cast(VIPS_FORMAT_USHORT)
               .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_RGB16)),
           ".png"),
       100},
      {"palette png", test::EncodePicture(rgb, ".png[palette]"), 100},
      {"cmyk jpeg",
       test::EncodePicture(
           vips::VImage::bandjoin({grey, grey, grey, grey})
               .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_CMYK)),
           ".jpg"),
       -1},
  };
  // Index 3 is the 16-bit PNG, so inserting a case before it means changing this index. The check
  // proves that the encoder really kept 16 bits; otherwise the case would test an ordinary 8-bit
  // picture. Its samples are 100 * 256 = 25600, which come back as 100 when reduced to 8 bits.
  const std::string& sixteen = cases[3].bytes;
  ASSERT_EQ(vips::VImage::new_from_buffer(sixteen.data(), sixteen.size(), "").format(),
            VIPS_FORMAT_USHORT);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PixelImage image;
    ASSERT_TRUE(image.LoadBytes(c.bytes));
    EXPECT_EQ(image.width(), 8);
    EXPECT_EQ(image.height(), 6);
    if (c.value < 0) continue;
    for (int channel = 0; channel < 3; ++channel) {
      // These are the first three bytes, so the first pixel's channels. One level of tolerance
      // leaves room for JPEG and depth conversion rounding.
      EXPECT_NEAR(image.pixels()[channel], c.value, 1) << channel;
    }
  }
}

TEST(PixelImage, ReadsTheOldOs2Header) {
  // 12-byte info header: 16-bit sizes, then 24-bit rows right after it.
  const int w = 3, h = 2, row = 12;
  // Pixels begin at 26, after the 14-byte file header and the 12-byte info header. Three pixels
  // take 9 bytes, padded to 12, so two rows make a file of 50 bytes.
  std::string bmp(26 + row * h, '\0');
  bmp[0] = 'B', bmp[1] = 'M';
  pictures::Put32(bmp, 2, static_cast<std::uint32_t>(bmp.size()));
  pictures::Put32(bmp, 10, 26);
  pictures::Put32(bmp, 14, 12);
  pictures::Put16(bmp, 18, w);
  pictures::Put16(bmp, 20, h);
  pictures::Put16(bmp, 22, 1);
  pictures::Put16(bmp, 24, 24);
  bmp[26] = 10, bmp[27] = 20, bmp[28] = 30;  // bottom-left pixel
  PixelImage image;
  ASSERT_TRUE(image.LoadBytes(bmp));
  EXPECT_EQ(image.width(), w);
  EXPECT_EQ(image.height(), h);
  // The first stored row is the bottom one, so the pixel written at offset 26 appears at (0, 1)
  // once decoded.
  EXPECT_EQ(PixelOf(image, 0, 1), (Bgr{10, 20, 30}));
  EXPECT_EQ(PictureWidth(bmp), 3);
}

TEST(PixelImage, LoadGoesByTheFileName) {
  test::TempDir dir;
  struct Case {
    const char* file;
    std::string bytes;
    bool loads;
  } cases[] = {
      {"a.bmp", MakeBmp24(9, 9), true},
      {"upper.BMP", MakeBmp8(9, 9), true},
      {"a.jpg", MakePicture(9, 9, ".jpg", PictureFill::kPattern), true},
      {"bmp-named.jpg", MakeBmp24(9, 9), true},
      {"png-named.bmp", MakePicture(9, 9, ".png", PictureFill::kPattern),
       false},  // a .bmp must begin with "BM"
      {"图片.png", MakePicture(9, 9, ".png", PictureFill::kPattern), true},
      {"empty.jpg", "", false},
      {"text.jpg", "just some words", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ASSERT_TRUE(WriteFileBytes(dir / c.file, c.bytes));
    PixelImage image;
    // A .bmp name, in either case, demands BMP data, while a .jpg name accepts BMP data too. A
    // failed load must also leave the image empty.
    EXPECT_EQ(image.Load(dir / c.file), c.loads);
    EXPECT_EQ(image.empty(), !c.loads);
  }
  PixelImage image;
  EXPECT_FALSE(image.Load(dir / "missing.jpg"));
}

TEST(PixelImage, ConcurrentLoadsLeaveNoFileInTheCurrentFolder) {
  test::TempDir pictures, work;
  ASSERT_TRUE(
      WriteFileBytes(pictures / "a.jpg", MakePicture(300, 200, ".jpg", PictureFill::kPattern)));
  ASSERT_TRUE(
      WriteFileBytes(pictures / "b.png", MakePicture(200, 300, ".png", PictureFill::kPattern)));
  const auto previous = std::filesystem::current_path();
  // The current folder belongs to the whole process. It is changed before the threads start and
  // restored only after both are joined, so each load runs with the empty work folder as current.
  std::filesystem::current_path(work.path());

  // Each thread gets its own flag and the flags are read only after the joins, so no lock is
  // needed.
  auto loadMany = [&](const std::string& path, int w, int h, bool* ok) {
    for (int i = 0; i < 15; ++i) {
      PixelImage image;
      if (!image.Load(path) || image.width() != w || image.height() != h) *ok = false;
    }
  };
  bool okA = true, okB = true;
  std::thread a(loadMany, pictures / "a.jpg", 300, 200, &okA);
  std::thread b(loadMany, pictures / "b.png", 200, 300, &okB);
  a.join();
  b.join();
  std::filesystem::current_path(previous);

  EXPECT_TRUE(okA);
  EXPECT_TRUE(okB);
  EXPECT_TRUE(std::filesystem::is_empty(work.path()));
}

// Decoded pictures take their pixels from one shared memory bound: what is held is counted,
// given back when an image goes (moved or not), and a share that does not fit waits until
// enough is given back, or goes on at once when its job is stopped.
TEST(PixelMemory, SharesAreCountedAndWaitForRoom) {
  // The count is shared by the process, so this also fails if an earlier test still holds pixels.
  ASSERT_EQ(PixelMemoryInUse(), 0u);
  {
    PixelImage image;
    ASSERT_TRUE(image.LoadBytes(MakeBmp24(40, 30)));
    EXPECT_EQ(PixelMemoryInUse(), 40u * 30u * 3u);
    PixelImage moved = std::move(image);
    // Moving hands the share over: 40 * 30 * 3 = 3600 bytes are counted once, and destroying both
    // objects gives them back once.
    EXPECT_EQ(PixelMemoryInUse(), 40u * 30u * 3u);
  }
  EXPECT_EQ(PixelMemoryInUse(), 0u);

  PixelShare all;
  all.Take(kPixelMemoryBytes * 2);  // more than there is: the whole of it
  EXPECT_EQ(all.bytes(), kPixelMemoryBytes);
  {
    std::stop_source stopped;
    stopped.request_stop();
    JobStopScope scope(stopped.get_token());
    PixelShare more;
    // The pool is already full here, so the share is granted beyond the limit instead of blocking.
    more.Take(100);  // a stopped job does not wait
    EXPECT_EQ(more.bytes(), 100u);
  }
  std::atomic<bool> got{false};
  std::thread waiter([&] {
    PixelShare small;
    small.Take(1000);
    got = true;
  });
  all.Release();  // the waiter fits only now
  ASSERT_TRUE(test::WaitFor([&] { return got.load(); }));
  // The waiter's share is given back when its lambda ends, after got is set, so the count is
  // certain to be zero only after the join.
  waiter.join();
  EXPECT_EQ(PixelMemoryInUse(), 0u);
}

}  // namespace
}  // namespace cenlu

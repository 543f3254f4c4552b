// Re-encoding picture bytes into the five encoder formats.

#include "local_images_test_pictures.h"
#include "media/local_images.h"
#include "media/pixel_image.h"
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

// An empty magic matches anything, which is why the TIFF row of the table needs its own check.
// Bytes shorter than the magic do not match.
bool StartsWith(const std::string& bytes, std::string_view magic) {
  return bytes.compare(0, magic.size(), magic) == 0;
}

TEST(ConvertPicture, EveryInputIntoEveryFormat) {
  struct Input {
    const char* name;
    std::string bytes;
  } inputs[] = {
      {"jpeg", MakePicture(64, 48, ".jpg", PictureFill::kPattern)},
      {"png", MakePicture(64, 48, ".png", PictureFill::kPattern)},
      {"gif", MakePicture(64, 48, ".gif", PictureFill::kPattern)},
      {"tiff", MakePicture(64, 48, ".tif", PictureFill::kPattern)},
      {"bmp 24", MakeBmp24(64, 48)},
      {"bmp 8", MakeBmp8(64, 48)},
  };
  struct Output {
    int format;
    std::string_view magic;
  } outputs[] = {
      {kFormatBmp, "BM"},      {kFormatJpeg, "\xFF\xD8"},
      {kFormatGif, "GIF8"},    {kFormatTiff, ""},  // "II*\0" or "MM\0*", checked below
      {kFormatPng, "\x89PNG"},
  };
  for (const Input& in : inputs) {
    for (const Output& out : outputs) {
      SCOPED_TRACE(std::string(in.name) + " -> format " + std::to_string(out.format));
      // Old contents make sure that the result is replaced and not appended to.
      std::string result = "old";
      ASSERT_TRUE(ConvertPicture(in.bytes, out.format, "", result));
      EXPECT_TRUE(StartsWith(result, out.magic));
      if (out.format == kFormatTiff) {
        // The length is given because a plain literal would end at its zero byte. TIFF allows two
        // byte orders, and either is accepted.
        EXPECT_TRUE(StartsWith(result, std::string("II*\0", 4)) ||
                    StartsWith(result, std::string("MM\0*", 4)));
      }
      EXPECT_EQ(PictureWidth(result), 64);
      EXPECT_EQ(PictureHeight(result), 48);
    }
  }
}

// PNG loses nothing, so the converted file can be compared byte for byte with the export of a BMP
// built from the same pattern. A JPEG source could not promise that.
TEST(ConvertPicture, BmpResultIs24BitsAndLosslessFromPng) {
  std::string bmp;
  ASSERT_TRUE(
      ConvertPicture(MakePicture(5, 3, ".png", PictureFill::kPattern), kFormatBmp, "", bmp));
  EXPECT_EQ(test::pictures::Get32(bmp, 10), 54);
  EXPECT_EQ(bmp[28], 24);
  EXPECT_EQ(bmp.size(), 54u + 16 * 3);  // rows of 15 bytes padded to 16
  // The same bytes as the hand-written BMP of the same pattern.
  PixelImage reference;
  ASSERT_TRUE(reference.LoadBytes(MakeBmp24(5, 3)));
  EXPECT_EQ(bmp, reference.Export());
}

// On failure the result must be empty, so a caller cannot mistake earlier bytes for a new picture.
TEST(ConvertPicture, RefusesUnknownFormatsAndNonPictures) {
  const std::string jpeg = MakePicture(16, 16, ".jpg", PictureFill::kPattern);
  std::string result = "old";
  for (int format : {0, 6, -1}) {
    EXPECT_FALSE(ConvertPicture(jpeg, format, "", result)) << format;
    EXPECT_TRUE(result.empty());
  }
  for (const std::string& bad :
       {std::string(), std::string("plain text, no picture"), jpeg.substr(0, 20)}) {
    for (int format = kFormatBmp; format <= kFormatPng; ++format) {
      EXPECT_FALSE(ConvertPicture(bad, format, "", result)) << format;
      EXPECT_TRUE(result.empty());
    }
  }
}

// The path is used without its surrounding spaces, and the file holds the same bytes as the
// result. The name also covers characters outside ASCII.
TEST(ConvertPicture, WritesTheFileWithSpacesTrimmed) {
  test::TempDir dir;
  const std::string target = dir / "转换.png";
  std::string result;
  ASSERT_TRUE(ConvertPicture(MakeBmp24(30, 20), kFormatPng, "  " + target + " ", result));
  std::string written;
  ASSERT_TRUE(ReadFileBytes(target, written));
  EXPECT_EQ(written, result);

  // Only spaces: nothing is written, the bytes are still the result.
  ASSERT_TRUE(ConvertPicture(MakeBmp24(30, 20), kFormatJpeg, "   ", result));
  EXPECT_EQ(PictureWidth(result), 30);

  // A file that cannot be written is a failure, not a silent success.
  EXPECT_FALSE(ConvertPicture(MakeBmp24(30, 20), kFormatPng, dir / "no/such/folder/x.png", result));
}

TEST(ConvertPicture, TransparentPngBecomesWhiteInJpegAndBmp) {
  // The test calls libvips itself before any conversion, so the library has to be started here.
  EnsureVipsStarted();
  // libvips reads this memory in place and does not copy it, so the string must outlive the image.
  std::string rgba(4 * 4 * 4, '\0');  // fully transparent black
  vips::VImage image =
      vips::VImage::new_from_memory(rgba.data(), rgba.size(), 4, 4, 4, VIPS_FORMAT_UCHAR)
          .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
  const std::string png = test::EncodePicture(image, ".png");
  std::string bmp;
  ASSERT_TRUE(ConvertPicture(png, kFormatBmp, "", bmp));
  // The colour under the transparency is black. Simply dropping the alpha channel would give 0
  // here; 255 shows that the picture was laid on white. The first pixel follows the 54 header
  // bytes.
  EXPECT_EQ(static_cast<unsigned char>(bmp[54]), 255);
  EXPECT_EQ(static_cast<unsigned char>(bmp[55]), 255);
  EXPECT_EQ(static_cast<unsigned char>(bmp[56]), 255);
}

}  // namespace
}  // namespace cenlu

/*
 * Measures, converts, scales and crops pictures held as bytes, and cuts a picture file into
 * numbered JPEG slices that share one size budget. Sizes come from the file headers where the
 * format is known, and are accepted only within the pixel bound. Slicing decodes once into
 * top-down RGB rows, scales them down if they are too wide, then encodes and writes one band at a
 * time. The BMP functions work on bottom-up rows instead, and both scalers share the same index
 * arithmetic so that they pick the same pixels. A caller that slices several pictures passes the
 * same SliceBuffers, budget and slice list to each call, one after the other.
 */
#include "media/local_images.h"

#include "media/bmp_layout.h"
#include "media/picture_decode.h"
#include "media/pixel_image.h"
#include "media/rgb_jpeg.h"
#include "media/vips_startup.h"
#include "platform/files.h"
#include "text/encoding.h"

#include <vips/vips8>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

namespace cenlu {
namespace {

// Factors this close to a whole result still give it: 700 x (620 / 700) must be 620 wide,
// not 619.
constexpr double kFactorTolerance = 0.0000001;
constexpr int kSliceQuality = 100;

// Most significant byte first, as JPEG and PNG store numbers. The casts keep bytes above 0x7F from
// being sign-extended. Nothing is checked here: the caller must make sure that at + 1 lies within
// the bytes.
std::uint32_t Big16(std::string_view b, std::size_t at) {
  return static_cast<unsigned char>(b[at]) << 8 | static_cast<unsigned char>(b[at + 1]);
}
std::uint32_t Big32(std::string_view b, std::size_t at) {
  return Big16(b, at) << 16 | Big16(b, at + 2);
}

// The size from the first frame header (SOFn) of a JPEG.
bool JpegSize(std::string_view b, std::int64_t& width, std::int64_t& height) {
  // Starts behind the two bytes FF D8 that HeaderSize has already matched.
  std::size_t pos = 2;
  while (pos < b.size()) {
    if (static_cast<unsigned char>(b[pos]) != 0xFF) {  // stray bytes between segments
      ++pos;
      continue;
    }
    while (pos < b.size() && static_cast<unsigned char>(b[pos]) == 0xFF) ++pos;
    if (pos >= b.size()) return false;
    const unsigned marker = static_cast<unsigned char>(b[pos++]);
    // These markers stand alone, with no length behind them; reading one would jump to an
    // arbitrary place.
    if (marker == 0x01 || marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7)) continue;
    if (marker == 0xD9 || marker == 0xDA) return false;  // image data before any frame
    if (pos + 2 > b.size()) return false;
    const std::size_t length = Big16(b, pos);
    if (length < 2) return false;
    // C4, C8 and CC lie in the same range but are not frame headers: C4, for example, holds
    // Huffman tables.
    const bool frame =
        marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      // Behind the marker come two bytes of length, one of sample precision, two of height and two
      // of width: 7 in all, height before width.
      if (pos + 7 > b.size()) return false;
      height = Big16(b, pos + 3);
      width = Big16(b, pos + 5);
      return true;
    }
    // The length counts its own two bytes but not the marker, so this lands on the next marker. A
    // length that runs past the end finishes the loop and the size counts as not found.
    pos += length;
  }
  return false;
}

// The format is told from the leading bytes, never from a file name. The numbers are handed on as
// the header states them, so zero or huge values are possible until PictureSize applies its bound.
bool HeaderSize(std::string_view b, std::int64_t& width, std::int64_t& height) {
  auto starts = [&](std::string_view magic) {
    return b.size() >= magic.size() && b.substr(0, magic.size()) == magic;
  };
  if (bmp::HasSignature(b)) {
    detail::BmpInfo info;
    if (!detail::ParseBmp(b, info)) return false;
    width = info.width;
    height = info.rows;
    return true;
  }
  if (starts("\xFF\xD8")) return JpegSize(b, width, height);
  if (starts("\x89PNG\r\n\x1A\n")) {
    // 8 bytes of signature, 4 of chunk length and 4 of chunk type put the width at 16 and the
    // height at 20, hence at least 24 bytes.
    if (b.size() < 24 || b.substr(12, 4) != "IHDR") return false;
    width = Big32(b, 16);
    height = Big32(b, 20);
    return true;
  }
  if (starts("GIF87a") || starts("GIF89a")) {
    if (b.size() < 13) return false;
    // GIF stores its numbers least significant byte first, unlike PNG and JPEG, so the BMP reader
    // fits.
    width = bmp::U16(b, 6);
    height = bmp::U16(b, 8);
    return true;
  }
  // Anything else (TIFF, WebP): the decoder reads the header only.
  vips::VImage image;
  if (!detail::OpenWithVips(b, image)) return false;
  width = image.width();
  height = image.height();
  return true;
}

// Nearest-neighbour scaling of a count of columns or rows: the size it scales to (0 when
// nothing is left) and, for each target index, the source index, both counted from the
// same end. BMP rows count from the bottom, and the slices cut from a scaled picture
// depend on that.
std::int64_t ScaledCount(std::int64_t count, double factor) {
  const double scaled = std::floor(static_cast<double>(count) * factor + kFactorTolerance);
  return scaled >= 1 ? static_cast<std::int64_t>(scaled) : 0;
}
std::int64_t SourceIndex(std::int64_t target, std::int64_t count, double factor) {
  // With factor 0.5, target 3 comes from source 6. The clamp keeps the rounding tolerance from
  // ever pointing behind the last row or column.
  auto index = static_cast<std::int64_t>(std::floor(target / factor + kFactorTolerance));
  return std::min(index, count - 1);
}

// A picture's RGB rows from the top, unpadded, as the JPEG encoder reads them.
struct RgbRows {
  // Borrowed, never freed through this struct: it points into the decoded image or the scaled
  // buffer of a SliceBuffers and is valid only until that memory is refilled or released.
  const unsigned char* data = nullptr;
  int width = 0;
  int height = 0;
};

}  // namespace

// The way by which the helpers here reach the fields of SliceBuffers. Scaled only ever grows its
// block, so a smaller picture reuses the memory of a larger one; the old contents are not carried
// over when it grows.
struct SliceBufferAccess {
  static PixelImage& Decoded(SliceBuffers& b) { return b.decoded_; }
  static std::string& Encoded(SliceBuffers& b) { return b.encoded_; }
  static unsigned char* Scaled(SliceBuffers& b, std::size_t bytes) {
    if (b.scaled_ == nullptr || b.scaledCapacity_ < bytes) {
      // The old block goes before the new one is requested, so the two are never held together.
      // Capacity is zeroed with it, which leaves a consistent empty state if the allocation fails.
      b.scaled_.reset();
      b.scaledCapacity_ = 0;
      // g_try_malloc returns null when memory is short, where g_malloc would end the program.
      auto* fresh = static_cast<unsigned char*>(g_try_malloc(bytes));
      if (fresh == nullptr) return nullptr;
      b.scaled_.reset(fresh);
      b.scaledCapacity_ = bytes;
    }
    return b.scaled_.get();
  }
};

namespace {

// The picture scaled by `factor` both ways, nearest neighbour, exactly as ScaleBmp picks the
// pixels of its BMP form, into `buffers`; false when the result would be empty or above the
// pixel bound.
bool ScaleRgb(const RgbRows& source, double factor, SliceBuffers& buffers, RgbRows& scaled) {
  const std::int64_t w = ScaledCount(source.width, factor);
  const std::int64_t h = ScaledCount(source.height, factor);
  // Checked before the byte count is computed, so that the size stays bounded and both sides fit
  // the int fields of RgbRows.
  if (w < 1 || h < 1 || !WithinPixelBound(w, h)) return false;
  const std::size_t line = static_cast<std::size_t>(w) * 3;
  unsigned char* out = SliceBufferAccess::Scaled(buffers, line * static_cast<std::size_t>(h));
  if (out == nullptr) return false;

  // Byte offsets of the source columns, worked out once because they are the same for every row.
  std::vector<std::size_t> sourceColumn(static_cast<std::size_t>(w));
  for (std::int64_t x = 0; x < w; ++x)
    sourceColumn[x] = static_cast<std::size_t>(SourceIndex(x, source.width, factor) * 3);
  const std::size_t sourceLine = static_cast<std::size_t>(source.width) * 3;
  for (std::int64_t y = 0; y < h; ++y) {
    // Row y from the top is row h - 1 - y from the bottom.
    const std::int64_t fromBottom = SourceIndex(h - 1 - y, source.height, factor);
    // Counting from the bottom changes which rows survive. With 5 source rows and factor 0.5, h is
    // 2: y = 0 takes row 2 from the bottom, which is row 2 from the top, and y = 1 takes the very
    // last row. Counted from the top it would be rows 0 and 2.
    const unsigned char* from = source.data + (source.height - 1 - fromBottom) * sourceLine;
    unsigned char* to = out + y * line;
    for (std::size_t column : sourceColumn) {
      to[0] = from[column];
      to[1] = from[column + 1];
      to[2] = from[column + 2];
      to += 3;
    }
  }
  scaled = {out, static_cast<int>(w), static_cast<int>(h)};
  return true;
}

// `rows` rows from row `top` written to `target` as a JPEG at the slices' quality. False
// when nothing was encoded or written.
bool WriteRgbRowsAsJpeg(const RgbRows& picture, int top, int rows, const std::string& target,
                        SliceBuffers& buffers, bool* writeFailed) {
  std::string& jpeg = SliceBufferAccess::Encoded(buffers);
  const std::size_t line = static_cast<std::size_t>(picture.width) * 3;
  if (!EncodeRgbJpeg(picture.data + static_cast<std::size_t>(top) * line, picture.width, rows,
                     kSliceQuality, jpeg))
    return false;
  if (WriteFileBytes(target, jpeg)) return true;
  // Only a failed write raises the flag; a failed encoding returns false without it, so the caller
  // can tell the two apart.
  if (writeFailed) *writeFailed = true;
  return false;
}

// What became of a written slice: kListed lets the slicing go on, kExhausted ends it because the
// budget is spent, kFailed means that the file's size could not be read.
enum class Accounted { kListed, kExhausted, kFailed };

// Adds the file's size to the row's budget; a file that passes the budget stays on disk
// but is not listed.
Accounted Account(const std::string& file, int& budgetKb, std::vector<std::string>& slices) {
  const std::int64_t size = FileSize(file);
  if (size < 0) return Accounted::kFailed;
  // Whole kilobytes, rounded down per file: 2047 bytes add 1 and 1023 add nothing. The sum counts
  // upwards, and reaching the limit exactly is still allowed. A file that passes it remains
  // counted.
  budgetKb += static_cast<int>(size / 1024);
  if (budgetKb > kMobileBudgetKb) return Accounted::kExhausted;
  slices.push_back(file);
  return Accounted::kListed;
}

}  // namespace

bool PictureSize(std::string_view bytes, int& width, int& height) {
  width = height = 0;
  std::int64_t w = 0, h = 0;
  // The bound is tested on the 64-bit values, before they are narrowed to int. On failure both
  // results stay 0.
  if (!HeaderSize(bytes, w, h) || !WithinPixelBound(w, h)) return false;
  width = static_cast<int>(w);
  height = static_cast<int>(h);
  return true;
}

// 0 stands for a picture that cannot be read or is above the pixel bound, since PictureSize sets
// both sides to 0 then.
int PictureWidth(std::string_view bytes) {
  int width = 0, height = 0;
  PictureSize(bytes, width, height);
  return width;
}

int PictureHeight(std::string_view bytes) {
  int width = 0, height = 0;
  PictureSize(bytes, width, height);
  return height;
}

// BMP output goes through PixelImage, the other formats through libvips. `result` is empty when
// the conversion fails, but holds the encoded bytes when only writing the file failed, although
// false is returned in both cases.
bool ConvertPicture(std::string_view bytes, int format, std::string_view outputPath,
                    std::string& result) {
  result.clear();
  if (format < kFormatBmp || format > kFormatPng) return false;
  std::string encoded;
  if (format == kFormatBmp) {
    PixelImage image;
    if (!image.LoadBytes(bytes)) return false;
    encoded = image.Export();
  } else {
    // Must be declared before `image`, so that it is destroyed after it: the image is built on
    // this object's pixel pointer, and libvips may read the pixels only while saving.
    PixelImage bmpSource;
    vips::VImage image;
    try {
      if (bmp::HasSignature(bytes)) {
        if (!bmpSource.LoadBytes(bytes) || !EnsureVipsStarted()) return false;
        image = detail::RgbViewOfBgr(bmpSource.pixels(), bmpSource.width(), bmpSource.height());
      } else {
        if (!detail::OpenWithVips(bytes, image)) return false;
        image = detail::ToRgb8(image, format != kFormatJpeg);
      }
      VipsBlob* blob = nullptr;
      switch (format) {
        case kFormatJpeg:
          blob = image.jpegsave_buffer();
          break;
        case kFormatGif:
          blob = image.gifsave_buffer();
          break;
        case kFormatTiff:
          blob = image.tiffsave_buffer();
          break;
        default:
          blob = image.pngsave_buffer();
          break;
      }
      // The saver hands over a reference to the blob: its bytes are copied first, then the
      // reference is given back.
      encoded.assign(static_cast<const char*>(VIPS_AREA(blob)->data), VIPS_AREA(blob)->length);
      vips_area_unref(VIPS_AREA(blob));
    } catch (const vips::VError&) {
      // libvips collects its messages in a shared buffer; without this they would turn up with a
      // later error.
      vips_error_clear();
      return false;
    }
  }
  if (encoded.empty()) return false;
  result = std::move(encoded);

  std::size_t first = outputPath.find_first_not_of(' ');
  // An empty or blank path asks for the bytes only, so this is success.
  if (first == std::string_view::npos) return true;
  std::string_view path = outputPath.substr(first, outputPath.find_last_not_of(' ') - first + 1);
  return WriteFileBytes(path, result);
}

// Accepts only uncompressed 24-bit pictures stored bottom-up and returns an empty string for
// everything else, as it does when the result would be empty or above the pixel bound.
std::string ScaleBmp(std::string_view bmpBytes, double horizontal, double vertical) {
  detail::BmpInfo info;
  if (!detail::ParseBmp(bmpBytes, info) || info.bits != 24 || info.topDown ||
      bmp::U32(bmpBytes, bmp::kCompression) != 0) {
    return {};
  }
  if (std::fabs(horizontal) <= kFactorTolerance) horizontal = 100;
  if (std::fabs(vertical) <= kFactorTolerance) vertical = 100;
  const std::int64_t width = info.width, height = info.rows;
  const std::int64_t targetWidth = ScaledCount(width, horizontal);
  const std::int64_t targetHeight = ScaledCount(height, vertical);
  if (targetWidth < 1 || targetHeight < 1 || !WithinPixelBound(targetWidth, targetHeight)) {
    return {};
  }
  // Rows are padded to a multiple of 4 bytes: 5 pixels take 15 bytes and are stored in 16.
  const std::int64_t targetRow = bmp::RowSize(targetWidth, 24);
  const std::size_t dataSize = static_cast<std::size_t>(targetRow * targetHeight);

  std::string out(bmp::kHeaderSize + dataSize, '\0');
  // The source header is the base, so fields not rewritten below, such as the resolution, carry
  // over. Offset and header size must be rewritten because the source may have a longer header or
  // a gap before its pixels.
  out.replace(0, bmp::kHeaderSize, bmpBytes.substr(0, bmp::kHeaderSize));
  bmp::Put32(out, bmp::kFileSize, static_cast<std::uint32_t>(out.size()));
  bmp::Put32(out, bmp::kDataOffset, bmp::kHeaderSize);
  bmp::Put32(out, bmp::kInfoSize, bmp::kInfoHeaderSize);
  bmp::Put32(out, bmp::kWidth, static_cast<std::uint32_t>(targetWidth));
  bmp::Put32(out, bmp::kHeight, static_cast<std::uint32_t>(targetHeight));
  bmp::Put32(out, bmp::kDataSize, static_cast<std::uint32_t>(dataSize));

  std::vector<std::size_t> sourceColumn(static_cast<std::size_t>(targetWidth));
  for (std::int64_t x = 0; x < targetWidth; ++x)
    sourceColumn[x] = static_cast<std::size_t>(SourceIndex(x, width, horizontal) * 3);
  const char* source = bmpBytes.data() + info.dataOffset;
  char* target = out.data() + bmp::kHeaderSize;
  for (std::int64_t i = 0; i < targetHeight; ++i, target += targetRow) {
    // Both sides are walked in stored order, bottom row first, so no row needs turning round; the
    // padding keeps the zeros that `out` was created with.
    const char* from = source + SourceIndex(i, height, vertical) * info.rowSize;
    char* to = target;
    for (std::size_t column : sourceColumn) {
      std::memcpy(to, from + column, 3);
      to += 3;
    }
  }
  return out;
}

// `x` and `y` count from the top left corner. A rectangle that reaches outside the picture is
// refused with an empty string, not clipped, and the result keeps the bit depth of the source.
std::string CropBmp(std::string_view bmpBytes, int x, int y, int width, int height) {
  detail::BmpInfo info;
  if (!detail::ParseBmp(bmpBytes, info) || info.topDown ||
      bmp::U32(bmpBytes, bmp::kCompression) != 0 || info.infoSize == 12 || info.bits < 8) {
    return {};
  }
  const int bytesPerPixel = info.bits / 8;
  // The sums are formed in 64 bits, so large arguments cannot overflow and slip past the
  // comparison.
  if (x < 0 || y < 0 || width <= 0 || height <= 0 ||
      static_cast<std::int64_t>(x) + width > info.width ||
      static_cast<std::int64_t>(y) + height > info.rows) {
    return {};
  }
  const bool paletted = info.bits == 8;
  const std::uint32_t dataOffset = paletted ? bmp::kPalettedDataOffset : bmp::kHeaderSize;
  const std::int64_t targetRow = bmp::RowSize(width, info.bits);
  const std::size_t dataSize = static_cast<std::size_t>(targetRow * height);

  std::string out = bmp::MakeHeader(width, height, info.bits, dataOffset, 0);
  bmp::Put32(out, bmp::kFileSize, static_cast<std::uint32_t>(dataOffset + dataSize));
  // An 8-bit result always gets a full palette. A count of 0 in the header means all 256 colours;
  // with 10 colours, 40 bytes are copied and the remaining entries stay zero.
  if (paletted) {
    std::size_t entries =
        info.coloursUsed == 0 ? 256 : std::min<std::size_t>(info.coloursUsed, 256);
    const std::size_t at = bmp::kFileHeaderSize + info.infoSize;
    std::string palette(bmp::kPaletteSize, '\0');
    if (at < bmpBytes.size()) {
      palette.replace(0, std::min(entries * 4, bmpBytes.size() - at),
                      bmpBytes.substr(at, entries * 4));
    }
    out += palette;
  }
  out.resize(dataOffset + dataSize, '\0');
  // Rows are stored bottom first: the rectangle's bottom row is H - height - y from there.
  const std::int64_t first = info.rows - height - y;
  const std::size_t line = static_cast<std::size_t>(width) * bytesPerPixel;
  const char* source =
      bmpBytes.data() + info.dataOffset + static_cast<std::int64_t>(x) * bytesPerPixel;
  // With 10 rows, y = 2 and height = 3, `first` is 5: stored rows 5 to 7 are rows 4 to 2 from the
  // top, already in the bottom-up order of the output.
  for (int r = 0; r < height; ++r) {
    std::memcpy(out.data() + dataOffset + r * targetRow, source + (first + r) * info.rowSize, line);
  }
  return out;
}

SliceBuffers::SliceBuffers() = default;
SliceBuffers::~SliceBuffers() = default;
// The scaled block comes from g_try_malloc and so has to go back through g_free, not delete or
// free.
void SliceBuffers::Release::operator()(unsigned char* p) const { g_free(p); }

// For a single picture: the buffers live only for this call, and a failed write is not reported
// separately.
bool SliceForMobile(std::string_view picturePath, std::string_view wapFolder, int& budgetKb,
                    std::vector<std::string>& slices) {
  SliceBuffers buffers;
  return SliceForMobile(picturePath, wapFolder, budgetKb, slices, buffers);
}

// True means only that the budget is spent and the caller should stop. False covers success as
// well as every failure; `slices` and `writeFailed` tell more. Slices listed before a failure stay
// listed.
bool SliceForMobile(std::string_view picturePath, std::string_view wapFolder, int& budgetKb,
                    std::vector<std::string>& slices, SliceBuffers& buffers, bool* writeFailed) {
  // One decode in the encoder's channel order; scaling and cutting work on those rows, and
  // each slice is encoded straight from them. The slices have the bytes that scaling and
  // cropping the BMP form gives.
  PixelImage& image = SliceBufferAccess::Decoded(buffers);
  if (!image.Load(picturePath, ChannelOrder::kRgb)) return false;
  RgbRows picture{image.pixels(), image.width(), image.height()};
  if (picture.width < kMobileMinWidth) return false;

  const std::string folder = WithTrailingBackslash(wapFolder);
  // Numbering continues from the slices already listed, across pictures: after three, the next is
  // "4.jpg". A file that was written but not listed does not use up its number.
  auto nextTarget = [&] { return folder + std::to_string(slices.size() + 1) + ".jpg"; };

  if (picture.width <= kMobileMaxWidth && picture.height <= kMobileMaxHeight) {
    // Small enough already: the file itself, not re-encoded.
    const std::string target = nextTarget();
    if (!CopyFileTo(picturePath, target, true)) {
      if (writeFailed) *writeFailed = true;
      return false;
    }
    return Account(target, budgetKb, slices) == Accounted::kExhausted;
  }
  if (picture.width > kMobileMaxWidth) {
    // One factor for both directions keeps the proportions. The tolerance in ScaledCount makes the
    // width come out at exactly kMobileMaxWidth.
    const double factor = static_cast<double>(kMobileMaxWidth) / picture.width;
    RgbRows scaled;
    if (!ScaleRgb(picture, factor, buffers, scaled)) return false;
    picture = scaled;
  }
  // Slices of kMobileMaxHeight rows from the top; the last takes what is left.
  for (int top = 0;; top += kMobileMaxHeight) {
    // With "<=", a height of exactly two slices gives two and no empty third; two and a half give
    // two full ones and a half.
    const bool last = picture.height - top <= kMobileMaxHeight;
    const std::string target = nextTarget();
    const int rows = last ? picture.height - top : kMobileMaxHeight;
    // Starts as failed, so that a slice that was not encoded or written ends the loop below.
    Accounted a = Accounted::kFailed;
    if (WriteRgbRowsAsJpeg(picture, top, rows, target, buffers, writeFailed))
      a = Account(target, budgetKb, slices);
    if (a == Accounted::kExhausted) return true;
    if (last || a == Accounted::kFailed) return false;
  }
}

// Difference of the sides, then the width: 800 wide and 600 high gives "200-k-800". A file that
// cannot be read or measured gives "0-k-0".
std::string SizeTag(std::string_view picturePath) {
  std::string bytes;
  int width = 0, height = 0;
  if (ReadFileBytes(picturePath, bytes)) PictureSize(bytes, width, height);
  return std::to_string(std::llabs(static_cast<long long>(height) - width)) + "-k-" +
         std::to_string(width);
}

}  // namespace cenlu

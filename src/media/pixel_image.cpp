/*
 * Turns picture bytes into one packed block of 8-bit, three-colour rows, top row first, and writes
 * such a block back out as a bottom-up 24-bit BMP. BMP bytes are checked against their header and
 * unpacked by hand; other formats are opened lazily by libvips, brought to sRGB and copied in
 * strips. Both routes get their memory from Storage, which first books it in a counter shared by
 * all threads, so a load can block until other images give theirs back. The size fields are set
 * only after the last pixel is written, so a failed load leaves the image empty.
 */
#include "media/pixel_image.h"

#include "media/bmp_layout.h"
#include "media/picture_decode.h"
#include "media/vips_startup.h"
#include "platform/files.h"
#include "platform/job_stop.h"

#include <vips/vips8>

#include <algorithm>
#include <bit>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <utility>

namespace cenlu {
namespace {

// Larger files cannot hold a picture within the pixel bound (a 32-bit BMP of the bound is
// 400 MB); refusing them early keeps a stray file from being read into memory.
constexpr std::int64_t kMaxPictureFileBytes = 512LL * 1024 * 1024;
// BITMAPV5HEADER, the longest info header there is.
constexpr std::uint32_t kLargestInfoHeader = 124;

bool EndsWithBmp(std::string_view path) {
  if (path.size() < 4) return false;
  std::string tail(path.substr(path.size() - 4));
  for (char& c : tail) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return tail == ".bmp";
}

// One colour channel of a BI_BITFIELDS / 16- or 32-bit pixel, widened to 8 bits.
struct Channel {
  std::uint32_t mask = 0;
  int shift = 0;
  int bits = 0;

  // The early return keeps a zero mask away from the shift below, which would be by 32 and
  // undefined. A mask of 0x07E0 gives shift 5 and bits 6.
  explicit Channel(std::uint32_t m) : mask(m) {
    if (m == 0) return;
    shift = std::countr_zero(m);
    bits = std::popcount(m >> shift);
  }
  unsigned char Of(std::uint32_t pixel) const {
    if (bits == 0) return 0;
    std::uint32_t v = (pixel & mask) >> shift;
    // Wider channels keep their top 8 bits: 1023 of a 10-bit channel becomes 255.
    if (bits >= 8) return static_cast<unsigned char>(v >> (bits - 8));
    // Narrow channels are scaled so that full stays full: in 5 bits, 31 becomes 255 and 16 becomes
    // 4080 / 31 = 131. A plain shift to the left would stop at 248.
    return static_cast<unsigned char>(v * 255 / ((1u << bits) - 1));
  }
};

}  // namespace

bool WithinPixelBound(std::int64_t width, std::int64_t height) {
  if (width < 1 || height < 1) return false;
  // Bounding each side first keeps the product below at 10^16 or less, well within 64 bits.
  if (width > kMaxPicturePixels || height > kMaxPicturePixels) return false;
  return width * height <= kMaxPicturePixels;
}

namespace {

// The pixel memory every share is taken from.
struct PixelMemory {
  std::mutex mutex;
  // The wait in Take passes a stop token, which only the _any kind of condition variable accepts.
  std::condition_variable_any freed;
  std::size_t used = 0;
};

PixelMemory& Memory() {
  static PixelMemory* memory = new PixelMemory;  // shares may go while the program ends
  return *memory;
}

}  // namespace

// The source is left at zero, so its destructor does not give the same bytes back a second time.
PixelShare::PixelShare(PixelShare&& other) noexcept : bytes_(std::exchange(other.bytes_, 0)) {}

PixelShare& PixelShare::operator=(PixelShare&& other) noexcept {
  if (this != &other) {
    Release();
    bytes_ = std::exchange(other.bytes_, 0);
  }
  return *this;
}

// What this share holds is given back before the wait; otherwise a thread asking for more could
// wait for memory that it holds itself.
void PixelShare::Take(std::size_t bytes) {
  Release();
  // A request above the whole budget could never fit. Capped, it waits until the counter is at
  // zero and then books everything.
  bytes = std::min(bytes, kPixelMemoryBytes);
  PixelMemory& memory = Memory();
  std::unique_lock lock(memory.mutex);
  // A stopped job goes on without waiting: it only winds down.
  memory.freed.wait(lock, CurrentJobStop(),
                    [&] { return memory.used + bytes <= kPixelMemoryBytes; });
  // This also runs when a stop ended the wait, so the counter can pass the budget for a while.
  // Release subtracts the same amount, which keeps the sum right.
  memory.used += bytes;
  bytes_ = bytes;
}

void PixelShare::Release() {
  if (bytes_ == 0) return;
  PixelMemory& memory = Memory();
  {
    std::lock_guard guard(memory.mutex);
    memory.used -= std::min(memory.used, bytes_);
  }
  bytes_ = 0;
  // Waiters ask for different amounts, so all are woken: a single one might still not fit while
  // another would.
  memory.freed.notify_all();
}

std::size_t PixelMemoryInUse() {
  PixelMemory& memory = Memory();
  std::lock_guard guard(memory.mutex);
  return memory.used;
}

// Pairs with g_try_malloc in Storage; the two must change together.
void PixelImage::Release::operator()(unsigned char* p) const { g_free(p); }

PixelImage::PixelImage() = default;
PixelImage::~PixelImage() = default;
PixelImage::PixelImage(PixelImage&&) noexcept = default;
PixelImage& PixelImage::operator=(PixelImage&&) noexcept = default;

// The pixels go before their share, so the counter does not offer memory that is still allocated.
void PixelImage::Clear() {
  Reset();
  pixels_.reset();
  capacity_ = 0;
  share_.Release();
}

// Forgets the picture but keeps buffer, capacity and share, which is what lets the next load reuse
// the memory.
void PixelImage::Reset() {
  width_ = height_ = 0;
  order_ = ChannelOrder::kBgr;
  header_.clear();
}

// Returns uninitialised room for at least this many bytes, or null. The share follows the
// capacity, not the current picture: after a 300 MB picture, a small one still holds 300 MB until
// Clear.
unsigned char* PixelImage::Storage(std::size_t bytes) {
  // The null test matters after a move, which takes the pixels but leaves the capacity number
  // behind.
  if (pixels_ == nullptr || capacity_ < bytes) {
    // The old buffer is freed before Take, so this image holds no pixels while it waits.
    pixels_.reset();
    capacity_ = 0;
    share_.Take(bytes);
    // The try form returns null when memory is short, where g_malloc would end the program.
    auto* fresh = static_cast<unsigned char*>(g_try_malloc(bytes));
    if (fresh == nullptr) {
      share_.Release();
      return nullptr;
    }
    pixels_.reset(fresh);
    capacity_ = bytes;
  }
  return pixels_.get();
}

bool PixelImage::Load(std::string_view path, ChannelOrder order) {
  Reset();
  std::int64_t size = FileSize(path);
  if (size <= 0 || size > kMaxPictureFileBytes) return false;
  std::string bytes;
  if (!ReadFileBytes(path, bytes)) return false;
  // Here the name decides: other content under a .bmp name fails. A BMP under another name is
  // still recognised by its signature in LoadBytes.
  if (EndsWithBmp(path)) return ReadBmp(bytes, order);
  return LoadBytes(bytes, order);
}

bool PixelImage::LoadBytes(std::string_view bytes, ChannelOrder order) {
  Reset();
  if (bmp::HasSignature(bytes)) return ReadBmp(bytes, order);
  return Decode(bytes, order);
}

namespace detail {

bool ParseBmp(std::string_view b, BmpInfo& info) {
  info = BmpInfo{};
  // 26 bytes are the 14-byte file header plus the shortest info header of 12, so the fixed reads
  // of the first branch stay inside the buffer.
  if (!bmp::HasSignature(b) || b.size() < 26) return false;
  info.infoSize = bmp::U32(b, bmp::kInfoSize);
  std::int64_t height = 0;
  std::uint32_t compression = 0;
  if (info.infoSize == 12) {  // the old OS/2 header: 16-bit sizes, 3-byte palette entries
    info.width = bmp::U16(b, 18);
    height = static_cast<std::int16_t>(bmp::U16(b, 20));
    info.bits = bmp::U16(b, 24);
    info.paletteEntry = 3;
  } else if (info.infoSize >= bmp::kInfoHeaderSize && info.infoSize <= kLargestInfoHeader &&
             b.size() >= bmp::kFileHeaderSize + info.infoSize) {
    info.width = bmp::I32(b, bmp::kWidth);
    height = bmp::I32(b, bmp::kHeight);
    info.bits = bmp::U16(b, bmp::kBits);
    compression = bmp::U32(b, bmp::kCompression);
    info.coloursUsed = bmp::U32(b, bmp::kColoursUsed);
  } else {
    return false;
  }
  info.topDown = height < 0;
  // The height is held in 64 bits, so even the lowest 32-bit value can be negated; the bound then
  // refuses it.
  info.rows = info.topDown ? -height : height;
  if (!WithinPixelBound(info.width, info.rows)) return false;
  const int bits = info.bits;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;

  constexpr std::uint32_t kRgb = 0, kBitFields = 3;
  if (bits == 16) {
    // The layouts of plain RGB pixels, 5-5-5 for 16 bits and 8-8-8 for 32. Bit-field files replace
    // them below.
    info.masks[0] = 0x7C00, info.masks[1] = 0x03E0, info.masks[2] = 0x001F;
  } else if (bits == 32) {
    info.masks[0] = 0xFF0000, info.masks[1] = 0xFF00, info.masks[2] = 0xFF;
  }
  if (compression == kBitFields && (bits == 16 || bits == 32)) {
    // The masks follow a 40-byte header and sit at the same place inside a longer one.
    if (b.size() < bmp::kHeaderSize + 12) return false;
    for (int i = 0; i < 3; ++i) info.masks[i] = bmp::U32(b, bmp::kHeaderSize + 4 * i);
  } else if (compression != kRgb) {
    return false;  // run-length pictures are not read
  }

  info.dataOffset = bmp::U32(b, bmp::kDataOffset);
  info.rowSize = bmp::RowSize(info.width, bits);
  // The last row may lack its padding. Two rows of 5 pixels at 24 bits need 16 + 15 = 31 bytes,
  // not 32.
  const std::int64_t lastRow = (info.width * bits + 7) / 8;
  return info.dataOffset + static_cast<std::uint64_t>(info.rowSize * (info.rows - 1) + lastRow) <=
         b.size();
}

}  // namespace detail

// ParseBmp has proved that every row lies within the bytes, so the pixel loops below do no bounds
// checks of their own.
bool PixelImage::ReadBmp(std::string_view b, ChannelOrder order) {
  Reset();
  detail::BmpInfo info;
  if (!detail::ParseBmp(b, info)) return false;
  const std::int64_t width = info.width, rows = info.rows, rowSize = info.rowSize;
  const int bits = info.bits;
  const bool topDown = info.topDown;

  // Zeroed because a pixel may index past the entries the file holds; such pixels come out black.
  unsigned char palette[256][3] = {};
  if (bits <= 8) {
    std::size_t entries = std::size_t{1} << bits;
    // A count of zero means the full palette for this depth.
    if (info.coloursUsed != 0 && info.coloursUsed < entries) entries = info.coloursUsed;
    const std::size_t at = bmp::kFileHeaderSize + info.infoSize;
    const std::size_t paletteEntry = info.paletteEntry;
    for (std::size_t i = 0; i < entries && at + (i + 1) * paletteEntry <= b.size(); ++i) {
      for (int c = 0; c < 3; ++c) {
        palette[i][c] = static_cast<unsigned char>(b[at + i * paletteEntry + c]);
      }
    }
  }

  const std::size_t bytes = static_cast<std::size_t>(width * rows * 3);
  unsigned char* out = Storage(bytes);
  if (out == nullptr) return false;

  const Channel red(info.masks[0]), green(info.masks[1]), blue(info.masks[2]);
  const auto* data = reinterpret_cast<const unsigned char*>(b.data()) + info.dataOffset;
  for (std::int64_t y = 0; y < rows; ++y) {
    // In a bottom-up file of 3 rows, output row 0 comes from stored row 2.
    const unsigned char* src = data + (topDown ? y : rows - 1 - y) * rowSize;
    unsigned char* dst = out + y * width * 3;
    switch (bits) {
      case 24:
        std::memcpy(dst, src, static_cast<std::size_t>(width * 3));
        break;
      case 32:
      case 16:
        for (std::int64_t x = 0; x < width; ++x, dst += 3) {
          const unsigned char* p = src + x * (bits / 8);
          std::uint32_t px = p[0] | p[1] << 8;
          if (bits == 32)
            px |= static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
          dst[0] = blue.Of(px);
          dst[1] = green.Of(px);
          dst[2] = red.Of(px);
        }
        break;
      default: {  // 1, 4 or 8 bits: palette indexes, the leftmost pixel in the high bits
        const int perByte = 8 / bits;
        const unsigned mask = (1u << bits) - 1;
        for (std::int64_t x = 0; x < width; ++x, dst += 3) {
          unsigned byte = src[x / perByte];
          // With 4 bits, pixel 0 shifts by 4 and pixel 1 by 0. With 1 bit, pixel 9 is in byte 1
          // and shifts by 6.
          unsigned index = (byte >> (8 - bits * (1 + x % perByte))) & mask;
          std::memcpy(dst, palette[index], 3);
        }
      }
    }
  }
  // All the cases above write blue first, so one pass at the end serves them all.
  if (order == ChannelOrder::kRgb) {
    for (std::size_t i = 0; i < bytes; i += 3) std::swap(out[i], out[i + 2]);
  }
  width_ = static_cast<int>(width);
  height_ = static_cast<int>(rows);
  order_ = order;
  header_.assign(b.substr(0, std::min<std::size_t>(b.size(), bmp::kHeaderSize)));
  return true;
}

bool PixelImage::Decode(std::string_view bytes, ChannelOrder order) {
  Reset();
  vips::VImage image;
  if (!detail::OpenWithVips(bytes, image)) return false;
  // Declared outside the try so that the handler can release it when a libvips call throws.
  VipsRegion* region = nullptr;
  try {
    image = detail::ToRgb8(image, false);
    // The line copies below rely on exactly 3 bytes per pixel; any other layout is refused here.
    if (VIPS_IMAGE_SIZEOF_PEL(image.get_image()) != 3) return false;
    const int width = image.width(), height = image.height();
    const std::size_t line = static_cast<std::size_t>(width) * 3;
    unsigned char* out = Storage(line * static_cast<std::size_t>(height));
    if (out == nullptr) return false;
    // Strips from the top, decoded on this thread into the image's own memory: no second
    // full-size buffer, no worker threads for a decoder that reads in order anyway.
    constexpr int kStripRows = 64;
    region = vips_region_new(image.get_image());
    for (int top = 0; top < height; top += kStripRows) {
      VipsRect strip{0, top, width, std::min(kStripRows, height - top)};
      // Opening read only the header, so damaged or cut-off pixel data first shows up here.
      if (vips_region_prepare(region, &strip) != 0) {
        g_object_unref(region);
        vips_error_clear();
        return false;
      }
      for (int y = top; y < top + strip.height; ++y) {
        std::memcpy(out + static_cast<std::size_t>(y) * line, VIPS_REGION_ADDR(region, 0, y), line);
      }
    }
    g_object_unref(region);
    region = nullptr;
    if (order == ChannelOrder::kBgr) {
      const std::size_t size = line * static_cast<std::size_t>(height);
      for (std::size_t i = 0; i < size; i += 3) std::swap(out[i], out[i + 2]);
    }
    width_ = width;
    height_ = height;
    order_ = order;
    return true;
  } catch (const vips::VError&) {
    if (region != nullptr) g_object_unref(region);
    vips_error_clear();
    Reset();
    return false;
  }
}

std::string PixelImage::Export() const {
  if (empty()) return {};
  const std::size_t row = static_cast<std::size_t>(bmp::RowSize(width_, 24));
  // Fits the header's 32-bit field thanks to the pixel bound: the worst case, 100 million rows of
  // one pixel, takes 4 bytes a row, 400 MB.
  const std::size_t dataSize = row * height_;
  // Always a true 24-bit header: the header of an 8-bit source would describe a palette
  // that is not written.
  std::string out =
      bmp::MakeHeader(width_, height_, 24, bmp::kHeaderSize, static_cast<std::uint32_t>(dataSize));
  bmp::Put32(out, bmp::kDataSize, static_cast<std::uint32_t>(dataSize));
  if (header_.size() >= bmp::kHeaderSize) out.replace(38, 8, header_, 38, 8);  // resolution
  // The zero fill also supplies the padding at the end of each row, which the loop does not write.
  out.resize(bmp::kHeaderSize + dataSize, '\0');
  const std::size_t line = static_cast<std::size_t>(width_) * 3;
  for (int y = 0; y < height_; ++y) {
    char* to = out.data() + bmp::kHeaderSize + (height_ - 1 - y) * row;
    const unsigned char* from = pixels_.get() + y * line;
    if (order_ == ChannelOrder::kBgr) {
      std::memcpy(to, from, line);
      continue;
    }
    for (std::size_t x = 0; x < line; x += 3) {
      to[x] = static_cast<char>(from[x + 2]);
      to[x + 1] = static_cast<char>(from[x + 1]);
      to[x + 2] = static_cast<char>(from[x]);
    }
  }
  return out;
}

namespace detail {

bool OpenWithVips(std::string_view bytes, vips::VImage& out) {
  if (bytes.empty() || !EnsureVipsStarted()) return false;
  try {
    out = vips::VImage::new_from_buffer(
        bytes.data(), bytes.size(), "",
        vips::VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL));
  } catch (const vips::VError&) {
    vips_error_clear();
    return false;
  }
  // The output image is already set when the bound refuses it, so callers must go by the result.
  return WithinPixelBound(out.width(), out.height());
}

vips::VImage ToRgb8(vips::VImage image, bool keepAlpha) {
  // Done before the cast because a bare cast would clip 16-bit values at 255 instead of scaling
  // them.
  if ((image.interpretation() != VIPS_INTERPRETATION_sRGB || image.format() != VIPS_FORMAT_UCHAR) &&
      vips_colourspace_issupported(image.get_image())) {
    image = image.colourspace(VIPS_INTERPRETATION_sRGB);
  }
  if (image.format() != VIPS_FORMAT_UCHAR) image = image.cast(VIPS_FORMAT_UCHAR);
  // Noted before flattening, which removes the alpha band.
  const bool alpha = image.has_alpha();
  if (alpha && !keepAlpha) {
    image = image.flatten(
        vips::VImage::option()->set("background", std::vector<double>{255, 255, 255}));
    if (image.format() != VIPS_FORMAT_UCHAR) image = image.cast(VIPS_FORMAT_UCHAR);
  }
  const int wanted = alpha && keepAlpha ? 4 : 3;
  if (image.bands() == 1) image = vips::VImage::bandjoin({image, image, image});
  // Grey with alpha becomes grey three times, then alpha, so that alpha is the fourth band.
  if (image.bands() == 2 && wanted == 4) {
    vips::VImage grey = image.extract_band(0);
    image = vips::VImage::bandjoin({grey, grey, grey, image.extract_band(1)});
  }
  if (image.bands() > wanted) {
    image = image.extract_band(0, vips::VImage::option()->set("n", wanted));
  }
  return image;
}

// Joins the bands in the order 2, 1, 0 without copying the rows first; the const_cast only suits
// the libvips signature.
vips::VImage RgbViewOfBgr(const unsigned char* bgr, int width, int height) {
  vips::VImage view = vips::VImage::new_from_memory(const_cast<unsigned char*>(bgr),
                                                    static_cast<std::size_t>(width) * height * 3,
                                                    width, height, 3, VIPS_FORMAT_UCHAR);
  return vips::VImage::bandjoin({view.extract_band(2), view.extract_band(1), view.extract_band(0)});
}

}  // namespace detail
}  // namespace cenlu

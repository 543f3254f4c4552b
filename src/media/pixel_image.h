#pragma once
// An uncompressed picture in memory, read from any picture file and written out as a 24-bit
// BMP. Mobile slices are cut from its BMP form.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace cenlu {

// Pictures above this many pixels are not decoded at all: a few hundred bytes can declare
// a picture that would need gigabytes.
inline constexpr std::int64_t kMaxPicturePixels = 100000000;

// True when width x height is between 1 and kMaxPicturePixels.
bool WithinPixelBound(std::int64_t width, std::int64_t height);

// The decoded pixels of every picture in memory at once, across all workers, stay under this:
// a picture that does not fit waits until others are freed (one larger than all of it waits
// until it is alone). With the largest allowed picture at 300 MB decoded, N workers never hold
// more than this in pixels, however many of them meet such pictures at once.
inline constexpr std::size_t kPixelMemoryBytes = std::size_t{1} << 30;

// A part of the shared pixel memory, given back when it goes.
class PixelShare {
 public:
  PixelShare() = default;
  ~PixelShare() { Release(); }
  PixelShare(PixelShare&& other) noexcept;
  PixelShare& operator=(PixelShare&& other) noexcept;
  PixelShare(const PixelShare&) = delete;
  PixelShare& operator=(const PixelShare&) = delete;
  // Waits until `bytes` (at most kPixelMemoryBytes) fit beside what every other share holds,
  // or until this thread's job is stopped; releases what this share held first.
  void Take(std::size_t bytes);
  void Release();
  std::size_t bytes() const { return bytes_; }

 private:
  std::size_t bytes_ = 0;
};
// Pixel memory held by every share at this moment (for tests and benchmarks).
std::size_t PixelMemoryInUse();

// Byte order of a pixel's three colours in memory.
enum class ChannelOrder { kBgr, kRgb };

class PixelImage {
 public:
  PixelImage();
  ~PixelImage();
  PixelImage(PixelImage&&) noexcept;
  PixelImage& operator=(PixelImage&&) noexcept;
  PixelImage(const PixelImage&) = delete;
  PixelImage& operator=(const PixelImage&) = delete;

  // Reads a picture file. A path ending in ".bmp" (any case) must hold a BMP; any other
  // file is decoded whatever its format. Decoding happens in memory, so loads on several
  // threads do not meet. False when the file is no readable picture or too large. kRgb keeps
  // the decoder's own order, which the encoders read without another pass.
  bool Load(std::string_view path, ChannelOrder order = ChannelOrder::kBgr);
  // The same for picture bytes already in memory.
  bool LoadBytes(std::string_view bytes, ChannelOrder order = ChannelOrder::kBgr);

  // The picture as a 24-bit bottom-up BMP; empty when nothing is loaded.
  std::string Export() const;

  int width() const { return width_; }
  int height() const { return height_; }
  bool empty() const { return width_ == 0; }
  // 3 bytes per pixel in the order loaded (BMP order: blue, green, red, unless kRgb), rows
  // from the top, no padding.
  const unsigned char* pixels() const { return empty() ? nullptr : pixels_.get(); }
  ChannelOrder order() const { return order_; }
  // Frees the pixels. A load into an image that still holds its pixels reuses their memory
  // when it is large enough: pictures loaded one after another into one image do not each
  // fault in fresh pages.
  void Clear();

 private:
  struct Release {
    void operator()(unsigned char* p) const;
  };
  void Reset();
  unsigned char* Storage(std::size_t bytes);
  bool ReadBmp(std::string_view bytes, ChannelOrder order);
  bool Decode(std::string_view bytes, ChannelOrder order);

  int width_ = 0;
  int height_ = 0;
  ChannelOrder order_ = ChannelOrder::kBgr;
  PixelShare share_;  // declared first: given back after the pixels are freed
  std::unique_ptr<unsigned char, Release> pixels_;
  std::size_t capacity_ = 0;
  std::string header_;  // the first 54 bytes of the BMP it was read from, when it was one
};

}  // namespace cenlu

#pragma once
// Decoding helpers shared by the picture operations of this folder (not for other folders).

#include <vips/vips8>

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace cenlu::detail {

// What the header of a BMP file says, once checked against the file's bytes.
struct BmpInfo {
  std::int64_t width = 0;
  std::int64_t rows = 0;
  bool topDown = false;
  int bits = 0;
  std::uint32_t infoSize = 0;
  std::uint32_t coloursUsed = 0;
  std::size_t paletteEntry = 4;
  std::uint32_t masks[3] = {0, 0, 0};  // red, green, blue of 16- and 32-bit pixels
  std::uint64_t dataOffset = 0;
  std::int64_t rowSize = 0;
};

// False unless the bytes are an uncompressed (or bit-field) BMP within the pixel bound
// whose rows are all present: a header may claim any size.
bool ParseBmp(std::string_view bytes, BmpInfo& info);

// Opens non-BMP picture bytes lazily with sequential access; only the header is read here.
// The bytes must outlive the image. False when no decoder takes them or the picture is above
// the pixel bound, so that nothing is ever decoded for it.
bool OpenWithVips(std::string_view bytes, vips::VImage& out);

// sRGB with 8 bits per band, 3 bands, or 4 when `keepAlpha` and the picture has alpha;
// otherwise alpha is flattened onto white.
vips::VImage ToRgb8(vips::VImage image, bool keepAlpha);

// A lazy 3-band RGB view of BGR rows (top-down, unpadded); the rows must outlive it.
vips::VImage RgbViewOfBgr(const unsigned char* bgr, int width, int height);

}  // namespace cenlu::detail

#pragma once
// Field access for the BMP file layout (little-endian, offsets from the start of the file).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace cenlu::bmp {

inline constexpr std::size_t kFileHeaderSize = 14;
inline constexpr std::size_t kInfoHeaderSize = 40;
inline constexpr std::size_t kHeaderSize = 54;     // file header + info header
inline constexpr std::size_t kPaletteSize = 1024;  // 256 entries of 4 bytes
inline constexpr std::size_t kPalettedDataOffset = 1078;

// Field offsets.
inline constexpr std::size_t kFileSize = 2;
inline constexpr std::size_t kDataOffset = 10;
inline constexpr std::size_t kInfoSize = 14;
inline constexpr std::size_t kWidth = 18;
inline constexpr std::size_t kHeight = 22;
inline constexpr std::size_t kPlanes = 26;
inline constexpr std::size_t kBits = 28;
inline constexpr std::size_t kCompression = 30;
inline constexpr std::size_t kDataSize = 34;
inline constexpr std::size_t kColoursUsed = 46;

inline std::uint16_t U16(std::string_view b, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) |
                                    static_cast<unsigned char>(b[at + 1]) << 8);
}
inline std::uint32_t U32(std::string_view b, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}
inline std::int32_t I32(std::string_view b, std::size_t at) {
  return static_cast<std::int32_t>(U32(b, at));
}

inline void Put16(std::string& b, std::size_t at, std::uint16_t v) {
  b[at] = static_cast<char>(v & 0xFF);
  b[at + 1] = static_cast<char>(v >> 8);
}
inline void Put32(std::string& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Bytes of one stored row: padded to a multiple of 4.
inline std::int64_t RowSize(std::int64_t width, int bitsPerPixel) {
  return ((width * bitsPerPixel + 31) >> 5) << 2;
}

inline bool HasSignature(std::string_view b) { return b.size() >= 2 && b[0] == 'B' && b[1] == 'M'; }

// A fresh 54-byte header of an uncompressed bottom-up picture; the caller adds the palette
// (8 bits) and the rows.
inline std::string MakeHeader(std::int32_t width, std::int32_t height, int bitsPerPixel,
                              std::uint32_t dataOffset, std::uint32_t dataSize) {
  std::string h(kHeaderSize, '\0');
  h[0] = 'B';
  h[1] = 'M';
  Put32(h, kFileSize, dataOffset + dataSize);
  Put32(h, kDataOffset, dataOffset);
  Put32(h, kInfoSize, kInfoHeaderSize);
  Put32(h, kWidth, static_cast<std::uint32_t>(width));
  Put32(h, kHeight, static_cast<std::uint32_t>(height));
  Put16(h, kPlanes, 1);
  Put16(h, kBits, static_cast<std::uint16_t>(bitsPerPixel));
  return h;
}

}  // namespace cenlu::bmp

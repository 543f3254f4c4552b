#pragma once
// Pictures for the local-image tests written byte by byte (BMP, GIF, PNG headers); encoded
// pictures come from support/pictures.h.

#include "media/vips_startup.h"
#include "support/pictures.h"

#include <vips/vips8>

#include <algorithm>
#include <cstdint>
#include <string>

// Own namespace: other test files of this folder have helpers of the same names.
namespace cenlu::test::pictures {

// The fills of the shared picture maker, under the names these tests use.
using test::Bgr;
using test::PatternAt;
using test::SmoothAt;

inline void Put16(std::string& b, std::size_t at, std::uint32_t v) {
  b[at] = static_cast<char>(v & 0xFF);
  b[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}
inline void Put32(std::string& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
inline std::int32_t Get32(const std::string& b, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(b[at + i]);
  return static_cast<std::int32_t>(v);
}

// A 24-bit BMP of the pattern; top-down when asked (negative height).
inline std::string MakeBmp24(int w, int h, bool topDown = false) {
  const int row = (w * 3 + 3) / 4 * 4;
  std::string b(54 + static_cast<std::size_t>(row) * h, '\0');
  b[0] = 'B', b[1] = 'M';
  Put32(b, 2, static_cast<std::uint32_t>(b.size()));
  Put32(b, 10, 54);
  Put32(b, 14, 40);
  Put32(b, 18, static_cast<std::uint32_t>(w));
  Put32(b, 22, static_cast<std::uint32_t>(topDown ? -h : h));
  Put16(b, 26, 1);
  Put16(b, 28, 24);
  Put32(b, 34, static_cast<std::uint32_t>(row * h));
  for (int y = 0; y < h; ++y) {
    const int stored = topDown ? y : h - 1 - y;
    for (int x = 0; x < w; ++x) {
      const Bgr p = PatternAt(x, y);
      char* px = b.data() + 54 + static_cast<std::size_t>(stored) * row + x * 3;
      px[0] = static_cast<char>(p.b), px[1] = static_cast<char>(p.g),
      px[2] = static_cast<char>(p.r);
    }
  }
  return b;
}

// An 8-bit BMP: palette entry i is (b=i, g=255-i, r=i/2); pixel (x, y) uses entry (x + 2y) % 256.
inline Bgr Palette8(int index) {
  return {static_cast<unsigned char>(index), static_cast<unsigned char>(255 - index),
          static_cast<unsigned char>(index / 2)};
}
inline int Index8(int x, int y) { return (x + 2 * y) % 256; }
inline std::string MakeBmp8(int w, int h) {
  const int row = (w + 3) / 4 * 4;
  std::string b(1078 + static_cast<std::size_t>(row) * h, '\0');
  b[0] = 'B', b[1] = 'M';
  Put32(b, 2, static_cast<std::uint32_t>(b.size()));
  Put32(b, 10, 1078);
  Put32(b, 14, 40);
  Put32(b, 18, static_cast<std::uint32_t>(w));
  Put32(b, 22, static_cast<std::uint32_t>(h));
  Put16(b, 26, 1);
  Put16(b, 28, 8);
  for (int i = 0; i < 256; ++i) {
    const Bgr c = Palette8(i);
    b[54 + 4 * i] = static_cast<char>(c.b);
    b[55 + 4 * i] = static_cast<char>(c.g);
    b[56 + 4 * i] = static_cast<char>(c.r);
  }
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      b[1078 + static_cast<std::size_t>(h - 1 - y) * row + x] = static_cast<char>(Index8(x, y));
    }
  }
  return b;
}

// An animated GIF of `frames` full frames of w x h in two colours, written by hand (an
// encoder would spend most of a minute quantising 1,000 frames). Each frame's LZW data
// restarts the code table every two pixels, so the code width never grows past 3 bits.
inline std::string MakeAnimatedGif(int w, int h, int frames) {
  std::string gif = "GIF89a";
  auto put16 = [&](int v) {
    gif += static_cast<char>(v & 0xFF);
    gif += static_cast<char>(v >> 8);
  };
  put16(w);
  put16(h);
  gif += std::string("\x80\x00\x00", 3);              // global table of 2 colours
  gif += std::string("\x00\x00\x00\xFF\xFF\xFF", 6);  // black, white
  gif += std::string("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19);  // loop forever
  for (int f = 0; f < frames; ++f) {
    gif += std::string("\x21\xF9\x04\x00\x01\x00\x00\x00", 8);  // 1/100 s per frame
    gif += '\x2C';
    put16(0), put16(0), put16(w), put16(h);
    gif += '\x00';
    gif += '\x02';  // minimum code size
    std::string data;
    std::uint32_t bits = 0;
    int count = 0;
    auto code = [&](unsigned c) {
      bits |= c << count;
      count += 3;
      while (count >= 8) {
        data += static_cast<char>(bits & 0xFF);
        bits >>= 8;
        count -= 8;
      }
    };
    const int pixels = w * h;
    for (int p = 0; p < pixels; p += 2) {
      code(4);  // clear
      code(static_cast<unsigned>((p + f) % 2));
      if (p + 1 < pixels) code(static_cast<unsigned>((p + 1 + f) % 2));
    }
    code(5);  // end of information
    if (count > 0) data += static_cast<char>(bits & 0xFF);
    for (std::size_t at = 0; at < data.size(); at += 255) {
      const std::size_t n = std::min<std::size_t>(255, data.size() - at);
      gif += static_cast<char>(n);
      gif += data.substr(at, n);
    }
    gif += '\x00';
  }
  gif += '\x3B';
  return gif;
}

inline std::uint32_t Crc32(const std::string& data) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char c : data) {
    crc ^= c;
    for (int k = 0; k < 8; ++k) crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
  }
  return ~crc;
}
inline std::string Big32(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
          static_cast<char>(v)};
}
inline std::string PngChunk(const std::string& type, const std::string& data) {
  return Big32(static_cast<std::uint32_t>(data.size())) + type + data + Big32(Crc32(type + data));
}

// A valid PNG start that declares width x height RGB pixels and holds a few rows of zeros
// in one stored deflate block: a few hundred bytes that promise gigabytes.
inline std::string MakePngBomb(std::uint32_t width, std::uint32_t height) {
  std::string ihdr = Big32(width) + Big32(height) + std::string("\x08\x02\x00\x00\x00", 5);
  std::string raw(200, '\0');
  std::string zlib("\x78\x01", 2);
  zlib += '\x00';  // stored block, not final
  zlib += static_cast<char>(raw.size() & 0xFF);
  zlib += static_cast<char>(raw.size() >> 8);
  zlib += static_cast<char>(~raw.size() & 0xFF);
  zlib += static_cast<char>((~raw.size() >> 8) & 0xFF);
  zlib += raw;
  return std::string("\x89PNG\r\n\x1A\n", 8) + PngChunk("IHDR", ihdr) + PngChunk("IDAT", zlib) +
         PngChunk("IEND", "");
}

}  // namespace cenlu::test::pictures

#pragma once
// JPEG encoding of 8-bit RGB rows on the calling thread. libvips' savers hand every picture to
// a pool of threads and back, which with one row per core costs more than the encoding of a
// mobile slice gains from it. For qualities from 90 up this writes the bytes libvips'
// jpegsave writes for such rows with Q, optimize_coding and strip (no JFIF or other markers,
// optimized Huffman tables, full-resolution chroma), so slices keep their bytes.

#include <string>

namespace cenlu {

// `rows` rows of `width` RGB pixels from `first` (3 bytes a pixel, no padding) at `quality`
// (1..100) into `jpeg`, whose memory is reused. False, with `jpeg` empty, when the encoder
// refuses the picture (no pixels, a side above 65,500) or memory runs out.
bool EncodeRgbJpeg(const unsigned char* first, int width, int rows, int quality,
                   std::string& jpeg);

}  // namespace cenlu

#pragma once
// Pictures the benchmarks serve: a colourful JPEG that differs per seed, so no two downloads
// of a run are the same bytes and the codecs do real work.

#include "media/vips_startup.h"

#include <vips/vips8>

#include <string>

namespace cenlu::bench {

inline std::string ColourfulJpeg(int seed, int width, int height) {
  EnsureVipsStarted();
  vips::VImage xy = vips::VImage::xyz(width, height);
  vips::VImage image = ((xy[0] + xy[1] + seed * 13) % 256)
                           .bandjoin((xy[0] * seed) % 256)
                           .bandjoin(xy[1] % 256)
                           .cast(VIPS_FORMAT_UCHAR);
  void* buffer = nullptr;
  size_t size = 0;
  image.write_to_buffer(".jpg", &buffer, &size);
  std::string bytes(static_cast<char*>(buffer), size);
  g_free(buffer);
  return bytes;
}

}  // namespace cenlu::bench

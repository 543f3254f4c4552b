#include "support/pictures.h"

#include "media/vips_startup.h"

#include <vips/vips8>

namespace cenlu::test {

std::string MakePicture(int width, int height, const std::string& suffix, int seed) {
  EnsureVipsStarted();
  vips::VImage image = vips::VImage::black(width, height, vips::VImage::option()->set("bands", 3));
  // A diagonal gradient keeps encoders from collapsing the picture to a few bytes.
  vips::VImage xy = vips::VImage::xyz(width, height);
  vips::VImage gradient = (xy[0] + xy[1] + seed * 37) % 256;
  image = (image + gradient).cast(VIPS_FORMAT_UCHAR);
  void* buffer = nullptr;
  size_t size = 0;
  image.write_to_buffer(suffix.c_str(), &buffer, &size);
  std::string bytes(static_cast<char*>(buffer), size);
  g_free(buffer);
  return bytes;
}

}  // namespace cenlu::test

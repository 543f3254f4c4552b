/*
 * Makes test pictures in memory and encodes them with libvips. MakePicture starts libvips, then
 * either lets libvips compute the gradient or has PictureRgb fill a raw RGB string and wraps that
 * as an image; both ways end in EncodePicture. PictureRgb and the two colour functions call
 * nothing in libvips, so a test can compute the colour it expects without decoding anything.
 */
#include "support/pictures.h"

#include "media/vips_startup.h"

#include <vips/vips8>

#include <cstddef>
#include <random>

namespace cenlu::test {
namespace {

template <typename ColourAt>
std::string RgbRows(int width, int height, ColourAt colourAt) {
  std::string rgb(static_cast<std::size_t>(width) * height * 3, '\0');
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const Bgr p = colourAt(x, y);
      // Rows follow each other without padding: with width 4, pixel (1, 2) starts at byte (2 * 4 +
      // 1) * 3 = 27.
      char* px = rgb.data() + (static_cast<std::size_t>(y) * width + x) * 3;
      px[0] = static_cast<char>(p.r);
      px[1] = static_cast<char>(p.g);
      px[2] = static_cast<char>(p.b);
    }
  }
  return rgb;
}

}  // namespace

std::string EncodePicture(const vips::VImage& image, const std::string& suffix) {
  void* buffer = nullptr;
  std::size_t size = 0;
  image.write_to_buffer(suffix.c_str(), &buffer, &size);
  // libvips hands over a buffer from the GLib allocator, so the bytes are copied first and the
  // buffer then goes back through g_free.
  std::string bytes(static_cast<char*>(buffer), size);
  g_free(buffer);
  return bytes;
}

Bgr PatternAt(int x, int y) {
  // The casts keep the low eight bits, so colours wrap: x = 100, y = 2 gives blue 106, green 102
  // and red 702 - 512 = 190.
  return {static_cast<unsigned char>(y * 3 + x), static_cast<unsigned char>(x ^ y),
          static_cast<unsigned char>(x * 7 + y)};
}

Bgr SmoothAt(int x, int y) {
  return {static_cast<unsigned char>(x / 3 + y / 5), static_cast<unsigned char>(y / 4),
          static_cast<unsigned char>(x / 2 + y / 7)};
}

std::string PictureRgb(int width, int height, PictureFill fill, int seed) {
  if (fill != PictureFill::kNoise)
    return RgbRows(width, height, fill == PictureFill::kSmooth ? SmoothAt : PatternAt);
  // The standard fixes the output of mt19937, so a seed gives the same bytes on every platform.
  std::mt19937 random(static_cast<unsigned>(seed));
  std::string rgb(static_cast<std::size_t>(width) * height * 3, '\0');
  for (char& c : rgb) c = static_cast<char>(random() & 0xFF);
  return rgb;
}

std::string MakePicture(int width, int height, const std::string& suffix, PictureFill fill,
                        int seed) {
  EnsureVipsStarted();
  if (fill == PictureFill::kGradient) {
    vips::VImage image =
        vips::VImage::black(width, height, vips::VImage::option()->set("bands", 3));
    // A diagonal gradient keeps encoders from collapsing the picture to a few bytes.
    vips::VImage xy = vips::VImage::xyz(width, height);
    // A seed step shifts the grey by 37: at x + y = 250 with seed 1 the value is 287 % 256 = 31.
    vips::VImage gradient = (xy[0] + xy[1] + seed * 37) % 256;
    return EncodePicture((image + gradient).cast(VIPS_FORMAT_UCHAR), suffix);
  }
  std::string rgb = PictureRgb(width, height, fill, seed);
  // new_from_memory does not copy: the image must be encoded while rgb lives.
  vips::VImage image =
      vips::VImage::new_from_memory(rgb.data(), rgb.size(), width, height, 3, VIPS_FORMAT_UCHAR);
  return EncodePicture(image, suffix);
}

}  // namespace cenlu::test

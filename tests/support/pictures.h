#pragma once
// Real pictures made by the tests with libvips: the one maker every test folder uses.

#include <string>

namespace vips {
class VImage;
}

namespace cenlu::test {

// What a made picture shows.
enum class PictureFill {
  // A diagonal grey gradient shifted by the seed, so pictures of equal size differ in bytes.
  kGradient,
  // PatternAt: differs from pixel to pixel, so crops and scales can be checked.
  kPattern,
  // SmoothAt: a gentle gradient, like a photograph; JPEG slices of it stay small.
  kSmooth,
  // Random colours from the seed: a JPEG of it barely compresses, so files are large.
  kNoise,
};

// Colour of a pixel, in the order a BMP stores it.
struct Bgr {
  unsigned char b, g, r;
  bool operator==(const Bgr&) const = default;
};
Bgr PatternAt(int x, int y);
Bgr SmoothAt(int x, int y);

// A picture of the given size encoded in the format of the vips suffix (".jpg", ".png", ".gif",
// ".tif", ".webp"), with save options in brackets where needed (".jpg[Q=90]").
std::string MakePicture(int width, int height, const std::string& suffix = ".jpg",
                        PictureFill fill = PictureFill::kGradient, int seed = 0);
// The raw RGB rows (top row first) of a fill other than kGradient, for tests that build
// their own libvips image from it.
std::string PictureRgb(int width, int height, PictureFill fill, int seed = 0);
// An image built by a test, encoded as MakePicture encodes.
std::string EncodePicture(const vips::VImage& image, const std::string& suffix);

}  // namespace cenlu::test

// Picture bytes from any server or package folder: header-only measuring of every accepted
// format, the BMP reader, and decoding, scaling, cutting and slicing of small pictures (the
// size caps keep one run short; the pixel bound itself is measured, never decoded).
#include "fuzz_support.h"
#include "media/local_images.h"
#include "media/picture_decode.h"
#include "media/pixel_image.h"
#include "media/vips_startup.h"

#include <cstdio>
#include <filesystem>
#include <vector>

using namespace cenlu;

namespace {
constexpr std::int64_t kFuzzMaxPixels = 640 * 1200;

bool WriteFile(const std::string& path, std::string_view bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::UseScratchWorkFolder();
  EnsureVipsStarted();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // Scale and cut parameters come from the bytes without taking any, so seed pictures stay
  // pictures.
  const int knobs = static_cast<int>((size ^ data[size / 2]) & 0xFF);
  std::string_view bytes = fuzz::AsText(data, size);

  int width = 0, height = 0;
  bool known = PictureSize(bytes, width, height);
  if (known != (width > 0 && height > 0)) std::abort();
  if (PictureWidth(bytes) != width || PictureHeight(bytes) != height) std::abort();
  detail::BmpInfo info;
  detail::ParseBmp(bytes, info);
  if (!known || std::int64_t(width) * height > kFuzzMaxPixels) return 0;

  PixelImage image;
  if (image.LoadBytes(bytes)) {
    std::string bmp = image.Export();
    double factor = 0.05 + (knobs & 15) / 10.0;
    std::string scaled = ScaleBmp(bmp, factor, (knobs & 1) ? factor : -factor);
    CropBmp(bmp, knobs & 7, knobs >> 5, width / 2 + 1, height / 2 + 1);
    CropBmp(scaled, 0, 0, 1, 1);
  }
  // Cutting into mobile slices goes through files, like a run.
  if (width >= kMobileMinWidth) {
    const std::string& folder = fuzz::ScratchFolder();
    std::string path = folder + "/picture";
    if (WriteFile(path, bytes)) {
      int budget = knobs;
      std::vector<std::string> slices;
      SliceForMobile(path, folder + "/", budget, slices);
      SizeTag(path);
      for (const std::string& s : slices) std::remove(s.c_str());
    }
  }
  if (knobs & 64) {
    std::string converted;
    ConvertPicture(bytes, 1 + knobs % 5, "", converted);
  }
  return 0;
}

// Measuring a large JPEG from its header, and cutting a long description picture into
// mobile slices (time and peak memory).

#include "media/local_images.h"
#include "media/vips_startup.h"
#include "platform/files.h"

#include <benchmark/benchmark.h>
#include <vips/vips8>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// A gradient like a product photograph, encoded by libvips; `flat` makes it a near-plain
// background whose slices are small, so that no row budget stops the cutting.
std::string MakeJpeg(int w, int h, bool flat = false) {
  cenlu::EnsureVipsStarted();
  std::string rgb(static_cast<std::size_t>(w) * h * 3, '\0');
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      char* p = rgb.data() + (static_cast<std::size_t>(y) * w + x) * 3;
      if (flat) {
        p[0] = p[1] = p[2] = static_cast<char>(200 + y / 1000);
        continue;
      }
      p[0] = static_cast<char>(x / 2 + y / 7);
      p[1] = static_cast<char>(y / 4);
      p[2] = static_cast<char>(x / 3 + y / 5);
    }
  }
  vips::VImage image =
      vips::VImage::new_from_memory(rgb.data(), rgb.size(), w, h, 3, VIPS_FORMAT_UCHAR);
  void* buf = nullptr;
  std::size_t size = 0;
  image.write_to_buffer(".jpg[Q=90]", &buf, &size);
  std::string out(static_cast<const char*>(buf), size);
  g_free(buf);
  return out;
}

// "VmHWM" / "VmRSS" of this process in KB.
long StatusKb(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) == 0) return std::stol(line.substr(line.find(':') + 1));
  }
  return -1;
}

void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

void BM_PictureSizeOfJpeg4000(benchmark::State& state) {
  static const std::string jpeg = MakeJpeg(4000, 4000);
  for (auto _ : state) {
    benchmark::DoNotOptimize(cenlu::PictureWidth(jpeg));
    benchmark::DoNotOptimize(cenlu::PictureHeight(jpeg));
  }
  state.counters["jpeg_KB"] = static_cast<double>(jpeg.size()) / 1024;
}
BENCHMARK(BM_PictureSizeOfJpeg4000)->Unit(benchmark::kMicrosecond);

// The decoder's header path, for formats measured without an own header parser.
void BM_PictureSizeOfTiff4000(benchmark::State& state) {
  static const std::string tiff = [] {
    std::string jpeg = MakeJpeg(4000, 4000), out;
    cenlu::ConvertPicture(jpeg, cenlu::kFormatTiff, "", out);
    return out;
  }();
  for (auto _ : state) {
    benchmark::DoNotOptimize(cenlu::PictureWidth(tiff));
    benchmark::DoNotOptimize(cenlu::PictureHeight(tiff));
  }
}
BENCHMARK(BM_PictureSizeOfTiff4000)->Unit(benchmark::kMicrosecond);

void BM_SliceForMobile750x10000(benchmark::State& state) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / "cenlu-bench-slices";
  fs::remove_all(dir);
  fs::create_directories(dir / "wap");
  const std::string picture = (dir / "long.jpg").string();
  if (!cenlu::WriteFileBytes(picture, MakeJpeg(750, 10000, state.range(0) == 1)))
    throw std::runtime_error("cannot write " + picture);

  long peakGrowthKb = 0;
  std::size_t slices = 0;
  int budget = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (const auto& entry : fs::directory_iterator(dir / "wap")) fs::remove(entry.path());
    ResetPeak();
    const long baseline = StatusKb("VmRSS:");
    state.ResumeTiming();

    budget = 0;
    std::vector<std::string> list;
    cenlu::SliceForMobile(picture, (dir / "wap").string(), budget, list);

    state.PauseTiming();
    peakGrowthKb = std::max(peakGrowthKb, StatusKb("VmHWM:") - baseline);
    slices = list.size();
    state.ResumeTiming();
  }
  const double pictureKb = 750.0 * 10000 * 3 / 1024;  // one decoded copy
  state.counters["slices"] = static_cast<double>(slices);
  state.counters["budget_KB"] = budget;
  state.counters["peak_growth_MB"] = peakGrowthKb / 1024.0;
  state.counters["decoded_copies"] = peakGrowthKb / pictureKb;
  fs::remove_all(dir);
}
// 0: photograph-like, the row budget stops it after a few slices; 1: plain, all 9 slices.
BENCHMARK(BM_SliceForMobile750x10000)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();

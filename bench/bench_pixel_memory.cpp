// Peak memory of 8 workers that each decode the largest picture the program accepts (100
// million pixels, 300 MB decoded) at the same moment, as 8 rows of a run would for their
// mobile slices. The decoded pixels of all workers share one bound (kPixelMemoryBytes); the
// peak resident size is printed beside it.
//   build/bench/bench_pixel_memory [workers]

#include "media/local_images.h"
#include "media/pixel_image.h"
#include "media/vips_startup.h"
#include "platform/files.h"

#include <vips/vips8>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

long PeakKb() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  const int workers = argc > 1 ? std::atoi(argv[1]) : 8;
  if (!cenlu::EnsureVipsStarted()) return 1;
  char folder[] = "/tmp/cenlu-pixels-XXXXXX";
  if (!mkdtemp(folder)) return 1;
  const std::string picture = std::string(folder) + "/largest.jpg";
  // 10000 x 10000: exactly the largest allowed; a gradient so the decoder has real work.
  vips::VImage x = vips::VImage::xyz(10000, 10000);
  vips::VImage rgb =
      (x[0] * 255 / 10000).bandjoin(x[1] * 255 / 10000).bandjoin(128).cast(VIPS_FORMAT_UCHAR);
  rgb.jpegsave(picture.c_str());
  const long baseKb = PeakKb();

  const auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> threads;
  std::vector<int> sliced(std::size_t(workers), 0);
  for (int w = 0; w < workers; ++w) {
    threads.emplace_back([&, w] {
      const std::string wap = std::string(folder) + "/wap" + std::to_string(w) + "/";
      if (cenlu::CreateFolderPath(wap) < 0) return;
      int budgetKb = 0;
      std::vector<std::string> slices;
      cenlu::SliceForMobile(picture, wap, budgetKb, slices);
      sliced[std::size_t(w)] = int(slices.size());
    });
  }
  for (auto& t : threads) t.join();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const long peakKb = PeakKb();
  std::printf("workers %d, largest picture 10000x10000 (300 MB decoded) each\n", workers);
  std::printf("pixel bound %zu MB; peak resident %ld MB (%ld MB before the workers started)\n",
              cenlu::kPixelMemoryBytes >> 20, peakKb / 1024, baseKb / 1024);
  std::printf("slices per worker %d, wall %.1f s\n", sliced[0], seconds);
  std::string command = std::string("rm -rf ") + folder;
  return std::system(command.c_str()) == 0 ? 0 : 1;
}

// Mobile generation of first-step rows (20 rows x 5 description pictures of 750 x 1500, read
// from local files), in megapixels decoded, scaled, cut and encoded per second per core, beside
// libjpeg-turbo's djpeg and cjpeg decoding and encoding the same pictures in the same run. Also the
// ratio of wall time with two rows sliced at once (two threads) to wall time with one.
//
// CENLU_BENCH_KEEP=DIR keeps the slices of the last run under DIR (row folders "r<n>"), so that
// the bytes of two builds can be compared file by file.

#include "media/mobile_description.h"
#include "media/vips_startup.h"
#include "platform/files.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vips/vips8>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kRows = 20, kPicturesPerRow = 5, kWidth = 750, kHeight = 1500;
constexpr double kMegapixelsPerRun = double(kRows) * kPicturesPerRow * kWidth * kHeight / 1e6;

// Product-photograph-like content: gradients with some texture, distinct per picture.
vips::VImage PictureImage(int seed) {
  vips::VImage xy = vips::VImage::xyz(kWidth, kHeight);
  vips::VImage x = xy[0], y = xy[1];
  return ((x / 3 + y / 5 + seed * 29) % 256)
      .bandjoin((y / 4 + (x * seed) % 17) % 256)
      .bandjoin((x / 2 + y / 7 + ((x ^ y) & 7)) % 256)
      .cast(VIPS_FORMAT_UCHAR);
}

struct Inputs {
  Inputs() {
    cenlu::EnsureVipsStarted();
    dir = fs::temp_directory_path() / ("cenlu-bench-mobile-" + std::to_string(getpid()));
    fs::create_directories(dir);
    for (int i = 0; i < kPicturesPerRow; ++i) {
      vips::VImage image = PictureImage(i + 1);
      const std::string jpeg = (dir / (std::to_string(i + 1) + ".jpg")).string();
      const std::string ppm = (dir / (std::to_string(i + 1) + ".ppm")).string();
      image.write_to_file(jpeg.c_str(), vips::VImage::option()->set("Q", 90));
      image.write_to_file(ppm.c_str());
      jpegs.push_back(jpeg);
      ppms.push_back(ppm);
    }
  }
  ~Inputs() { fs::remove_all(dir); }
  fs::path dir;
  std::vector<std::string> jpegs, ppms;
};

Inputs& TheInputs() {
  static Inputs inputs;
  return inputs;
}

double CpuSeconds(int who) {
  rusage usage{};
  getrusage(who, &usage);
  return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
         usage.ru_stime.tv_usec / 1e6;
}

// Rows first..last (exclusive) of one run, each into its own wap folder.
void SliceRows(const fs::path& out, int first, int last) {
  const Inputs& inputs = TheInputs();
  for (int row = first; row < last; ++row) {
    const fs::path wap = out / ("r" + std::to_string(row + 1));
    fs::create_directories(wap);
    benchmark::DoNotOptimize(
        cenlu::GenerateMobilePictures("", inputs.jpegs, wap.string(), row + 1, kRows, nullptr));
  }
}

fs::path FreshOutput(const char* name) {
  const fs::path out = TheInputs().dir / name;
  fs::remove_all(out);
  fs::create_directories(out);
  return out;
}

void KeepIfAsked(const fs::path& out) {
  const char* keep = std::getenv("CENLU_BENCH_KEEP");
  if (keep == nullptr || *keep == '\0') return;
  fs::remove_all(keep);
  fs::create_directories(fs::path(keep).parent_path());
  fs::rename(out, keep);
}

// Every picture of every row through decode, scale, cut and encode, on one thread.
void BM_MobileGeneration(benchmark::State& state) {
  TheInputs();
  double cpu = 0;
  fs::path out;
  for (auto _ : state) {
    state.PauseTiming();
    out = FreshOutput("one");
    const double before = CpuSeconds(RUSAGE_SELF);
    state.ResumeTiming();
    SliceRows(out, 0, kRows);
    state.PauseTiming();
    cpu += CpuSeconds(RUSAGE_SELF) - before;
    state.ResumeTiming();
  }
  // The row budget stops a row before its last pictures: only the pictures that were decoded
  // count. Each 750 x 1500 picture gives two slice files (960 and 280 rows at 620 wide), and
  // the file that passes the budget stays on disk.
  long decoded = 0;
  for (const auto& row : fs::directory_iterator(out)) {
    long files = 0;
    for ([[maybe_unused]] const auto& f : fs::directory_iterator(row.path())) ++files;
    decoded += (files + 1) / 2;
  }
  KeepIfAsked(out);
  const double megapixels = double(decoded) * kWidth * kHeight / 1e6;
  state.counters["pictures_decoded_per_run"] = double(decoded);
  state.counters["MP_per_s_per_core"] = megapixels * double(state.iterations()) / cpu;
}
BENCHMARK(BM_MobileGeneration)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The same rows split between two threads: wall time against one thread, and the CPU time
// per megapixel, which should not grow.
void BM_MobileGenerationTwoThreads(benchmark::State& state) {
  TheInputs();
  double oneWall = 0, twoWall = 0;
  for (auto _ : state) {
    fs::path out = FreshOutput("two");
    auto start = std::chrono::steady_clock::now();
    SliceRows(out, 0, kRows);
    oneWall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    out = FreshOutput("two");
    start = std::chrono::steady_clock::now();
    std::thread other([&] { SliceRows(out, kRows / 2, kRows); });
    SliceRows(out, 0, kRows / 2);
    other.join();
    twoWall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  state.counters["wall_1_s"] = oneWall / double(state.iterations());
  state.counters["wall_2_s"] = twoWall / double(state.iterations());
  state.counters["ratio_2_to_1"] = twoWall / oneWall;
}
BENCHMARK(BM_MobileGenerationTwoThreads)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

// Runs `command` once per row of pictures; the CPU time of the children per megapixel.
double ToolMegapixelsPerSecond(const std::function<std::string(const Inputs&, int)>& command) {
  const Inputs& inputs = TheInputs();
  const double before = CpuSeconds(RUSAGE_CHILDREN);
  for (int row = 0; row < kRows; ++row) {
    for (int i = 0; i < kPicturesPerRow; ++i) {
      if (std::system(command(inputs, i).c_str()) != 0) return 0;
    }
  }
  return kMegapixelsPerRun / (CpuSeconds(RUSAGE_CHILDREN) - before);
}

void BM_Djpeg(benchmark::State& state) {
  double rate = 0;
  for (auto _ : state) {
    rate = ToolMegapixelsPerSecond(
        [](const Inputs& in, int i) { return "djpeg -outfile /dev/null '" + in.jpegs[i] + "'"; });
  }
  if (rate == 0) state.SkipWithError("djpeg is not installed (libjpeg-turbo-progs)");
  state.counters["MP_per_s_per_core"] = rate;
}
BENCHMARK(BM_Djpeg)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// What two cores give for plain codec work on this machine: two djpeg loops over the pictures
// side by side, against the same two loops one after the other. The two-worker ratios of
// mobile generation and of step 1 cannot go below it.
void BM_DjpegTwoProcesses(benchmark::State& state) {
  const Inputs& inputs = TheInputs();
  std::string files;
  for (int i = 0; i < kPicturesPerRow; ++i) files += " '" + inputs.jpegs[i] + "'";
  const std::string loop = "(for r in $(seq " + std::to_string(kRows) + "); do for f in" + files +
                           "; do djpeg -outfile /dev/null \"$f\" || exit 1; done; done)";
  auto wallOf = [](const std::string& command) {
    const auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) return -1.0;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  double one = 0, two = 0;
  for (auto _ : state) {
    one = wallOf(loop + " && " + loop);
    two = wallOf(loop + " & " + loop + " && wait $!");
  }
  if (one <= 0 || two <= 0) state.SkipWithError("djpeg is not installed (libjpeg-turbo-progs)");
  state.counters["ratio_2_to_1"] = two / one;
}
BENCHMARK(BM_DjpegTwoProcesses)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// At the quality and with the optimised tables the slices are written with.
void BM_Cjpeg(benchmark::State& state) {
  double rate = 0;
  for (auto _ : state) {
    rate = ToolMegapixelsPerSecond([](const Inputs& in, int i) {
      return "cjpeg -quality 100 -optimize -outfile /dev/null '" + in.ppms[i] + "'";
    });
  }
  if (rate == 0) state.SkipWithError("cjpeg is not installed (libjpeg-turbo-progs)");
  state.counters["MP_per_s_per_core"] = rate;
}
BENCHMARK(BM_Cjpeg)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();

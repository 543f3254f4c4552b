// A first-step run of a generated 200-row package with 10 description pictures per row,
// served over loopback: rows per second, and how much of the time is spent outside the
// network (decode, slice, encode, text). The picture-only download loop is measured apart.

#include "bench_support.h"
#include "core/field_rules.h"
#include "core/package_format.h"
#include "core/package_processor.h"
#include "media/vips_startup.h"
#include "net/download.h"
#include "platform/config.h"
#include "support/recording_reporter.h"

#include <benchmark/benchmark.h>
#include <httplib.h>
#include <unistd.h>
#include <vips/vips8>

#include <chrono>
#include <filesystem>
#include <thread>

namespace {

constexpr int kRows = 200, kPicturesPerRow = 10;

std::string Picture(int seed) { return cenlu::bench::ColourfulJpeg(seed, 750, 1000); }

// Every host is this server, which answers at once.
void StartServer() {
  static std::vector<std::string> pictures = [] {
    std::vector<std::string> made;
    for (int i = 0; i < kPicturesPerRow; ++i) made.push_back(Picture(i + 1));
    return made;
  }();
  static cenlu::bench::LoopbackServer server(
      0, [](const httplib::Request& r, httplib::Response& w) {
        w.set_content(pictures[std::hash<std::string>()(r.path) % pictures.size()], "image/jpeg");
      });
  cenlu::Config config;
  config.Set("network", "connect_to", server.ConnectTo());
  cenlu::Config::SetCurrent(config);
}

std::string Url(int row, int k) {
  return "https://img.alicdn.com/p/" + std::to_string(row) + "/" + std::to_string(k) + ".jpg";
}

void BM_FirstStepRun(benchmark::State& state) {
  StartServer();
  auto dir = std::filesystem::temp_directory_path() / ("cenlu-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::string input = (dir / "in.csv").string();
  cenlu::bench::WritePicturePackage(
      input, kRows, kPicturesPerRow, Url, [](int, cenlu::RowValues& v) {
        v[cenlu::ColumnIndex("num_id")] = "0";
        v[cenlu::ColumnIndex("picture")] = "a:1:0:|;b:1:1:|;c:1:2:|;d:1:3:|;";
      });
  int run = 0;
  double networkSeconds = 0;
  for (auto _ : state) {
    cenlu::ProcessOptions options;
    options.outputFolder = dir.string();
    options.packageName = "out" + std::to_string(run++);
    cenlu::RecordingReporter reporter;
    cenlu::bench::RequireFinished(cenlu::PackageProcessor(input, options, reporter).Run());

    state.PauseTiming();
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kRows; ++i)
      for (int k = 0; k < kPicturesPerRow; ++k)  // the stages fetch "https" as "http"
        benchmark::DoNotOptimize(cenlu::DownloadPicture("http" + Url(i, k).substr(5)));
    networkSeconds +=
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.ResumeTiming();
  }
  state.counters["rows_per_s"] =
      benchmark::Counter(double(kRows) * double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["network_s_per_run"] = networkSeconds / double(state.iterations());
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_FirstStepRun)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

// A first-step run of 40 rows with 5 description pictures of 400 x 400 each, every picture
// answered by a server on 127.0.0.1 after a 50 ms delay. Fetched one at a time the network
// alone takes 40 x 5 x 50 ms = 10 s (the floor); the counter `of_floor` is the run's wall time
// divided by that floor. The argument is [network] max_connections (max_per_host 6, or 1 when
// only one connection is allowed): 1 is the one-at-a-time run, 8 the default.

#include "bench_support.h"
#include "core/field_rules.h"
#include "core/package_format.h"
#include "core/package_processor.h"
#include "media/vips_startup.h"
#include "platform/config.h"
#include "platform/job_reporter.h"
#include "support/recording_reporter.h"

#include <benchmark/benchmark.h>
#include <httplib.h>
#include <unistd.h>
#include <vips/vips8>

#include <chrono>
#include <filesystem>
#include <thread>

namespace {

constexpr int kRows = 40, kPicturesPerRow = 5, kDelayMs = 50;
constexpr double kFloorSeconds = kRows * kPicturesPerRow * kDelayMs / 1000.0;

std::string Picture(int seed) { return cenlu::bench::ColourfulJpeg(seed, 400, 400); }

// Every host is this server; every picture waits kDelayMs first.
cenlu::bench::LoopbackServer& Server() {
  static std::vector<std::string> pictures = [] {
    std::vector<std::string> made;
    for (int i = 0; i < kPicturesPerRow; ++i) made.push_back(Picture(i + 1));
    return made;
  }();
  static cenlu::bench::LoopbackServer server(
      kDelayMs, [](const httplib::Request& r, httplib::Response& w) {
        w.set_content(pictures[std::hash<std::string>()(r.path) % pictures.size()], "image/jpeg");
      });
  return server;
}

std::string Url(int row, int k) {
  return "https://img.alicdn.com/p/" + std::to_string(row) + "/" + std::to_string(k) + ".jpg";
}

void BM_FirstStepDelayedPictures(benchmark::State& state) {
  const int connections = int(state.range(0));
  cenlu::Config config;
  config.Set("network", "connect_to", Server().ConnectTo());
  config.Set("network", "max_connections", std::to_string(connections));
  config.Set("network", "max_per_host", connections == 1 ? "1" : "6");
  cenlu::Config::SetCurrent(config);

  auto dir = std::filesystem::temp_directory_path() /
             ("cenlu-bench-downloads-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::string input = (dir / "in.csv").string();
  cenlu::bench::WritePicturePackage(
      input, kRows, kPicturesPerRow, Url,
      [](int, cenlu::RowValues& v) { v[cenlu::ColumnIndex("num_id")] = "0"; });
  int run = 0;
  double wall = 0;
  for (auto _ : state) {
    cenlu::ProcessOptions options;
    options.outputFolder = dir.string();
    options.packageName = "out" + std::to_string(run++);
    cenlu::RecordingReporter reporter;
    auto start = std::chrono::steady_clock::now();
    cenlu::bench::RequireFinished(cenlu::PackageProcessor(input, options, reporter).Run());
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  state.counters["of_floor"] = wall / double(state.iterations()) / kFloorSeconds;
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_FirstStepDelayedPictures)
    ->Arg(1)
    ->Arg(8)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

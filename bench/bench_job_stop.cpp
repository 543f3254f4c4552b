// How fast a stop reaches a whole first-step run: 8 rows are worked on at once, each waiting on
// a description picture from one host that accepts and never answers (silent) or that answers
// with a body sent one byte every 100 ms (trickling). Once the host holds all 8 requests the
// stop is requested; the figure is the time from that request to the run's return (the last
// worker gone, the package named under its final name and readable). Bound: 1 s.

#include "bench_support.h"
#include "core/job_frame.h"
#include "core/package_format.h"
#include "core/package_processor.h"
#include "platform/config.h"
#include "support/counting_hosts.h"
#include "support/recording_reporter.h"
#include "support/test_support.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <stop_token>
#include <thread>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using cenlu::test::CountingHosts;

constexpr int kWorkers = 8, kRows = 16;

void StopLatency(benchmark::State& state) {
  const bool trickle = state.range(0) == 1;
  CountingHosts hosts(1);
  if (trickle)
    hosts.Trickle(0);
  else
    hosts.Hang(0);
  cenlu::Config config;
  config.Set("network", "connect_to", hosts.ConnectTo());
  config.Set("network", "max_connections", std::to_string(kWorkers));
  config.Set("network", "max_per_host", std::to_string(kWorkers));
  cenlu::Config::SetCurrent(config);

  const fs::path dir = fs::temp_directory_path() / ("cenlu-bench-stop-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string input = (dir / "in.csv").string();
  cenlu::bench::WritePicturePackage(input, kRows, 1, [](int row, int) {
    return CountingHosts::Url(0, "/p/" + std::to_string(row) + ".jpg");
  });

  std::vector<double> latencies;
  int run = 0;
  for (auto _ : state) {
    const int before = hosts.Requests(0);
    cenlu::ProcessOptions options;
    options.outputFolder = dir.string();
    options.packageName = "out" + std::to_string(run++);
    std::stop_source stop;
    cenlu::RecordingReporter reporter;
    cenlu::ProcessResult result;
    Clock::time_point ended;
    std::thread job([&] {
      result = cenlu::PackageProcessor(input, options, reporter,
                                       cenlu::RunSettings{kWorkers, stop.get_token()})
                   .Run();
      ended = Clock::now();
    });
    if (!cenlu::test::WaitFor([&] { return hosts.Requests(0) - before >= kWorkers; }, 30000)) {
      stop.request_stop();
      job.join();
      state.SkipWithError("the host never held 8 requests");
      break;
    }
    const Clock::time_point asked = Clock::now();
    stop.request_stop();
    job.join();
    const double seconds = std::chrono::duration<double>(ended - asked).count();
    state.SetIterationTime(seconds);
    latencies.push_back(seconds);
    if (result.outcome != cenlu::JobOutcome::kStopped || !fs::exists(result.csvPath)) {
      state.SkipWithError("the run did not end as stopped with its package named");
      break;
    }
  }
  fs::remove_all(dir);
  if (latencies.empty()) return;
  std::sort(latencies.begin(), latencies.end());
  state.counters["median_s"] = latencies[latencies.size() / 2];
  state.counters["max_s"] = latencies.back();
  state.counters["bound_s"] = 1.0;
}
BENCHMARK(StopLatency)
    ->ArgName("trickle")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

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

struct Server {
  Server() {
    for (int i = 0; i < kPicturesPerRow; ++i) pictures.push_back(Picture(i + 1));
    server.Get(R"(/p/(\d+)/(\d+)\.jpg)", [this](const httplib::Request& r, httplib::Response& w) {
      w.set_content(pictures[std::stoi(r.matches[2]) % pictures.size()], "image/jpeg");
    });
    port = server.bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    cenlu::Config config;
    config.Set("network", "connect_to", "::127.0.0.1:" + std::to_string(port));
    cenlu::Config::SetCurrent(config);
  }
  ~Server() {
    server.stop();
    thread.join();
  }
  std::vector<std::string> pictures;
  httplib::Server server;
  std::thread thread;
  int port = 0;
};

std::string Url(int row, int k) {
  return "https://img.alicdn.com/p/" + std::to_string(row) + "/" + std::to_string(k) + ".jpg";
}

void BM_FirstStepRun(benchmark::State& state) {
  static Server server;
  auto dir = std::filesystem::temp_directory_path() / ("cenlu-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::string input = (dir / "in.csv").string();
  {
    cenlu::PackageWriter writer;
    writer.Open(input);
    writer.WriteHeader();
    for (int i = 0; i < kRows; ++i) {
      cenlu::RowValues v;
      v[0] = "情趣内衣 " + std::to_string(i);
      std::string description = "<p>说明</p>";
      for (int k = 0; k < kPicturesPerRow; ++k)
        description += "<p><img src=\"\"" + Url(i, k) + "\"\"></p>";
      v[20] = description;
      v[36] = "0";
      v[28] = "a:1:0:|;b:1:1:|;c:1:2:|;d:1:3:|;";
      writer.AppendRow(cenlu::BuildRow(v), "\r\n");
    }
  }
  int run = 0;
  double networkSeconds = 0;
  for (auto _ : state) {
    cenlu::ProcessOptions options;
    options.outputFolder = dir.string();
    options.packageName = "out" + std::to_string(run++);
    cenlu::RecordingReporter reporter;
    cenlu::PackageProcessor(input, options, reporter).Run();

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

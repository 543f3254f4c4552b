// Whole runs with several workers against servers that answer after a fixed delay:
// - step 1 of 40 rows x 5 pictures (400 x 400) at 50 ms per answer, against the sequential
//   network floor (rows x pictures x delay);
// - step 1 with mobile generation (750 x 1500), at 50 ms against no delay, 2 workers against 1;
// - copy of 50 items at 50 ms per answer, several items at once against one at a time;
// - peak memory of a 70 MB text-only package run, against the package's size.

#include "bench_support.h"
#include "copy/item_copier.h"
#include "core/field_rules.h"
#include "core/job_frame.h"
#include "core/package_format.h"
#include "core/package_processor.h"
#include "media/vips_startup.h"
#include "platform/config.h"
#include "platform/files.h"
#include "platform/job_reporter.h"
#include "support/recording_reporter.h"
#include "text/encoding.h"
#include "text/text_patterns.h"

#include <benchmark/benchmark.h>
#include <httplib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vips/vips8>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kRows = 40, kPicturesPerRow = 5, kDelayMs = 50;

std::string Picture(int seed, int width, int height) {
  return cenlu::bench::ColourfulJpeg(seed, width, height);
}

std::string Fixture(const std::string& name) {
  std::ifstream in(std::string(CENLU_SOURCE_DIR) + "/tests/fixtures/copy/" + name,
                   std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

struct TempFolder {
  TempFolder() {
    char pattern[] = "/tmp/cenlu-bench-XXXXXX";
    path = mkdtemp(pattern);
  }
  ~TempFolder() { fs::remove_all(path); }
  std::string path;
};

// The first-step package of the two step-1 benchmarks: kRows rows of kPicturesPerRow pictures.
std::string WriteStep1Package(const TempFolder& dir) {
  const std::string input = dir.path + "/in.csv";
  cenlu::bench::WritePicturePackage(input, kRows, kPicturesPerRow, [](int r, int k) {
    return "http://img.example.com/p/" + std::to_string(r) + "/" + std::to_string(k) + ".jpg";
  });
  return input;
}

// One first-step run into a package of its own in `dir`; its wall time in seconds.
double Step1Wall(const std::string& input, const TempFolder& dir, int jobs, bool mobile,
                 bool report = true) {
  static int run = 0;
  cenlu::ProcessOptions options;
  options.outputFolder = dir.path;
  options.packageName = "out" + std::to_string(run++);
  options.generateMobile = mobile;
  options.writeReport = report;
  cenlu::RecordingReporter reporter;
  const auto start = Clock::now();
  cenlu::bench::RequireFinished(
      cenlu::PackageProcessor(input, options, reporter, cenlu::RunSettings{jobs, {}}).Run());
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void UsePictureServer(const cenlu::bench::LoopbackServer& server) {
  cenlu::Config config;
  config.Set("network", "connect_to", server.ConnectTo());
  cenlu::Config::SetCurrent(config);
}

// The second argument turns the run report on (1) or off (0): the report's cost.
void Step1WithDelay(benchmark::State& state) {
  const int jobs = int(state.range(0));
  const bool report = state.range(1) != 0;
  std::vector<std::string> pictures;
  for (int i = 0; i < kPicturesPerRow; ++i) pictures.push_back(Picture(i + 1, 400, 400));
  cenlu::bench::LoopbackServer server(
      kDelayMs, [&](const httplib::Request& r, httplib::Response& w) {
        w.set_content(pictures[std::hash<std::string>()(r.path) % pictures.size()], "image/jpeg");
      });
  UsePictureServer(server);
  TempFolder dir;
  const std::string input = WriteStep1Package(dir);
  double wall = 0;
  for (auto _ : state) {
    wall = Step1Wall(input, dir, jobs, false, report);
    state.SetIterationTime(wall);
  }
  const double floor = kRows * kPicturesPerRow * kDelayMs / 1000.0;
  state.counters["wall_s"] = wall;
  state.counters["network_floor_s"] = floor;
  state.counters["wall_over_floor"] = wall / floor;
}
BENCHMARK(Step1WithDelay)
    ->ArgNames({"jobs", "report"})
    ->Args({1, 1})
    ->Args({1, 0})
    ->Args({2, 1})
    ->Args({2, 0})
    ->Args({8, 1})
    ->Args({8, 0})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// Step 1 with mobile generation, 40 rows x 5 pictures of 750 x 1500: with 1 and 2 workers at
// no delay, and with the default workers at no delay and at 50 ms per answer. The counters are
// the two ratios the slicing must keep: the delay's cost and the second worker's gain; beside
// them the CPU time of the one- and two-worker runs, and the delayed run against the least
// time one host allows at the default connections.
void Step1MobileWithAndWithoutDelay(benchmark::State& state) {
  std::vector<std::string> pictures;
  for (int i = 0; i < kPicturesPerRow; ++i) pictures.push_back(Picture(i + 1, 750, 1500));
  auto answer = [&](const httplib::Request& r, httplib::Response& w) {
    w.set_content(pictures[std::hash<std::string>()(r.path) % pictures.size()], "image/jpeg");
  };
  cenlu::bench::LoopbackServer atOnce(0, answer), delayed(kDelayMs, answer);
  TempFolder dir;
  const std::string input = WriteStep1Package(dir);
  auto cpuNow = [] {
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    return double(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
           double(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
  };
  const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
  struct Setting {
    const cenlu::bench::LoopbackServer* server;
    int jobs;
    double wall = 1e9, cpu = 0;  // of the quickest run
    long faults = 0;             // of every measured run
  };
  std::vector<Setting> settings = {{&atOnce, 1}, {&atOnce, 2}, {&atOnce, cores}, {&delayed, cores}};
  // One unmeasured run of each setting first (it also pays for the threads' first memory),
  // then rounds that take turns, so that a busy moment of the machine falls on every setting
  // alike; each keeps its quickest run, and its CPU time: a second worker that costs CPU
  // shows there, one that waits does not.
  constexpr int kRounds = 3;
  for (auto _ : state) {
    for (Setting& s : settings) {
      UsePictureServer(*s.server);
      Step1Wall(input, dir, s.jobs, true);
    }
    for (int round = 0; round < kRounds; ++round) {
      for (Setting& s : settings) {
        UsePictureServer(*s.server);
        rusage before{}, after{};
        getrusage(RUSAGE_SELF, &before);
        const double c0 = cpuNow();
        const double wall = Step1Wall(input, dir, s.jobs, true);
        const double cpu = cpuNow() - c0;
        getrusage(RUSAGE_SELF, &after);
        s.faults += after.ru_minflt - before.ru_minflt;
        if (wall < s.wall) {
          s.wall = wall;
          s.cpu = cpu;
        }
      }
    }
    state.SetIterationTime(settings[0].wall + settings[1].wall + settings[2].wall +
                           settings[3].wall);
  }
  const Setting &one = settings[0], &two = settings[1], &plain = settings[2],
                &withDelay = settings[3];
  state.counters["wall_1_job_s"] = one.wall;
  state.counters["wall_2_jobs_s"] = two.wall;
  state.counters["two_over_one"] = two.wall / one.wall;
  state.counters["cpu_1_job_s"] = one.cpu;
  state.counters["cpu_2_jobs_s"] = two.cpu;
  state.counters["delay_over_none"] = withDelay.wall / plain.wall;
  // One host answers at most max_per_host pictures per delay: no run at that delay can be
  // quicker than this, however fast the slicing.
  const double floor = double(kRows * kPicturesPerRow) * kDelayMs / 1000.0 /
                       cenlu::NetworkLimits::kDefaultMaxPerHost;
  state.counters["one_host_floor_s"] = floor;
  state.counters["delay_over_one_host_floor"] = withDelay.wall / floor;
  // Page faults of the one-worker runs per picture: fresh buffers show here.
  state.counters["faults_per_picture"] =
      double(one.faults) / (double(kRounds) * kRows * kPicturesPerRow);
}
BENCHMARK(Step1MobileWithAndWithoutDelay)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void CopyWithDelay(benchmark::State& state) {
  const int items = 50;
  const int jobs = int(state.range(0));
  const std::string picture = Picture(3, 200, 200);
  const std::string page = Fixture("item_1001.html"), desc = Fixture("desc_1001.js");
  const std::string props = Fixture("props_50012345.json");
  // The marketplace answers over https with a certificate of a CA made here; pictures over
  // plain http, as they come in real runs.
  TempFolder certs;
  const std::string c = certs.path;
  const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes ";
  if (std::system(("openssl req -x509" + ec + "-keyout " + c + "/ca.key -out " + c +
                   "/ca.pem -days 2 -subj '/CN=bench CA' 2>/dev/null && openssl req" + ec +
                   "-keyout " + c + "/srv.key -out " + c +
                   "/srv.csr -subj '/CN=taobao.com' 2>/dev/null && printf "
                   "'subjectAltName=DNS:*.taobao.com,DNS:dsc.taobaocdn.com\\n' > " +
                   c + "/ext.cnf && openssl x509 -req -in " + c + "/srv.csr -CA " + c +
                   "/ca.pem -CAkey " + c + "/ca.key -CAcreateserial -out " + c +
                   "/srv.pem -days 2 -extfile " + c + "/ext.cnf 2>/dev/null")
                      .c_str()) != 0) {
    state.SkipWithError("openssl could not make the benchmark's certificates");
    return;
  }
  auto answer = [&](const httplib::Request& r, httplib::Response& w) {
    std::string host = r.get_header_value("Host");
    host = host.substr(0, host.find(':'));
    if (host == "item.taobao.com")
      w.set_content(cenlu::ReplaceAll(page, "1001", r.get_param_value("id")),
                    "text/html; charset=utf-8");
    else if (host == "dsc.taobaocdn.com")
      w.set_content(cenlu::Utf8ToGbk(desc), "application/javascript");
    else if (host == "open.taobao.com")
      w.set_content(props, "text/html; charset=utf-8");
    else
      w.set_content(picture, "image/jpeg");
  };
  cenlu::bench::LoopbackServer server(kDelayMs, answer);
  cenlu::bench::LoopbackServer secure(kDelayMs, answer, c + "/srv.pem", c + "/srv.key");
  TempFolder dir;
  setenv("CENLU_WORK_DIR", dir.path.c_str(), 1);
  cenlu::Config::SetCurrent(cenlu::Config::FromText(
      "[network]\nconnect_to=:443:127.0.0.1:" + std::to_string(secure.port()) + "," +
      server.ConnectTo() + "\nca_file=" + c + "/ca.pem" +
      "\n[marketplace]\nmain_domain=taobao.com\nitem_host=item.taobao.com\n"
      "desc_host=dsc.taobaocdn.com\napi_host=open.taobao.com\n"));
  std::string links;
  for (int i = 0; i < items; ++i)
    links += "http://item.taobao.com/item.htm?id=" + std::to_string(3000 + i) + "\n";
  struct None : cenlu::Verifier {
    bool Verify(const std::string&) override { return false; }
  } verifier;
  int run = 0;
  double wall = 0;
  for (auto _ : state) {
    fs::remove_all(dir.path + "/CategoryData");
    cenlu::ProcessOptions options;
    options.outputFolder = dir.path;
    options.packageName = "copy" + std::to_string(run++);
    options.generateMobile = false;
    options.copyDiscountPrice = false;
    cenlu::CopySettings settings;
    settings.parallelItems = jobs;
    cenlu::RecordingReporter reporter(true);
    const auto start = Clock::now();
    cenlu::RunCopyJob(links, options, reporter, verifier, settings);
    wall = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(wall);
  }
  state.counters["wall_s"] = wall;
}
BENCHMARK(CopyWithDelay)
    ->Arg(1)
    ->Arg(3)
    ->Arg(8)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// One text-only run, in a process of its own (see TextOnlyPackagePeakMemory).
int TextOnlyRun(const std::string& input, const std::string& outputFolder, int jobs) {
  cenlu::ProcessOptions options;
  options.outputFolder = outputFolder;
  options.packageName = "out";
  cenlu::RecordingReporter reporter;
  if (cenlu::PackageProcessor(input, options, reporter, cenlu::RunSettings{jobs, {}})
          .Run()
          .outcome != cenlu::JobOutcome::kFinished)
    return 1;
  // VmHWM belongs to this program's own memory since exec; the usage the parent gets from
  // wait4 would also hold the peak of the forked copy of the parent before exec.
  std::ifstream status("/proc/self/status");
  std::ofstream peak(outputFolder + "/peak_kb");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) peak << std::atol(line.c_str() + 6);
  return peak ? 0 : 1;
}

constexpr const char* kTextOnlyRunFlag = "--text-only-run";

// The run happens in a fresh process started from this program, which reports its own peak
// resident size: a forked child would count the pages it shares with this process too.
void TextOnlyPackagePeakMemory(benchmark::State& state) {
  const int jobs = int(state.range(0));
  TempFolder dir;
  const std::string input = dir.path + "/text.csv";
  {
    cenlu::PackageWriter writer;
    if (!writer.Open(input) || !writer.WriteHeader()) {
      state.SkipWithError("the package cannot be written");
      return;
    }
    std::string description = "<p>";
    while (description.size() < 9000) description += "纯文字说明 text only, 没有图片。";
    description += "</p>";
    // The package grows under its temporary name until it is closed.
    for (int r = 0; cenlu::FileSize(writer.temporaryPath()) < 70ll * 1000 * 1000; ++r) {
      cenlu::RowValues row;
      row[cenlu::ColumnIndex("title")] = "文字宝贝 " + std::to_string(r);
      row[cenlu::ColumnIndex("description")] = description;
      if (!writer.AppendRow(cenlu::BuildRow(row), "\r\n")) {
        state.SkipWithError("the package cannot be written");
        return;
      }
    }
  }
  const double packageMb = double(cenlu::FileSize(input)) / 1e6;
  double peakMb = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    const std::string jobsText = std::to_string(jobs);
    pid_t child = fork();
    if (child == 0) {
      execl("/proc/self/exe", "bench_parallel_runs", kTextOnlyRunFlag, input.c_str(),
            dir.path.c_str(), jobsText.c_str(), static_cast<char*>(nullptr));
      std::_Exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("the run failed");
    std::ifstream peak(dir.path + "/peak_kb");
    long peakKb = 0;
    peak >> peakKb;
    peakMb = double(peakKb) * 1024 / 1e6;
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
  state.counters["package_MB"] = packageMb;
  state.counters["peak_rss_MB"] = peakMb;
  state.counters["peak_over_package"] = peakMb / packageMb;
}
BENCHMARK(TextOnlyPackagePeakMemory)
    ->Arg(1)
    ->Arg(4)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == kTextOnlyRunFlag)
    return TextOnlyRun(argv[2], argv[3], std::atoi(argv[4]));
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

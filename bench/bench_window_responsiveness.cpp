// Whether the window stays responsive while it runs a job: the main window (offscreen) runs
// the first step of 40 rows x 5 pictures (400 x 400) with 8 workers against a server that
// answers every picture after 50 ms, started as a seller starts it (开始处理, the settings
// window, 确定). Meanwhile a timer on the interface thread posts an event every 5 ms; the
// figure is the time from posting to handling, at the median, the 99th percentile and the
// worst. Bound: 50 ms at the 99th percentile.

#include "bench_support.h"
#include "platform/config.h"
#include "ui/main_window.h"
#include "ui/settings_window.h"

#include <benchmark/benchmark.h>
#include <httplib.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The package asks for 40 x 5 = 200 pictures, each at its own address. If each of the 8 workers
// waits on one picture at a time, the delays alone take 200 / 8 x 50 ms = 1.25 s, room for about
// 250 posts at 5 ms.
constexpr int kRows = 40, kPicturesPerRow = 5, kDelayMs = 50, kWorkers = 8, kPostEveryMs = 5;

// An event stamped when posted; the probe records how long it waited for the interface thread.
class StampedEvent : public QEvent {
 public:
  static QEvent::Type Kind() {
    // Qt hands out a new number on each call, so it is kept in a static; otherwise the type given
    // at posting would never match the one compared in Probe.
    static const auto kind = QEvent::Type(QEvent::registerEventType());
    return kind;
  }
  explicit StampedEvent(qint64 posted) : QEvent(Kind()), postedNs(posted) {}
  qint64 postedNs;
};

// Holds the clock by reference, the same one that stamps the events, so the clock must outlive the
// probe.
class Probe : public QObject {
 public:
  explicit Probe(const QElapsedTimer& clock) : clock_(clock) {}
  bool event(QEvent* e) override {
    if (e->type() != StampedEvent::Kind()) return QObject::event(e);
    // Nanoseconds to milliseconds: posted at 10,000,000 and handled at 12,500,000 gives 2.5.
    waits.push_back(double(clock_.nsecsElapsed() - static_cast<StampedEvent*>(e)->postedNs) / 1e6);
    return true;
  }
  std::vector<double> waits;  // milliseconds

 private:
  const QElapsedTimer& clock_;
};

template <class W>
W* Child(QWidget* parent, const char* name) {
  W* child = parent->findChild<W*>(QString::fromLatin1(name));
  // A null here means a wrong name or a widget of another type; throwing names it instead of
  // letting the caller follow a null pointer.
  if (child == nullptr) throw std::runtime_error(std::string("no widget ") + name);
  return child;
}

void WindowDuringStep1(benchmark::State& state) {
  std::vector<std::string> pictures;
  for (int i = 0; i < kPicturesPerRow; ++i)
    pictures.push_back(cenlu::bench::ColourfulJpeg(i + 1, 400, 400));
  // The handler reads the pictures by reference, so they are declared before the server and
  // destroyed after it. Hashing the path gives an address the same picture on every request.
  cenlu::bench::LoopbackServer server(
      kDelayMs, [&](const httplib::Request& r, httplib::Response& w) {
        w.set_content(pictures[std::hash<std::string>()(r.path) % pictures.size()], "image/jpeg");
      });

  const fs::path dir =
      fs::temp_directory_path() / ("cenlu-bench-window-" + std::to_string(getpid()));
  fs::create_directories(dir / "out");
  // The same text goes into the file named by CENLU_CONFIG and into the current Config below, so
  // both agree on the server and the 8 jobs.
  const std::string ini = "[network]\nconnect_to = " + server.ConnectTo() +
                          "\n[processing]\njobs = " + std::to_string(kWorkers) + "\n";
  std::ofstream((dir / "cenlu.ini").string()) << ini;
  setenv("CENLU_WORK_DIR", (dir / "work").c_str(), 1);
  setenv("CENLU_SETTINGS", (dir / "senlu.ini").c_str(), 1);
  setenv("CENLU_CONFIG", (dir / "cenlu.ini").c_str(), 1);
  cenlu::Config::SetCurrent(cenlu::Config::FromText(ini));
  const std::string input = (dir / "in.csv").string();
  cenlu::bench::WritePicturePackage(input, kRows, kPicturesPerRow, [](int r, int k) {
    return "http://img.example.com/p/" + std::to_string(r) + "/" + std::to_string(k) + ".jpg";
  });

  std::vector<double> waits;
  double wall = 0;
  for (auto _ : state) {
    cenlu::MainWindow window(false);
    window.show();
    QElapsedTimer clock;
    clock.start();
    Probe probe(clock);
    QTimer poster;
    QObject::connect(&poster, &QTimer::timeout, &probe, [&] {
      // Allocated with new because postEvent takes ownership and Qt deletes the event after
      // delivery.
      QCoreApplication::postEvent(&probe, new StampedEvent(clock.nsecsElapsed()));
    });

    Child<QLineEdit>(&window, "bjk_csv")->setText(QString::fromStdString(input));
    // click() runs its handlers before it returns, so the settings window has to exist by the next
    // line.
    Child<QPushButton>(&window, "an_zh")->click();
    cenlu::SettingsWindow* settings = window.settingsWindow();
    if (settings == nullptr) throw std::runtime_error("no settings window");
    Child<QLineEdit>(settings, "bjk_wjj")->setText(QString::fromStdString((dir / "out").string()));
    Child<QLineEdit>(settings, "bjk_wjm")->setText(QStringLiteral("结果"));
    // Taken before the click, so the wall time includes the work of starting the job but not
    // building the windows.
    const auto start = std::chrono::steady_clock::now();
    poster.start(kPostEveryMs);
    Child<QPushButton>(settings, "an_qd")->click();
    // An idle window would end the loop below at once and leave figures that say nothing about a
    // running job.
    if (!window.jobRunning()) throw std::runtime_error("the job did not start");
    while (window.jobRunning()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    poster.stop();
    // Delivers events still queued when the timer stopped, before the waits are moved out of the
    // probe.
    QCoreApplication::processEvents();
    waits = std::move(probe.waits);
    state.SetIterationTime(wall);
    // The name typed above plus ".csv"; without this check a job that ended early would still
    // report good times.
    if (!fs::exists(dir / "out" / fs::path(u8"结果.csv"))) {  // UTF-8 on disk
      state.SkipWithError("the window's run wrote no package");
      break;
    }
  }
  fs::remove_all(dir);
  // Has to come before the percentiles: with no waits, size() - 1 wraps round and back() has no
  // element.
  if (waits.empty()) {
    state.SkipWithError("no event was answered");
    return;
  }
  std::sort(waits.begin(), waits.end());
  // Expects sorted waits. With 50 of them the median is index 25 and the 99th percentile index 49,
  // the same as the worst; the cap matters only for q = 1.
  auto at = [&](double q) { return waits[std::min(waits.size() - 1, size_t(q * waits.size()))]; };
  state.counters["events"] = double(waits.size());
  state.counters["p50_ms"] = at(0.50);
  state.counters["p99_ms"] = at(0.99);
  state.counters["max_ms"] = waits.back();
  // Printed beside the result for comparison; going over it does not fail the run.
  state.counters["bound_p99_ms"] = 50;
  state.counters["run_wall_s"] = wall;
}
BENCHMARK(WindowDuringStep1)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  // The QApplication constructor picks the platform, so this must come first. A value already set
  // is kept.
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

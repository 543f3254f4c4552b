#include "ui/job_runner.h"

#include "text/encoding.h"

#include <exception>

namespace cenlu {

JobRunner::JobRunner(QWidget* boxParent, QObject* parent) : QObject(parent), reporter_(boxParent) {}

JobRunner::~JobRunner() { Stop(); }

void JobRunner::Stop() {
  cancel_ = true;
  reporter_.Shutdown();
  if (worker_.joinable()) worker_.join();
}

bool JobRunner::Start(std::function<void(JobReporter&)> job) {
  return Start([job = std::move(job)](JobReporter& reporter, const std::atomic<bool>&) {
    job(reporter);
    return JobResult();
  });
}

bool JobRunner::Start(Job job) {
  if (running_.exchange(true)) return false;
  if (worker_.joinable()) worker_.join();  // the previous worker has already returned
  cancel_ = false;
  worker_ = std::thread([this, job = std::move(job)] {
    JobResult result;
    result.outcome = JobOutcome::kStopped;
    try {
      result = job(reporter_, cancel_);
    } catch (const std::exception&) {
      // A job that throws must still give the start button back, and say so.
      reporter_.Status(Utf8ToGbk("亲，处理出错中断了哦，请重新开始处理！(么么哒~~~)"));
    }
    QMetaObject::invokeMethod(
        this,
        [this, result] {
          lastResult_ = result;
          running_ = false;
          emit finished();
        },
        Qt::QueuedConnection);
  });
  return true;
}

}  // namespace cenlu

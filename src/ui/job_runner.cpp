#include "ui/job_runner.h"

#include "text/encoding.h"

#include <exception>

namespace cenlu {

JobRunner::JobRunner(QWidget* boxParent, QObject* parent) : QObject(parent), reporter_(boxParent) {}

JobRunner::~JobRunner() {
  Stop();
  if (worker_.joinable()) worker_.join();
}

void JobRunner::Stop() {
  stop_.request_stop();
  reporter_.Shutdown();
}

bool JobRunner::WaitForEnd(std::chrono::milliseconds bound) {
  std::unique_lock lock(mutex_);
  return ended_.wait_for(lock, bound, [this] { return workerDone_; });
}

bool JobRunner::Start(std::function<void(JobReporter&)> job) {
  return Start([job = std::move(job)](JobReporter& reporter, const std::stop_token&) {
    job(reporter);
    return JobResult();
  });
}

bool JobRunner::Start(Job job) {
  if (running_.exchange(true)) return false;
  if (worker_.joinable()) worker_.join();  // the previous worker has already returned
  stop_ = std::stop_source();
  {
    std::lock_guard guard(mutex_);
    workerDone_ = false;
  }
  try {
    worker_ = std::thread([this, job = std::move(job), stop = stop_.get_token()] {
      JobResult result;
      result.outcome = JobOutcome::kFailed;
      try {
        result = job(reporter_, stop);
      } catch (...) {
        // A job that throws must still give the start button back, and say so.
        reporter_.Status(kJobFailedMessage);
      }
      QMetaObject::invokeMethod(
          this,
          [this, result] {
            lastResult_ = result;
            running_ = false;
            emit finished();
          },
          Qt::QueuedConnection);
      {
        std::lock_guard guard(mutex_);
        workerDone_ = true;
      }
      ended_.notify_all();
    });
  } catch (const std::exception&) {
    {
      std::lock_guard guard(mutex_);
      workerDone_ = true;
    }
    running_ = false;
    return false;
  }
  return true;
}

}  // namespace cenlu

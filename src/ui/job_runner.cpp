#include "ui/job_runner.h"

#include "text/encoding.h"

#include <exception>

namespace cenlu {

JobRunner::JobRunner(QWidget* boxParent, QObject* parent) : QObject(parent), reporter_(boxParent) {}

JobRunner::~JobRunner() {
  reporter_.Shutdown();
  if (worker_.joinable()) worker_.join();
}

bool JobRunner::Start(std::function<void(JobReporter&)> job) {
  if (running_.exchange(true)) return false;
  if (worker_.joinable()) worker_.join();  // the previous worker has already returned
  worker_ = std::thread([this, job = std::move(job)] {
    try {
      job(reporter_);
    } catch (const std::exception&) {
      // A job that throws must still give the start button back, and say so.
      reporter_.Status(Utf8ToGbk("亲，处理出错中断了哦，请重新开始处理！(么么哒~~~)"));
    }
    QMetaObject::invokeMethod(
        this,
        [this] {
          running_ = false;
          emit finished();
        },
        Qt::QueuedConnection);
  });
  return true;
}

}  // namespace cenlu

#pragma once
// Runs one job at a time on a worker thread. The job talks to the person only through the
// QtJobReporter; the end of the job is announced on the interface thread.

#include "core/job_frame.h"
#include "ui/qt_job_reporter.h"

#include <QObject>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>

namespace cenlu {

class JobRunner : public QObject {
  Q_OBJECT
 public:
  explicit JobRunner(QWidget* boxParent, QObject* parent = nullptr);
  // Stops the job and waits for its worker to end.
  ~JobRunner() override;

  // A job gets the reporter and its stop token; its result is kept for the window. False
  // (and nothing started) while a job is still running.
  using Job = std::function<JobResult(JobReporter&, std::stop_token stop)>;
  bool Start(Job job);
  bool Start(std::function<void(JobReporter&)> job);
  bool running() const { return running_; }
  QtJobReporter& reporter() { return reporter_; }
  // The result of the last job that ended (valid after finished()).
  const JobResult& lastResult() const { return lastResult_; }

  // The program is closing: questions answer Cancel, nothing more is shown.
  void Shutdown() { reporter_.Shutdown(); }
  // Shutdown and stops the job at once; returns without waiting (the interface thread never
  // waits for a worker while a window is shown).
  void Stop();
  // After Stop, when the windows are gone: waits up to `bound` for the worker to end (it has
  // written the rows whose work was whole and named the package). False when it has not.
  bool WaitForEnd(std::chrono::milliseconds bound);

 signals:
  // On the interface thread, after the worker has returned.
  void finished();

 private:
  QtJobReporter reporter_;
  std::atomic<bool> running_{false};
  std::stop_source stop_;
  JobResult lastResult_;
  std::mutex mutex_;
  std::condition_variable ended_;
  bool workerDone_ = true;  // under mutex_: the worker has returned from its job
  std::thread worker_;
};

}  // namespace cenlu

#pragma once
// Runs one job at a time on a worker thread. The job talks to the person only through the
// QtJobReporter; the end of the job is announced on the interface thread.

#include "core/job_frame.h"
#include "ui/qt_job_reporter.h"

#include <QObject>
#include <atomic>
#include <functional>
#include <thread>

namespace cenlu {

class JobRunner : public QObject {
  Q_OBJECT
 public:
  explicit JobRunner(QWidget* boxParent, QObject* parent = nullptr);
  // Releases a worker that waits for an answer, then waits for it to end.
  ~JobRunner() override;

  // A job gets the reporter and the flag that asks it to stop between rows; its result is
  // kept for the window. False (and nothing started) while a job is still running.
  using Job = std::function<JobResult(JobReporter&, const std::atomic<bool>& cancel)>;
  bool Start(Job job);
  bool Start(std::function<void(JobReporter&)> job);
  bool running() const { return running_; }
  QtJobReporter& reporter() { return reporter_; }
  // The result of the last job that ended (valid after finished()).
  const JobResult& lastResult() const { return lastResult_; }

  // The program is closing: questions answer Cancel, nothing more is shown.
  void Shutdown() { reporter_.Shutdown(); }
  // Shutdown, asks the job to stop after the rows in progress, and waits for the worker.
  void Stop();

 signals:
  // On the interface thread, after the worker has returned.
  void finished();

 private:
  QtJobReporter reporter_;
  std::atomic<bool> running_{false};
  std::atomic<bool> cancel_{false};
  JobResult lastResult_;
  std::thread worker_;
};

}  // namespace cenlu

#pragma once
// The stop request of the job a thread works for. A job's threads run inside a JobStopScope
// of its token; every wait of the job that can last (a transfer, a work slot, a verification,
// the writer waiting for a row) reads CurrentJobStop() and ends as soon as the job is asked to
// stop. The token travels with the thread, not with every call, because the waits sit deep
// below code that knows nothing of jobs (picture downloads in the middle of a description).
// A thread a job starts must enter the job's scope itself: nothing is inherited.

#include <stop_token>

namespace cenlu {

// The token of the job this thread works for; one that never stops outside every job.
std::stop_token CurrentJobStop();
// True when this thread's job has been asked to stop.
bool JobStopRequested();

// The thread works for the job of `token` until the scope ends; scopes nest. A scope lives
// on the stack of its thread.
class JobStopScope {
 public:
  explicit JobStopScope(std::stop_token token);
  ~JobStopScope();
  JobStopScope(const JobStopScope&) = delete;
  JobStopScope& operator=(const JobStopScope&) = delete;

 private:
  std::stop_token token_;
  const std::stop_token* previous_;
};

}  // namespace cenlu

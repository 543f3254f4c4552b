#include "copy/verification_gate.h"

#include "copy/link_collection.h"
#include "platform/job_stop.h"

namespace cenlu {

long VerificationGate::Pass() {
  std::unique_lock lock(mutex_);
  answered_.wait(lock, CurrentJobStop(), [&] { return !asking_; });
  return round_;
}

bool VerificationGate::Verify(const std::string& url, long round) {
  std::unique_lock lock(mutex_);
  if (!answered_.wait(lock, CurrentJobStop(), [&] { return !asking_; })) return false;
  if (failed_) return false;
  if (round_ != round) return true;  // passed while this request was on its way
  asking_ = true;
  lock.unlock();
  // Whatever way the question ends, the workers waiting on it go on.
  bool passed = false;
  struct Answered {
    VerificationGate& gate;
    std::unique_lock<std::mutex>& lock;
    const bool& passed;
    ~Answered() {
      lock.lock();
      gate.asking_ = false;
      ++gate.round_;
      if (!passed) gate.failed_ = true;
      gate.answered_.notify_all();
    }
  } answered{*this, lock, passed};
  passed = verifier_.Verify(url);
  return passed;
}

long VerificationGate::questions() const {
  std::lock_guard lock(mutex_);
  return round_;
}

}  // namespace cenlu

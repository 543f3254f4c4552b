#include "copy/verification_gate.h"

#include "copy/link_collection.h"

namespace cenlu {

long VerificationGate::Pass() {
  std::unique_lock lock(mutex_);
  answered_.wait(lock, [&] { return !asking_; });
  return round_;
}

bool VerificationGate::Verify(const std::string& url, long round) {
  std::unique_lock lock(mutex_);
  answered_.wait(lock, [&] { return !asking_; });
  if (failed_) return false;
  if (round_ != round) return true;  // passed while this request was on its way
  asking_ = true;
  lock.unlock();
  const bool passed = verifier_.Verify(url);
  lock.lock();
  asking_ = false;
  ++round_;
  if (!passed) failed_ = true;
  answered_.notify_all();
  return passed;
}

long VerificationGate::questions() const {
  std::lock_guard lock(mutex_);
  return round_;
}

}  // namespace cenlu

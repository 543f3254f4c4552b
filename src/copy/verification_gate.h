#pragma once
// One verification for every item fetched at the same time. While the person is asked, each
// worker waits before its next request; an answer given after a worker's request went out
// serves that worker too, so one question is asked however many answers asked for it.
// The waits end when the job is stopped (platform/job_stop.h): Verify then answers false.

#include <condition_variable>
#include <mutex>
#include <string>

namespace cenlu {

class Verifier;

class VerificationGate {
 public:
  explicit VerificationGate(Verifier& verifier) : verifier_(verifier) {}

  // Waits while a question is open; returns the round to hand to Verify for the request
  // that follows.
  long Pass();
  // A request sent in `round` was answered with the verification page at `url`. Asks the
  // person unless an answer came since the request went out. True when the request may be
  // sent again; false once a verification could not be passed (later ones are not asked).
  // A verifier that throws counts as not passed; the exception goes on to the caller and
  // no other worker is left waiting.
  bool Verify(const std::string& url, long round);
  // Questions asked so far.
  long questions() const;

 private:
  Verifier& verifier_;
  mutable std::mutex mutex_;
  std::condition_variable_any answered_;
  bool asking_ = false;
  bool failed_ = false;
  long round_ = 0;
};

}  // namespace cenlu

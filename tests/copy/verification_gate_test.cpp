// The one question every worker waits on: it never leaves a worker waiting, whether the
// verifier throws or the job is stopped while the question is open.

#include "copy/verification_gate.h"

#include "copy/link_collection.h"
#include "platform/job_stop.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <thread>

namespace cenlu {
namespace {

// Throws on the first question, passes later ones.
class ThrowingVerifier : public Verifier {
 public:
  bool Verify(const std::string&) override {
    if (calls++ == 0) throw std::runtime_error("window gone");
    return true;
  }
  std::atomic<int> calls{0};
};

TEST(VerificationGate, AVerifierThatThrowsLeavesNoWorkerWaiting) {
  ThrowingVerifier verifier;
  VerificationGate gate(verifier);
  const long round = gate.Pass();
  EXPECT_THROW(gate.Verify("https://login.taobao.com/a", round), std::runtime_error);
  // The question is closed: the next worker passes at once, and a failed question is not
  // asked again.
  std::atomic<bool> passed{false};
  std::thread worker([&] {
    gate.Pass();
    passed = true;
  });
  ASSERT_TRUE(test::WaitFor([&] { return passed.load(); }));
  worker.join();
  EXPECT_FALSE(gate.Verify("https://login.taobao.com/b", gate.Pass()));
  EXPECT_EQ(verifier.calls.load(), 1);
}

// Holds its question open until the test lets it go.
class HeldVerifier : public Verifier {
 public:
  bool Verify(const std::string&) override {
    std::unique_lock lock(mutex);
    asking = true;
    changed.notify_all();
    changed.wait(lock, [&] { return released; });
    return true;
  }
  std::mutex mutex;
  std::condition_variable changed;
  bool asking = false;
  bool released = false;
};

TEST(VerificationGate, AStoppedJobStopsWaitingForAnOpenQuestion) {
  HeldVerifier verifier;
  VerificationGate gate(verifier);
  std::thread asker([&] { gate.Verify("https://login.taobao.com/a", gate.Pass()); });
  {
    std::unique_lock lock(verifier.mutex);
    verifier.changed.wait(lock, [&] { return verifier.asking; });
  }
  std::stop_source stop;
  std::atomic<int> answer{-1};
  std::thread waiter([&] {
    JobStopScope scope(stop.get_token());
    answer = gate.Verify("https://login.taobao.com/b", 0) ? 1 : 0;
  });
  stop.request_stop();
  ASSERT_TRUE(test::WaitFor([&] { return answer.load() != -1; }));
  EXPECT_EQ(answer.load(), 0);  // a stopped job's request is not sent again
  waiter.join();
  {
    std::lock_guard lock(verifier.mutex);
    verifier.released = true;
  }
  verifier.changed.notify_all();
  asker.join();
}

}  // namespace
}  // namespace cenlu

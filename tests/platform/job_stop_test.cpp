#include "platform/job_stop.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

namespace cenlu {
namespace {

TEST(JobStop, ScopesNestAndTheOuterTokenComesBack) {
  EXPECT_FALSE(CurrentJobStop().stop_possible());  // outside every job: never stops
  std::stop_source outer, inner;
  {
    JobStopScope outerScope(outer.get_token());
    {
      JobStopScope innerScope(inner.get_token());
      inner.request_stop();
      EXPECT_TRUE(JobStopRequested());
      EXPECT_TRUE(CurrentJobStop().stop_requested());
    }
    EXPECT_FALSE(JobStopRequested());
    outer.request_stop();
    EXPECT_TRUE(CurrentJobStop().stop_requested());
  }
  EXPECT_FALSE(JobStopRequested());
  EXPECT_FALSE(CurrentJobStop().stop_possible());
}

TEST(JobStop, EachThreadHasItsOwnJob) {
  std::stop_source stopped, running;
  stopped.request_stop();
  JobStopScope mine(stopped.get_token());
  bool otherSawStop = true, otherInScope = false;
  std::thread other([&] {
    otherSawStop = JobStopRequested();  // nothing is inherited
    JobStopScope scope(running.get_token());
    otherInScope = CurrentJobStop().stop_possible() && !JobStopRequested();
  });
  other.join();
  EXPECT_FALSE(otherSawStop);
  EXPECT_TRUE(otherInScope);
  EXPECT_TRUE(JobStopRequested());
}

// A stop ends every wait on the job's token, however it falls against the waits starting and
// ending: the waits' stop callbacks end while the stopping thread runs them. (The Windows
// build's semaphores once missed such a wake-up now and then, and the stop hung.)
TEST(JobStop, AStopEndsEveryWaitWhereverItFalls) {
  for (int round = 0; round < 2000; ++round) {
    std::stop_source job;
    std::mutex mutex;
    std::condition_variable_any changed;
    int waiting = 0;
    std::vector<std::thread> workers;
    for (int i = 0; i < 4; ++i) {
      workers.emplace_back([&] {
        JobStopScope scope(job.get_token());
        std::unique_lock lock(mutex);
        ++waiting;
        changed.notify_all();
        changed.wait(lock, CurrentJobStop(), [] { return false; });
      });
    }
    if (round % 2 == 1) {  // every other round, only once a worker waits
      std::unique_lock lock(mutex);
      changed.wait(lock, [&] { return waiting > 0; });
    }
    job.request_stop();
    for (auto& worker : workers) worker.join();  // a missed wake-up hangs here
  }
}

// Row workers start and end with every job. A thread that ends after working in a scope
// leaves nothing behind that is destroyed later: on Windows every heap of the process is
// still whole afterwards (the Windows pass also runs this under Wine's heap checking, where
// a destructor working on freed memory crashes the program).
TEST(JobStop, ThreadsThatEndAfterAScopeLeaveTheHeapWhole) {
  std::stop_source job;
  for (int round = 0; round < 4; ++round) {
    std::vector<std::thread> workers;
    for (int i = 0; i < 16; ++i) {
      workers.emplace_back([&] {
        JobStopScope scope(job.get_token());
        EXPECT_TRUE(CurrentJobStop().stop_possible());
      });
    }
    for (auto& worker : workers) worker.join();
  }
#ifdef _WIN32
  HANDLE heaps[256];
  const DWORD count = GetProcessHeaps(256, heaps);
  ASSERT_GT(count, 0u);
  for (DWORD i = 0; i < count && i < 256; ++i)
    EXPECT_TRUE(HeapValidate(heaps[i], 0, nullptr)) << "heap " << i;
#endif
}

}  // namespace
}  // namespace cenlu

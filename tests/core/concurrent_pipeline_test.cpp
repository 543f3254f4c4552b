// The ordered pipeline with fewer computing slots than threads: the items' waits on the
// network overlap while no more items than slots compute at once, and the writer still gets
// every item in input order.

#include "core/ordered_pipeline.h"
#include "platform/job_stop.h"
#include "platform/work_slots.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <stdexcept>
#include <stop_token>
#include <thread>
#include <vector>

namespace cenlu {
namespace {

using namespace std::chrono_literals;

void RaiseTo(std::atomic<int>& most, int now) {
  int seen = most.load();
  while (now > seen && !most.compare_exchange_weak(seen, now)) {
  }
}

TEST(ConcurrentPipeline, WaitsOverlapWhileOnlyTheSlotsCompute) {
  constexpr int kItems = 24, kThreads = 6, kComputing = 2, kWaitersWanted = 3;
  std::atomic<int> computing{0}, mostComputing{0};
  std::mutex mutex;
  std::condition_variable changed;
  int waitingNow = 0;
  bool overlapSeen = false;
  int next = 0;
  std::vector<int> written;

  auto compute = [&] {
    RaiseTo(mostComputing, ++computing);
    std::this_thread::sleep_for(1ms);
    --computing;
  };
  OrderedStages<int> stages;
  stages.read = [&](int& item) {
    if (next == kItems) return false;
    item = next++;
    return true;
  };
  stages.work = [&](int& item) {
    compute();
    {
      // Stands for a download: the slot is free while the item waits here, so other items
      // compute and reach their own waits.
      WorkSlots::Released waiting;
      std::unique_lock lock(mutex);
      ++waitingNow;
      if (waitingNow >= kWaitersWanted) overlapSeen = true;
      changed.notify_all();
      changed.wait_for(lock, 2s, [&] { return overlapSeen; });
      --waitingNow;
    }
    compute();
    item *= 10;
  };
  stages.write = [&](int& item) {
    written.push_back(item);
    return true;
  };

  ASSERT_TRUE(RunOrderedPipeline(kThreads, 4 * kThreads, stages, kComputing));
  EXPECT_TRUE(overlapSeen) << "no three items were waiting at once";
  EXPECT_LE(mostComputing.load(), kComputing);
  ASSERT_EQ(written.size(), std::size_t(kItems));
  for (int i = 0; i < kItems; ++i) EXPECT_EQ(written[std::size_t(i)], 10 * i);
}

TEST(ConcurrentPipeline, AWorkFailureStillFreesItsSlot) {
  int next = 0;
  std::atomic<int> worked{0};
  OrderedStages<int> stages;
  stages.read = [&](int& item) {
    if (next == 8) return false;
    item = next++;
    return true;
  };
  stages.work = [&](int& item) {
    ++worked;
    if (item == 0) throw std::runtime_error("row 0");
  };
  stages.write = [](int&) { return true; };
  // With a slot lost, the other threads would wait for it forever and the run would hang.
  EXPECT_THROW((void)RunOrderedPipeline(4, 16, stages, 1), std::runtime_error);
  EXPECT_GE(worked.load(), 1);
}

// Items 0..count-1; the writer keeps what it gets.
struct CountingStages {
  explicit CountingStages(int items) : count(items) {
    stages.read = [this](int& item) {
      if (next == count) return false;
      item = next++;
      ++readCount;
      return true;
    };
    stages.work = [](int&) {};
    stages.write = [this](int& item) {
      written.push_back(item);
      return true;
    };
  }
  int count;
  int next = 0;
  std::atomic<int> readCount{0};
  std::vector<int> written;
  OrderedStages<int> stages;
};

// An exception of any stage, or a thread's, ends the run: every thread is joined, the
// exception reaches the caller, nothing waits forever (a hang here is caught by the test's
// time-out).
TEST(ConcurrentPipeline, AnExceptionOfAnyStageEndsTheRunCleanly) {
  enum class Where { kRead, kWork, kWrite };
  for (Where where : {Where::kRead, Where::kWork, Where::kWrite}) {
    for (int threads : {1, 4}) {
      SCOPED_TRACE(testing::Message() << int(where) << " with " << threads << " threads");
      CountingStages run(50);
      auto read = run.stages.read;
      auto write = run.stages.write;
      if (where == Where::kRead)
        run.stages.read = [&, read](int& item) {
          if (run.next == 7) throw std::runtime_error("read");
          return read(item);
        };
      if (where == Where::kWork)
        run.stages.work = [](int& item) {
          if (item == 7) throw std::runtime_error("work");
        };
      if (where == Where::kWrite)
        run.stages.write = [&, write](int& item) {
          if (item == 7) throw std::runtime_error("write");
          return write(item);
        };
      EXPECT_THROW((void)RunOrderedPipeline(threads, 8, run.stages, 0), std::runtime_error);
      // Only rows before the failing one were written, in order.
      ASSERT_LE(run.written.size(), 7u);
      for (std::size_t i = 0; i < run.written.size(); ++i) EXPECT_EQ(run.written[i], int(i));
    }
  }
}

TEST(ConcurrentPipeline, TheWriterRefusingARowEndsTheRunThere) {
  CountingStages run(40);
  run.stages.write = [&](int& item) {
    if (item == 5) return false;
    run.written.push_back(item);
    return true;
  };
  EXPECT_FALSE(RunOrderedPipeline(4, 8, run.stages, 0));
  EXPECT_EQ(run.written, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_LE(run.readCount.load(), 5 + 8);  // nothing read beyond the window
}

TEST(ConcurrentPipeline, NoMoreItemsThanTheWindowAreInFlight) {
  constexpr std::size_t kWindow = 6;
  CountingStages run(200);
  std::atomic<int> inFlight{0}, most{0};
  auto read = run.stages.read;
  run.stages.read = [&, read](int& item) {
    if (!read(item)) return false;
    RaiseTo(most, ++inFlight);
    return true;
  };
  run.stages.write = [&](int& item) {
    --inFlight;
    run.written.push_back(item);
    return true;
  };
  ASSERT_TRUE(RunOrderedPipeline(3, kWindow, run.stages, 0));
  EXPECT_EQ(run.written.size(), 200u);
  EXPECT_LE(most.load(), int(kWindow));
}

// A stop while rows wait: every wait of the job ends (here a wait on the job's stop token,
// as the network waits do), the rows written before the stop stay, nothing after the first
// unfinished row is written, and nothing more is read. The stop comes once rows 0..2 are
// written and row 3 waits: with several threads, row 3 may start waiting before rows 0..2
// have finished, and a row still at work when the stop comes is not written.
TEST(ConcurrentPipeline, AStopEndsTheWaitsAndKeepsTheRowsBeforeTheFirstUnfinishedOne) {
  for (int threads : {1, 4}) {
    SCOPED_TRACE(threads);
    std::stop_source stop;
    CountingStages run(1000);
    std::mutex mutex;
    std::condition_variable_any changed;
    int blocked = 0;
    std::size_t writtenSoFar = 0;
    run.stages.stop = stop.get_token();
    auto write = run.stages.write;
    run.stages.write = [&, write](int& item) {
      const bool ok = write(item);
      std::lock_guard guard(mutex);
      writtenSoFar = run.written.size();
      changed.notify_all();
      return ok;
    };
    run.stages.work = [&](int& item) {
      if (item < 3) return;  // rows 0..2 finish at once
      std::unique_lock lock(mutex);
      ++blocked;
      changed.notify_all();
      // Blocks until the job is stopped, like a transfer to a host that never answers.
      changed.wait(lock, CurrentJobStop(), [] { return false; });
    };
    std::thread stopper([&] {
      std::unique_lock lock(mutex);
      changed.wait(lock, [&] { return blocked >= 1 && writtenSoFar == 3; });
      lock.unlock();
      stop.request_stop();
    });
    EXPECT_FALSE(RunOrderedPipeline(threads, 8, run.stages, 0));
    stopper.join();
    EXPECT_EQ(run.written, (std::vector<int>{0, 1, 2}));
    EXPECT_LE(run.readCount.load(), 3 + 8);
  }
}

}  // namespace
}  // namespace cenlu

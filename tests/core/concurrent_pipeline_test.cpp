// The ordered pipeline with fewer computing slots than threads: the items' waits on the
// network overlap while no more items than slots compute at once, and the writer still gets
// every item in input order.

#include "core/ordered_pipeline.h"
#include "platform/work_slots.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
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
  EXPECT_THROW(RunOrderedPipeline(4, 16, stages, 1), std::runtime_error);
  EXPECT_GE(worked.load(), 1);
}

}  // namespace
}  // namespace cenlu

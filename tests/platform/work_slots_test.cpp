#include "platform/work_slots.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace cenlu {
namespace {

using namespace std::chrono_literals;

TEST(ConcurrentWorkSlots, AFreedSlotGoesToTheEarliestWaitingRow) {
  WorkSlots slots(1);
  std::mutex mutex;
  std::vector<int> granted;
  std::vector<std::thread> threads;
  {
    WorkSlots::Held first(slots, 0);
    for (int order : {5, 3, 4}) {
      threads.emplace_back([&, order] {
        WorkSlots::Held held(slots, std::uint64_t(order));
        std::lock_guard guard(mutex);
        granted.push_back(order);
      });
      // Queued in the order 5, 3, 4 before the slot is freed.
      std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(slots.busy(), 1);
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(granted, (std::vector<int>{3, 4, 5}));
  EXPECT_EQ(slots.busy(), 0);
}

// A row that is starting takes a freed slot before rows that come back from their downloads,
// even earlier ones: its short start puts its requests on the network while the cores work.
TEST(ConcurrentWorkSlots, AStartingRowGoesBeforeRowsThatResume) {
  WorkSlots slots(1);
  std::mutex mutex;
  std::vector<int> granted;
  std::atomic<bool> inWait{false}, endWait{false};
  auto record = [&](int order) {
    std::lock_guard guard(mutex);
    granted.push_back(order);
  };
  std::thread resuming([&] {
    WorkSlots::Held held(slots, 1);
    {
      WorkSlots::Released waiting;
      inWait = true;
      EXPECT_TRUE(test::WaitFor([&] { return endWait.load(); }, 2000));
    }
    record(1);
  });
  ASSERT_TRUE(test::WaitFor([&] { return inWait.load(); }));
  std::thread starting;
  {
    WorkSlots::Held first(slots, 0);
    endWait = true;  // row 1 queues to resume
    std::this_thread::sleep_for(20ms);
    starting = std::thread([&] {
      WorkSlots::Held held(slots, 5);
      record(5);
    });
    std::this_thread::sleep_for(20ms);  // row 5 queues to start
    EXPECT_EQ(slots.busy(), 1);
  }
  resuming.join();
  starting.join();
  EXPECT_EQ(granted, (std::vector<int>{5, 1}));
  EXPECT_EQ(slots.busy(), 0);
}

TEST(ConcurrentWorkSlots, AWaitGivesTheSlotBackAndTakesItAgainAfter) {
  WorkSlots slots(1);
  std::atomic<bool> otherRan{false};
  std::atomic<bool> inWait{false};
  std::atomic<bool> endWait{false};
  std::thread waiter([&] {
    WorkSlots::Held held(slots, 0);
    {
      WorkSlots::Released waiting;
      inWait = true;
      // The other row can only end this wait if this row's slot was given back.
      EXPECT_TRUE(test::WaitFor([&] { return endWait.load(); }, 2000));
    }
    // Back in a slot: the other row must have left it.
    EXPECT_TRUE(otherRan.load());
    EXPECT_EQ(slots.busy(), 1);
  });
  ASSERT_TRUE(test::WaitFor([&] { return inWait.load(); }));
  std::thread other([&] {
    WorkSlots::Held held(slots, 1);  // only once the waiter has given its slot back
    otherRan = true;
    endWait = true;
    // The waiter is queued for the slot this row still holds.
    std::this_thread::sleep_for(30ms);
  });
  other.join();
  waiter.join();
  EXPECT_EQ(slots.busy(), 0);
}

TEST(ConcurrentWorkSlots, NeverMoreRowsAtWorkThanSlots) {
  WorkSlots slots(2);
  std::atomic<int> atWork{0}, most{0};
  std::vector<std::thread> threads;
  for (int order = 0; order < 8; ++order)
    threads.emplace_back([&, order] {
      WorkSlots::Held held(slots, std::uint64_t(order));
      for (int round = 0; round < 3; ++round) {
        const int now = ++atWork;
        int seen = most.load();
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
        std::this_thread::sleep_for(2ms);
        --atWork;
        WorkSlots::Released waiting;
        std::this_thread::sleep_for(2ms);
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(most.load(), 2);
  EXPECT_EQ(slots.busy(), 0);
}

TEST(ConcurrentWorkSlots, ReleasingWithoutASlotChangesNothing) {
  WorkSlots slots(1);
  {
    WorkSlots::Released waiting;  // this thread holds none
    EXPECT_EQ(slots.busy(), 0);
  }
  WorkSlots::Held held(slots, 7);
  EXPECT_EQ(slots.busy(), 1);
}

}  // namespace
}  // namespace cenlu

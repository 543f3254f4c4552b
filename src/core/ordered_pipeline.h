#pragma once
// An ordered pipeline: items are read one by one in input order, worked on by up to N
// threads at once, and handed to the writer in input order again. At most `window` items
// are between reading and writing, so memory stays bounded however long the input is.

#include "platform/work_slots.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace cenlu {

template <typename Item>
struct OrderedStages {
  // Serial, in input order: fills the next item; false when there is none.
  std::function<bool(Item&)> read;
  // Parallel: the work of one item. Must touch nothing that another item uses.
  std::function<void(Item&)> work;
  // Serial, in input order: false stops the run (nothing more is read or written).
  std::function<bool(Item&)> write;
  // Asked between items; true stops the run the same way.
  std::function<bool()> stopRequested;
};

// Runs the stages with `workers` threads (1 or less: everything on the calling thread) and
// at most `window` items in flight. With `computing` between 1 and workers - 1, only that many
// items are worked on at once outside their waits on the network (see WorkSlots): the other
// threads have their items' downloads under way meanwhile. Returns false when the writer or a
// stop request ended the run early. Items read but not yet written at that moment are
// dropped unwritten.
template <typename Item>
bool RunOrderedPipeline(int workers, std::size_t window, const OrderedStages<Item>& stages,
                        int computing = 0) {
  auto stop = [&] { return stages.stopRequested && stages.stopRequested(); };
  if (workers <= 1) {
    while (!stop()) {
      Item item{};
      if (!stages.read(item)) return true;
      stages.work(item);
      if (!stages.write(item)) return false;
    }
    return false;
  }
  if (window < std::size_t(workers)) window = std::size_t(workers);

  struct Slot {
    std::optional<Item> item;
    std::uint64_t order = 0;
    bool done = false;
  };
  std::optional<WorkSlots> computeSlots;
  if (computing >= 1 && computing < workers) computeSlots.emplace(computing);
  std::mutex mutex;
  std::condition_variable workReady, itemDone;
  std::deque<Slot> inFlight;   // inFlight.front() is the next item to write
  std::deque<Slot*> queue;  // read, not yet taken by a worker
  bool closing = false;
  std::exception_ptr failure;  // the first exception of a worker, rethrown to the caller

  std::vector<std::thread> threads;
  threads.reserve(std::size_t(workers));
  for (int w = 0; w < workers; ++w) {
    threads.emplace_back([&] {
      std::unique_lock lock(mutex);
      while (true) {
        workReady.wait(lock, [&] { return closing || !queue.empty(); });
        if (closing) return;
        Slot* slot = queue.front();
        queue.pop_front();
        lock.unlock();
        std::exception_ptr error;
        try {
          std::optional<WorkSlots::Held> held;
          if (computeSlots) held.emplace(*computeSlots, slot->order);
          stages.work(*slot->item);
        } catch (...) {
          error = std::current_exception();
        }
        lock.lock();
        if (error && !failure) failure = error;
        slot->done = true;
        itemDone.notify_all();
      }
    });
  }

  bool completed = true;
  bool exhausted = false;
  std::uint64_t readCount = 0;
  std::unique_lock lock(mutex);
  while (true) {
    if (failure) {
      completed = false;
      break;
    }
    // Write every finished item at the head, in order.
    while (!inFlight.empty() && inFlight.front().done && !failure) {
      Item item = std::move(*inFlight.front().item);
      inFlight.pop_front();
      lock.unlock();
      const bool ok = stages.write(item);
      lock.lock();
      if (!ok) {
        completed = false;
        break;
      }
    }
    if (!completed) break;
    if (failure) continue;  // ends the run at the top of the loop
    if (exhausted && inFlight.empty()) break;
    if (stop()) {
      completed = false;
      break;
    }
    if (!exhausted && inFlight.size() < window) {
      lock.unlock();
      Item item{};
      const bool have = stages.read(item);
      lock.lock();
      if (!have) {
        exhausted = true;
        continue;
      }
      // A deque keeps the addresses of its elements when it grows at either end.
      inFlight.push_back(Slot{std::move(item), readCount++, false});
      queue.push_back(&inFlight.back());
      workReady.notify_one();
      continue;
    }
    itemDone.wait(lock, [&] { return failure || (!inFlight.empty() && inFlight.front().done); });
  }
  closing = true;
  workReady.notify_all();
  lock.unlock();
  for (auto& t : threads) t.join();
  if (failure) std::rethrow_exception(failure);
  return completed;
}

}  // namespace cenlu

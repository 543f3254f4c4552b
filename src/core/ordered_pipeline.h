#pragma once
// An ordered pipeline: items are read one by one in input order, worked on by up to N
// threads at once, and handed to the writer in input order again. At most `window` items
// are between reading and writing, so memory stays bounded however long the input is.

#include "platform/job_stop.h"
#include "platform/work_slots.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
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
  // The job's stop: nothing more is read, the work in progress winds down (every thread runs
  // in the token's JobStopScope, so its waits end), and only the items whose work ended
  // before the stop are written, up to the first that did not.
  std::stop_token stop;
};

// Runs the stages with `workers` threads (1 or less: everything on the calling thread) and
// at most `window` items in flight. With `computing` between 1 and workers - 1, only that many
// items are worked on at once outside their waits on the network (see WorkSlots): the other
// threads have their items' downloads under way meanwhile. Returns false when the writer or a
// stop ended the run early. Items read but not yet written at that moment are dropped
// unwritten. An exception of any stage ends the run the same way and is rethrown once every
// thread has ended; so is a thread that cannot be started.
template <typename Item>
[[nodiscard]] bool RunOrderedPipeline(int workers, std::size_t window,
                                      const OrderedStages<Item>& stages, int computing = 0) {
  // The run's own stop: the job's, and also the end of the run for any other reason (the
  // writer refusing, an exception), so that the rows in progress wind down at once.
  std::stop_source ending;
  std::stop_callback forward(stages.stop, [&ending] { ending.request_stop(); });
  const std::stop_token stop = ending.get_token();
  JobStopScope scope(stop);
  if (workers <= 1) {
    while (!stop.stop_requested()) {
      Item item{};
      if (!stages.read(item)) return true;
      stages.work(item);
      if (stop.stop_requested()) return false;  // its work may have been cut short
      if (!stages.write(item)) return false;
    }
    return false;
  }
  if (window < std::size_t(workers)) window = std::size_t(workers);

  struct Slot {
    std::optional<Item> item;
    std::uint64_t order = 0;
    bool done = false;
    bool whole = false;  // its work ended, without an exception, before any stop
  };
  std::optional<WorkSlots> computeSlots;
  if (computing >= 1 && computing < workers) computeSlots.emplace(computing);
  std::mutex mutex;
  std::condition_variable_any workReady, itemDone;
  std::deque<Slot> inFlight;  // inFlight.front() is the next item to write
  std::deque<Slot*> queue;    // read, not yet taken by a worker
  bool closing = false;
  std::exception_ptr failure;  // the first exception, rethrown to the caller

  // Every path out of this function, an exception included, ends the workers and waits for
  // them: they use this frame's variables.
  struct Workers {
    std::stop_source& ending;
    std::mutex& mutex;
    bool& closing;
    std::deque<Slot*>& queue;
    std::condition_variable_any& workReady;
    std::vector<std::thread> threads;
    void Join() {
      {
        std::lock_guard guard(mutex);
        closing = true;
        queue.clear();  // items not started are dropped
      }
      ending.request_stop();
      workReady.notify_all();
      for (auto& t : threads)
        if (t.joinable()) t.join();
    }
    ~Workers() { Join(); }
  } pool{ending, mutex, closing, queue, workReady, {}};

  try {
    pool.threads.reserve(std::size_t(workers));
    for (int w = 0; w < workers; ++w) {
      pool.threads.emplace_back([&] {
        JobStopScope workerScope(stop);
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
          const bool whole = !error && !stop.stop_requested();
          lock.lock();
          if (error && !failure) failure = error;
          slot->done = true;
          slot->whole = whole;
          itemDone.notify_all();
        }
      });
    }
  } catch (...) {
    std::lock_guard guard(mutex);
    failure = std::current_exception();  // a thread that could not be started
  }

  bool completed = true;
  bool exhausted = false;
  std::uint64_t readCount = 0;
  {
    // Wakes the writer's wait below at the stop.
    std::stop_callback wake(stop, [&] {
      std::lock_guard guard(mutex);
      itemDone.notify_all();
    });
    std::unique_lock lock(mutex);
    while (!failure) {
      // Write every finished item at the head, in order; after a stop only those whose work
      // ended before it.
      while (!failure && !inFlight.empty() && inFlight.front().done && inFlight.front().whole) {
        Item item = std::move(*inFlight.front().item);
        inFlight.pop_front();
        lock.unlock();
        bool ok = false;
        try {
          ok = stages.write(item);
        } catch (...) {
          lock.lock();
          if (!failure) failure = std::current_exception();
          break;
        }
        lock.lock();
        if (!ok) {
          completed = false;
          break;
        }
      }
      if (!completed || failure) break;
      if (exhausted && inFlight.empty()) break;
      if (stop.stop_requested()) {
        completed = false;
        break;
      }
      if (!exhausted && inFlight.size() < window) {
        lock.unlock();
        Item item{};
        bool have = false;
        try {
          have = stages.read(item);
        } catch (...) {
          lock.lock();
          if (!failure) failure = std::current_exception();
          break;
        }
        lock.lock();
        if (!have) {
          exhausted = true;
          continue;
        }
        // A deque keeps the addresses of its elements when it grows at either end.
        inFlight.push_back(Slot{std::move(item), readCount++, false, false});
        queue.push_back(&inFlight.back());
        workReady.notify_one();
        continue;
      }
      itemDone.wait(lock, [&] {
        return failure || stop.stop_requested() || (!inFlight.empty() && inFlight.front().done);
      });
    }
  }
  pool.Join();
  if (failure) std::rethrow_exception(failure);
  return completed;
}

}  // namespace cenlu

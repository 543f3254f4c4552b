#pragma once
// Slots for the rows being computed at once. A row that waits on the network gives its slot
// back for the wait, so the cores compute other rows while its pictures arrive; when it gets
// its answers it queues for a slot again. A freed slot goes first to a row that is starting:
// the work before a row's first download is short, and taking it first puts the row's
// requests on the network while the cores are busy, instead of when they run out of work.
// Among rows of the same kind, the one that comes first in input order gets it, so the
// writer, which takes rows in that order, is never starved by later rows.
//
// What a stage may rely on: the slot is this thread's (kept in a thread-local record), so a
// row's work runs on one thread from start to end; any wait on the network that can last
// belongs inside a Released scope (the download pool and the verification gate do that), and
// nothing taken from another row may be held across it. When the job is stopped
// (platform/job_stop.h) a waiting row gets no slot and goes on without one: it only winds
// down then, and nothing waits for the rows ahead of it.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <set>
#include <utility>

namespace cenlu {

class WorkSlots {
 public:
  explicit WorkSlots(int slots);
  WorkSlots(const WorkSlots&) = delete;
  WorkSlots& operator=(const WorkSlots&) = delete;

  // Holds a slot on this thread for the scope, for the row numbered `order`.
  class Held {
   public:
    Held(WorkSlots& slots, std::uint64_t order);
    ~Held();
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
  };

  // Gives this thread's slot back for the scope and queues for it again at the end; nothing
  // on a thread that holds none. Every wait on the network of a row runs inside one.
  class Released {
   public:
    Released();
    ~Released();
    Released(const Released&) = delete;
    Released& operator=(const Released&) = delete;

   private:
    bool released_ = false;
  };

  // Slots taken at this moment (for tests).
  int busy() const;

 private:
  // A waiting row: starting rows (false) before resuming ones, then input order.
  using Waiting = std::pair<bool, std::uint64_t>;
  // False, with no slot taken, when the job was stopped while waiting.
  bool Acquire(std::uint64_t order, bool resuming);
  void Release();

  mutable std::mutex mutex_;
  std::condition_variable_any freed_;
  const int slots_;
  int busy_ = 0;
  std::set<Waiting> waiting_;
};

}  // namespace cenlu

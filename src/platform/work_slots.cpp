#include "platform/work_slots.h"

#include "platform/job_stop.h"

#include <type_traits>

namespace cenlu {
namespace {

// What this thread holds. Plain values: a thread that ends has nothing to clean up.
struct ThreadHold {
  WorkSlots* slots = nullptr;
  std::uint64_t order = 0;
  bool holding = false;
};
thread_local ThreadHold tHold;
// Thread-local values stay plain: see job_stop.cpp.
static_assert(std::is_trivially_destructible_v<ThreadHold>);

}  // namespace

WorkSlots::WorkSlots(int slots) : slots_(slots < 1 ? 1 : slots) {}

int WorkSlots::busy() const {
  std::lock_guard guard(mutex_);
  return busy_;
}

bool WorkSlots::Acquire(std::uint64_t order, bool resuming) {
  std::unique_lock lock(mutex_);
  const Waiting self{resuming, order};
  waiting_.insert(self);
  const bool got = freed_.wait(lock, CurrentJobStop(),
                               [&] { return busy_ < slots_ && *waiting_.begin() == self; });
  waiting_.erase(self);
  if (got) ++busy_;
  // The next in line may fit too (or may now be first).
  if (busy_ < slots_ && !waiting_.empty()) freed_.notify_all();
  return got;
}

void WorkSlots::Release() {
  std::lock_guard guard(mutex_);
  --busy_;
  freed_.notify_all();
}

WorkSlots::Held::Held(WorkSlots& slots, std::uint64_t order) {
  const bool got = slots.Acquire(order, false);
  tHold = ThreadHold{&slots, order, got};
}

WorkSlots::Held::~Held() {
  if (tHold.holding) tHold.slots->Release();
  tHold = ThreadHold{};
}

WorkSlots::Released::Released() {
  if (!tHold.holding) return;
  tHold.slots->Release();
  tHold.holding = false;
  released_ = true;
}

WorkSlots::Released::~Released() {
  if (!released_) return;
  tHold.holding = tHold.slots->Acquire(tHold.order, true);
}

}  // namespace cenlu

/*
 * Gives the system time as decimal milliseconds, holds a thread until a time has passed or its job
 * is stopped, and splits a moment into local calendar fields.
 */
#include "platform/clock.h"

#include "platform/job_stop.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace cenlu {

std::string MillisText(std::int64_t millis) { return std::to_string(millis < 0 ? 0 : millis); }

std::string NowMillis() {
  using namespace std::chrono;
  return MillisText(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

void pumpingWait(int milliseconds) {
  if (milliseconds <= 0) return;
  // Ends early when this thread's job is stopped.
  std::mutex mutex;
  std::condition_variable_any never;
  std::unique_lock lock(mutex);
  // The predicate is always false, so a spurious wake-up goes back to waiting.
  never.wait_for(lock, CurrentJobStop(), std::chrono::milliseconds(milliseconds), [] { return false; });
}

std::tm LocalTime(std::time_t moment) {
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &moment);
#else
  localtime_r(&moment, &local);
#endif
  return local;
}

}  // namespace cenlu

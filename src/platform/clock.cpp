#include "platform/clock.h"

#include <chrono>
#include <thread>

namespace cenlu {

std::string MillisText(std::int64_t millis) { return std::to_string(millis < 0 ? 0 : millis); }

std::string NowMillis() {
  using namespace std::chrono;
  return MillisText(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

void PumpingWait(int milliseconds) {
  if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace cenlu

#include "platform/clock.h"

#include <chrono>
#include <thread>

namespace cenlu {

std::string MillisText(std::int64_t millis) { return std::to_string(millis < 0 ? 0 : millis); }

std::string NowMillis() {
  using namespace std::chrono;
  return MillisText(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

void pumpingWait(int milliseconds) {
  if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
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

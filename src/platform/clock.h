#pragma once
#include <cstdint>
#include <ctime>
#include <string>

namespace cenlu {

// Milliseconds since 1970-01-01 00:00:00 UTC as a decimal text (13 digits today).
std::string NowMillis();
std::string MillisText(std::int64_t millis);
// Waits the given milliseconds. The GUI keeps its own event loop on the interface thread;
// workers simply sleep, so this is the wait of every non-GUI caller.
void pumpingWait(int milliseconds);
// The local calendar time of a moment (thread-safe).
std::tm LocalTime(std::time_t moment);

}  // namespace cenlu

#pragma once
// Ctrl+C of the command-line program: the first one stops the job (the rows whose work is
// whole are written and the package gets its name), a second one ends the process at once.
// On Linux SIGINT and SIGTERM are taken by a thread of their own (blocked everywhere else,
// so the threads started later inherit the mask); on Windows the console's control handler
// does the same for Ctrl+C, Ctrl+Break and closing the console.

#include <stop_token>

namespace cenlu {

// Exit code of a run ended by Ctrl+C or a termination request (128 + SIGINT, as shells
// report it).
inline constexpr int kInterruptedExitCode = 130;

// Turns the requests into `source.request_stop()` for the rest of the process's life. Call
// once, before any other thread is started.
void StopOnInterrupt(std::stop_source source);
// True once a request came.
bool Interrupted();

}  // namespace cenlu

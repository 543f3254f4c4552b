#include "platform/interrupt.h"

#include <atomic>
#include <cstdlib>
#include <thread>
#include <utility>

#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
#include <unistd.h>

#include <csignal>
#endif

namespace cenlu {
namespace {

std::atomic<int> gRequests{0};
std::stop_source* gSource = nullptr;  // set once, never freed: the handlers may run at exit

void OnRequest() {
  if (gRequests.fetch_add(1) >= 1) {
    // The second request: the person wants out now.
#ifdef _WIN32
    ExitProcess(kInterruptedExitCode);
#else
    _exit(kInterruptedExitCode);
#endif
  }
  gSource->request_stop();
}

#ifdef _WIN32
BOOL WINAPI OnConsoleEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
      OnRequest();
      return TRUE;
    default:
      return FALSE;
  }
}
#endif

}  // namespace

void StopOnInterrupt(std::stop_source source) {
  if (gSource) {
    *gSource = std::move(source);
    return;
  }
  gSource = new std::stop_source(std::move(source));
#ifdef _WIN32
  SetConsoleCtrlHandler(&OnConsoleEvent, TRUE);
#else
  // Handled on a thread of its own, where stopping the job may take locks (a signal handler
  // may not).
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  std::thread([set] {
    for (;;) {
      int signal = 0;
      if (sigwait(&set, &signal) == 0) OnRequest();
    }
  }).detach();
#endif
}

bool Interrupted() { return gRequests.load() > 0; }

}  // namespace cenlu

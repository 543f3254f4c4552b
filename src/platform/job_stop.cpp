#include "platform/job_stop.h"

#include <type_traits>
#include <utility>

namespace cenlu {
namespace {

// The token of the innermost scope, which owns it. A plain pointer, so a thread that ends
// has no thread-local value to destroy: the Windows build's thread-local storage frees a
// thread's values before it runs their destructors, and a destructor there would work on
// freed memory (a token's destructor writes its reference count).
thread_local const std::stop_token* tJobStop = nullptr;
static_assert(std::is_trivially_destructible_v<decltype(tJobStop)>);

}  // namespace

std::stop_token CurrentJobStop() { return tJobStop ? *tJobStop : std::stop_token(); }

bool JobStopRequested() { return tJobStop && tJobStop->stop_requested(); }

JobStopScope::JobStopScope(std::stop_token token)
    : token_(std::move(token)), previous_(std::exchange(tJobStop, &token_)) {}

JobStopScope::~JobStopScope() { tJobStop = previous_; }

}  // namespace cenlu

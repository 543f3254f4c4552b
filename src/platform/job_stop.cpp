/*
 * Holds one stop token per thread; a scope swaps its own in and puts the previous one back, so
 * scopes can nest.
 */
#include "platform/job_stop.h"

#include <utility>

namespace cenlu {
namespace {

thread_local std::stop_token tJobStop;

}  // namespace

std::stop_token CurrentJobStop() { return tJobStop; }

bool JobStopRequested() { return tJobStop.stop_requested(); }

JobStopScope::JobStopScope(std::stop_token token)
    : previous_(std::exchange(tJobStop, std::move(token))) {}

JobStopScope::~JobStopScope() { tJobStop = std::move(previous_); }

}  // namespace cenlu

#pragma once
// libcurl's global state must be set up once, before the first handle of any thread.

namespace cenlu {

void EnsureCurlReady();

}  // namespace cenlu

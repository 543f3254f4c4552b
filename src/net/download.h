#pragma once
// The picture download every stage uses: a GET with the default headers and the given
// time-out for resolve, connect, send and receive. "Successful" means a body longer than
// 50 bytes; a failure is an empty result, never an exception.

#include <string>
#include <string_view>

namespace cenlu {

// Returns the body, or "" when the download failed or the body is 50 bytes or shorter.
std::string DownloadPicture(std::string_view url, int timeoutMs = 5000);

}  // namespace cenlu

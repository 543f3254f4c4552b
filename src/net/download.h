#pragma once
// The picture download every stage uses: a GET with the default headers and the given
// time-out for resolve, connect, send and receive. "Successful" means a 2xx answer with a
// body longer than 50 bytes; a failure is an empty result, never an exception.

#include "net/http_client.h"

#include <string>
#include <string_view>
#include <vector>

namespace cenlu {

// Why a picture download gave no picture, as the run report tells the seller.
enum class DownloadFailure {
  kNone,
  kRefusedAddress,  // not an address the program fetches
  kUnreachable,
  kTimedOut,
  kTooLarge,
  kHttpStatus,   // the server answered with an error status (`status`)
  kNotAPicture,  // an answer of 50 bytes or less
  kStopped,
  kOther,
};
struct DownloadOutcome {
  DownloadFailure failure = DownloadFailure::kNone;
  long status = 0;  // the HTTP status when there was an answer
};
// The outcome of a download-style request that gave `body`.
DownloadOutcome OutcomeOf(const HttpRequest& request, const std::string& body);

// Returns the body, or "" when the download failed or the body is 50 bytes or shorter.
[[nodiscard]] std::string DownloadPicture(std::string_view url, int timeoutMs = 5000);

// DownloadPicture for every address at the same time, through the process's download pool
// (its connection limits hold across every row downloading at once). The results in the
// order of the addresses. Together the bodies stay under 128 MB: the pictures that would pass
// it fail like any other download.
// With `outcomes`, it receives why each failed one failed, in the same order.
[[nodiscard]] std::vector<std::string> DownloadPictures(
    const std::vector<std::string>& urls, int timeoutMs = 5000,
    std::vector<DownloadOutcome>* outcomes = nullptr);

}  // namespace cenlu

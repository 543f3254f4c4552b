#include "net/download.h"

#include "net/download_pool.h"
#include "net/http_client.h"
#include "platform/config.h"

namespace cenlu {
namespace {

// The pictures one call fetches are all in memory until the row has written them; together
// they stay under this (a row asks for far less: its description's pictures rarely pass
// 20 MB), so rows in flight times this bounds the downloads' memory.
constexpr std::size_t kPicturesBytesPerCall = std::size_t{128} * 1024 * 1024;

HttpRequest PictureRequest(std::string_view url, int timeoutMs) {
  HttpRequest request;
  request.url = std::string(url);
  request.timeoutMs = timeoutMs;  // 0 or less: the download style's 15 s
  request.deadlineMs = ReadNetworkLimits(Config::Current()).pictureDeadlineSeconds * 1000;
  return request;
}

// An error page is no picture, however long; anything this short is a placeholder.
bool IsPictureAnswer(const HttpRequest& request, const std::string& body) {
  return request.status >= 200 && request.status <= 299 && body.size() > 50;
}

}  // namespace

DownloadOutcome OutcomeOf(const HttpRequest& request, const std::string& body) {
  DownloadOutcome outcome;
  outcome.status = request.status;
  if (!request.completed) {
    switch (request.failure) {
      case TransferFailure::kNoAddress:
        outcome.failure = DownloadFailure::kRefusedAddress;
        break;
      case TransferFailure::kUnreachable:
        outcome.failure = DownloadFailure::kUnreachable;
        break;
      case TransferFailure::kTimedOut:
        outcome.failure = DownloadFailure::kTimedOut;
        break;
      case TransferFailure::kTooLarge:
        outcome.failure = DownloadFailure::kTooLarge;
        break;
      case TransferFailure::kStopped:
        outcome.failure = DownloadFailure::kStopped;
        break;
      case TransferFailure::kNone:
      case TransferFailure::kOther:
        outcome.failure = DownloadFailure::kOther;
        break;
    }
  } else if (request.status < 200 || request.status > 299) {
    outcome.failure = DownloadFailure::kHttpStatus;
  } else if (!IsPictureAnswer(request, body)) {
    outcome.failure = DownloadFailure::kNotAPicture;
  }
  return outcome;
}

std::string DownloadPicture(std::string_view url, int timeoutMs) {
  HttpRequest request = PictureRequest(url, timeoutMs);
  std::string body = HttpClient::comRequest(request);
  if (!IsPictureAnswer(request, body)) return {};
  return body;
}

std::vector<std::string> DownloadPictures(const std::vector<std::string>& urls, int timeoutMs,
                                          std::vector<DownloadOutcome>* outcomes) {
  std::vector<HttpRequest> requests;
  requests.reserve(urls.size());
  for (const std::string& url : urls) requests.push_back(PictureRequest(url, timeoutMs));
  std::vector<std::string> bodies = DownloadPool::Shared().Run(requests, kPicturesBytesPerCall);
  if (outcomes) outcomes->assign(bodies.size(), {});
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    // The outcome judges the answer once: no failure means a picture.
    const DownloadOutcome outcome = OutcomeOf(requests[i], bodies[i]);
    if (outcome.failure != DownloadFailure::kNone) bodies[i].clear();
    if (outcomes) (*outcomes)[i] = outcome;
  }
  return bodies;
}

}  // namespace cenlu

#include "net/download.h"

#include "net/http_client.h"

namespace cenlu {

std::string DownloadPicture(std::string_view url, int timeoutMs) {
  HttpRequest request;
  request.url = std::string(url);
  request.timeoutMs = timeoutMs;  // 0 or less: the download style's 15 s
  std::string body = HttpClient::comRequest(request);
  // An error page is no picture, however long; anything this short is a placeholder.
  if (request.status < 200 || request.status > 299 || body.size() <= 50) return {};
  return body;
}

}  // namespace cenlu

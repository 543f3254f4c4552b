#include "net/download.h"

#include "net/http_client.h"

namespace cenlu {

std::string DownloadPicture(std::string_view url, int timeoutMs) {
  HttpRequest request;
  request.url = std::string(url);
  request.timeoutMs = timeoutMs;  // 0 or less: the download style's 15 s
  std::string body = HttpClient::comRequest(request);
  // Anything this short is an error page or a placeholder, never a picture.
  if (body.size() <= 50) return {};
  return body;
}

}  // namespace cenlu

#include "net/ftp_client.h"

#include "net/curl_setup.h"
#include "platform/files.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace cenlu {
namespace {

// A program file; anything far larger is not an update.
constexpr curl_off_t kMaxDownloadBytes = 1024LL * 1024 * 1024;

size_t WriteToFile(char* data, size_t size, size_t count, void* file) {
  return std::fwrite(data, size, count, static_cast<std::FILE*>(file));
}

size_t DiscardBody(char*, size_t size, size_t count, void*) { return size * count; }

CURL* Curl(void* handle) { return static_cast<CURL*>(handle); }

long Seconds(int ms) { return ms <= 0 ? 1 : (ms + 999) / 1000; }

}  // namespace

FtpClient::~FtpClient() { close(); }

FtpClient::FtpClient(FtpClient&& other) noexcept { *this = std::move(other); }

FtpClient& FtpClient::operator=(FtpClient&& other) noexcept {
  if (this != &other) {
    close();
    handle_ = other.handle_;
    connectTo_ = std::move(other.connectTo_);
    host_ = std::move(other.host_);
    port_ = other.port_;
    connectMs_ = other.connectMs_;
    responseMs_ = other.responseMs_;
    stallMs_ = other.stallMs_;
    totalMs_ = other.totalMs_;
    deadline_ = other.deadline_;
    other.handle_ = nullptr;
  }
  return *this;
}

void FtpClient::setTimeouts(int connectMs, int responseMs, int stallMs, int totalMs) {
  connectMs_ = connectMs;
  responseMs_ = responseMs;
  stallMs_ = stallMs;
  totalMs_ = totalMs;
}

bool FtpClient::armDeadline() {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                  deadline_ - std::chrono::steady_clock::now())
                  .count();
  if (left <= 0) return false;
  CURL* curl = Curl(handle_);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(left));
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS,
                   static_cast<long>(std::min<long long>(connectMs_, left)));
  return true;
}

bool FtpClient::connect(std::string_view host, std::string_view user, std::string_view password,
                        int port) {
  close();
  if (host.empty() || port <= 0 || port > 65535) return false;
  deadline_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(totalMs_);
  EnsureCurlReady();
  CURL* curl = curl_easy_init();
  if (curl == nullptr) return false;
  handle_ = curl;
  host_ = std::string(host);
  port_ = port;
  std::string userText(user.empty() ? std::string_view("anonymous") : user);
  std::string passwordText(password);

  // The host mapping, the CA bundle and the proxy of every other request. Through an HTTP
  // proxy the control and the data connection go as tunnels, so the login and passive
  // transfers work as they do direct.
  const NetworkSettings settings = NetworkSettings::Read();
  Slist connectTo;
  ApplyNetworkSettings(curl, settings, connectTo);
  connectTo_ = {connectTo.release(), curl_slist_free_all};
  if (!settings.proxy.empty()) curl_easy_setopt(curl, CURLOPT_HTTPPROXYTUNNEL, 1L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "ftp");
  curl_easy_setopt(curl, CURLOPT_USERNAME, userText.c_str());
  curl_easy_setopt(curl, CURLOPT_PASSWORD, passwordText.c_str());
  curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, Seconds(responseMs_));
  ApplyTimeouts(curl, connectMs_, Seconds(stallMs_));
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, kMaxDownloadBytes);
  curl_easy_setopt(curl, CURLOPT_FTP_USE_EPSV, 1L);  // passive only: no CURLOPT_FTPPORT

  // Log in without transferring anything; the control connection stays open in the handle.
  curl_easy_setopt(curl, CURLOPT_URL, urlFor("").c_str());
  curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, DiscardBody);
  if (!armDeadline() || curl_easy_perform(curl) != CURLE_OK) {
    close();
    return false;
  }
  return true;
}

bool FtpClient::downloadFile(std::string_view remotePath, std::string_view localPath, bool ascii) {
  if (!isConnected() || remotePath.empty() || localPath.empty()) return false;
  if (!armDeadline()) return false;
  const std::string partial = std::string(localPath) + ".download";
  std::FILE* file = OpenFile(partial, "wb");
  if (file == nullptr) return false;
  CURL* curl = Curl(handle_);
  curl_easy_setopt(curl, CURLOPT_URL, urlFor(remotePath).c_str());
  curl_easy_setopt(curl, CURLOPT_NOBODY, 0L);
  curl_easy_setopt(curl, CURLOPT_TRANSFERTEXT, ascii ? 1L : 0L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteToFile);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, file);
  CURLcode code = curl_easy_perform(curl);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, DiscardBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, nullptr);
  bool written = std::fclose(file) == 0;

  // A partial file that cannot be deleted is never taken for the download: only a whole one
  // is moved to `localPath`, and the next attempt writes the partial name afresh.
  if (code != CURLE_OK || !written) {
    (void)DeleteFileAt(partial);
    return false;
  }
  if (!MoveFileTo(partial, localPath)) {  // replaces an existing file
    (void)DeleteFileAt(partial);
    return false;
  }
  return true;
}

bool FtpClient::close() {
  if (handle_ == nullptr) return false;
  curl_easy_cleanup(Curl(handle_));
  handle_ = nullptr;
  connectTo_.reset();
  return true;
}

std::string FtpClient::urlFor(std::string_view remotePath) const {
  std::string url = "ftp://";
  if (host_.find(':') != std::string::npos && host_.front() != '[') {
    url += "[" + host_ + "]";
  } else {
    url += host_;
  }
  url += ":" + std::to_string(port_) + "/";
  // Relative to the login folder; each segment is escaped so that names with spaces or
  // non-ASCII bytes reach the server unchanged.
  size_t start = 0;
  while (start <= remotePath.size() && !remotePath.empty()) {
    size_t slash = remotePath.find('/', start);
    std::string_view segment = remotePath.substr(
        start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    char* escaped = curl_easy_escape(nullptr, segment.data(), static_cast<int>(segment.size()));
    if (escaped != nullptr) {
      url += escaped;
      curl_free(escaped);
    }
    if (slash == std::string_view::npos) break;
    url += "/";
    start = slash + 1;
  }
  return url;
}

}  // namespace cenlu

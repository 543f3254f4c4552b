#pragma once
// A small FTP client for the update download: connect, fetch one file, close. Passive mode
// always; every wait is bounded, and so is the whole session, so an update server that stops
// answering or feeds a file byte by byte cannot hold the update thread.

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

struct curl_slist;

namespace cenlu {

class FtpClient {
 public:
  FtpClient() = default;
  ~FtpClient();
  // One control connection belongs to one object.
  FtpClient(const FtpClient&) = delete;
  FtpClient& operator=(const FtpClient&) = delete;
  FtpClient(FtpClient&& other) noexcept;
  FtpClient& operator=(FtpClient&& other) noexcept;

  bool isConnected() const { return handle_ != nullptr; }
  // Logs in (user "anonymous" with an empty password unless given). False, and closed, when
  // the host does not answer or refuses the login.
  [[nodiscard]] bool connect(std::string_view host, std::string_view user = "anonymous",
                             std::string_view password = {}, int port = 21);
  // Binary unless `ascii`. The file arrives under a temporary name beside `localPath` and
  // replaces it only when complete, so a broken transfer leaves no half file behind. False
  // without touching anything when not connected.
  [[nodiscard]] bool downloadFile(std::string_view remotePath, std::string_view localPath,
                                  bool ascii = false);
  bool close();

  // Time-outs in milliseconds: connecting, each server answer, and a transfer that moves
  // fewer than 1 byte per second for `stallMs`. `totalMs` bounds everything from the start of
  // connect() on: the login and every download together; a transfer still running then fails.
  void setTimeouts(int connectMs, int responseMs, int stallMs, int totalMs = kDefaultTotalMs);

  static constexpr int kDefaultTotalMs = 10 * 60 * 1000;

 private:
  std::string urlFor(std::string_view remotePath) const;
  // Gives the next transfer what is left of the session's time; false when nothing is.
  bool armDeadline();

  void* handle_ = nullptr;  // CURL*, kept between calls so the control connection is reused
  // The handle's host mapping list, freed after the handle.
  std::unique_ptr<curl_slist, void (*)(curl_slist*)> connectTo_{nullptr, nullptr};
  std::string host_;
  int port_ = 21;
  int connectMs_ = 10000;
  int responseMs_ = 15000;
  int stallMs_ = 30000;
  int totalMs_ = kDefaultTotalMs;
  std::chrono::steady_clock::time_point deadline_{};
};

}  // namespace cenlu

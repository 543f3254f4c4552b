#pragma once
// A small FTP client for the update download: connect, fetch one file, close. Passive mode
// always; every wait is bounded so an update server that stops answering cannot hang the
// update thread.

#include <string>
#include <string_view>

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
  bool connect(std::string_view host, std::string_view user = "anonymous",
               std::string_view password = {}, int port = 21);
  // Binary unless `ascii`. The file arrives under a temporary name beside `localPath` and
  // replaces it only when complete, so a broken transfer leaves no half file behind. False
  // without touching anything when not connected.
  bool downloadFile(std::string_view remotePath, std::string_view localPath, bool ascii = false);
  bool close();

  // Time-outs in milliseconds: connecting, each server answer, and a transfer that moves
  // fewer than 1 byte per second for `stallMs`.
  void setTimeouts(int connectMs, int responseMs, int stallMs);

 private:
  std::string urlFor(std::string_view remotePath) const;

  void* handle_ = nullptr;  // CURL*, kept between calls so the control connection is reused
  std::string host_;
  int port_ = 21;
  int connectMs_ = 10000;
  int responseMs_ = 15000;
  int stallMs_ = 30000;
};

}  // namespace cenlu

#pragma once
// An HTTP server on 127.0.0.1 for the pictures and pages a test needs. Every host name is
// mapped to it through the configuration's connect_to, so addresses keep their real form.

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace cenlu::test {

class PictureServer {
 public:
  PictureServer();
  ~PictureServer();
  PictureServer(const PictureServer&) = delete;
  PictureServer& operator=(const PictureServer&) = delete;

  int port() const { return port_; }
  // Serves `bytes` at the path (the part of the address after the host, query excluded).
  void Put(const std::string& path, std::string bytes);
  // Serves every file below `folder` at its relative path.
  void PutFolder(const std::string& folder);
  int Hits(const std::string& path) const;
  int TotalHits() const { return total_; }
  // Milliseconds to wait before answering a request for a path (called from the server's
  // threads at once, so it must be thread-safe). Set before the requests come.
  void DelayAnswers(std::function<int(const std::string& path)> delayMs) {
    delay_ = std::move(delayMs);
  }

  // cenlu.ini text that maps every host to this server.
  std::string ConfigText() const;
  // Writes that config into `folder`/cenlu.ini and makes it the process's current config.
  std::string InstallConfig(const std::string& folder) const;

 private:
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::map<std::string, std::string> files_;
  std::map<std::string, int> hits_;
  std::atomic<int> total_{0};
  std::function<int(const std::string&)> delay_;
};

}  // namespace cenlu::test

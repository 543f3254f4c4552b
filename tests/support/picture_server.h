#pragma once
// An HTTP server on 127.0.0.1 for the pictures and pages a test needs. Every host name can be
// mapped to it through the configuration's connect_to, so addresses keep their real form; or
// a test addresses it directly with Url().

#include "support/local_server.h"

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace cenlu::test {

class PictureServer {
 public:
  PictureServer();

  int port() const { return server_.port(); }
  // Serves `bytes` at the path (the part of the address after the host, query excluded),
  // after `delayMs` when the test needs a slow answer. Other paths answer 404.
  void Put(const std::string& path, std::string bytes, int delayMs = 0);
  // Serves every file below `folder` at its relative path.
  void PutFolder(const std::string& folder);
  int Hits(const std::string& path) const;
  int TotalHits() const { return total_; }
  // scheme + "://127.0.0.1:PORT" + path.
  std::string Url(const std::string& path, const std::string& scheme = "http") const;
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
  struct Route {
    std::string bytes;
    int delayMs = 0;
  };
  mutable std::mutex mutex_;
  std::map<std::string, Route> routes_;
  std::map<std::string, int> hits_;
  std::atomic<int> total_{0};
  std::function<int(const std::string&)> delay_;
  LocalServer server_;  // last: stopped before the routes it reads go
};

}  // namespace cenlu::test

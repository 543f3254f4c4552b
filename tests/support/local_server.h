#pragma once
// An in-process cpp-httplib server on 127.0.0.1 with a port of its own: the one way the tests
// start a web server. Register handlers on server(), then Start(); it returns once the server
// accepts requests.

#include <memory>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace cenlu::test {

class LocalServer {
 public:
  // With a certificate and key the server speaks TLS.
  explicit LocalServer(const std::string& certFile = {}, const std::string& keyFile = {});
  ~LocalServer();
  LocalServer(const LocalServer&) = delete;
  LocalServer& operator=(const LocalServer&) = delete;

  httplib::Server& server() { return *server_; }
  // Binds a free port and serves on a thread of its own; throws when the server does not come
  // up, so the test fails there instead of hanging in its first request.
  void Start();
  void Stop();

  int port() const { return port_; }
  // "http://127.0.0.1:PORT" + path (https for a TLS server).
  std::string url(const std::string& path = "/") const;

 private:
  std::unique_ptr<httplib::Server> server_;
  bool tls_ = false;
  int port_ = 0;
  std::thread thread_;
};

}  // namespace cenlu::test

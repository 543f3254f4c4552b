#include "support/local_server.h"

#include "support/test_support.h"

#include <httplib.h>

#include <stdexcept>

namespace cenlu::test {

namespace {

std::unique_ptr<httplib::Server> MakeServer(const std::string& certFile,
                                            const std::string& keyFile) {
  if (certFile.empty()) return std::make_unique<httplib::Server>();
#ifdef CPPHTTPLIB_OPENSSL_SUPPORT
  return std::make_unique<httplib::SSLServer>(certFile.c_str(), keyFile.c_str());
#else
  // The Windows build's header-only cpp-httplib has no TLS.
  (void)keyFile;
  throw std::runtime_error("local server: this build of cpp-httplib has no TLS");
#endif
}

}  // namespace

LocalServer::LocalServer(const std::string& certFile, const std::string& keyFile)
    : server_(MakeServer(certFile, keyFile)), tls_(!certFile.empty()) {}

LocalServer::~LocalServer() { Stop(); }

void LocalServer::Start() {
  // Answers leave in one segment, as real servers send them; otherwise every answer whose body
  // goes out apart from its header waits for the client's delayed acknowledgement (40 ms).
  server_->set_tcp_nodelay(true);
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("local server: no port on 127.0.0.1");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // stop() is ignored until the accept loop runs, so a test that ended at once would hang
  // in the destructor's join.
  if (!WaitFor([this] { return server_->is_running(); }, 10000))
    throw std::runtime_error("local server: did not start within 10 s");
}

void LocalServer::Stop() {
  if (!thread_.joinable()) return;
  server_->stop();
  thread_.join();
}

std::string LocalServer::url(const std::string& path) const {
  return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + path;
}

}  // namespace cenlu::test

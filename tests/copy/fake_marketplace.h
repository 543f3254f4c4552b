#pragma once
// A fake marketplace on 127.0.0.1: every marketplace host is mapped to it through [network]
// connect_to (port 443 to its TLS side, every other port to its plain side), and the handler
// answers by host and path from the fixtures. The TLS side shows a certificate of a test CA
// that the configuration names as ca_file.

#include "platform/config.h"
#include "platform/files.h"
#include "support/local_server.h"
#include "support/test_support.h"
#include "text/encoding.h"

#include <httplib.h>

#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace cenlu::test {

struct SeenRequest {
  std::string host;
  std::string path;
  std::string query;  // "a=1&b=2" as received
  std::string cookie;
  bool secure = false;  // came over TLS
};

// The test CA and the server certificate of the fake marketplace, made once per test program.
// The certificate also names the look-alike hosts the tests paste, so a request that wrongly
// went there would still arrive and be seen.
struct TestCertificates {
  std::string caFile, certFile, keyFile;
};

inline const TestCertificates& MarketplaceCertificates() {
  static TempDir dir;
  static const TestCertificates certificates = [] {
    const std::string d = dir.path();
    const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes ";
    const std::string names =
        "subjectAltName=DNS:taobao.com,DNS:*.taobao.com,DNS:dsc.taobaocdn.com,"
        "DNS:evil-taobao.com,DNS:*.evil-taobao.com,DNS:shop1.taobao.com.evil.cn,DNS:x.com,"
        "DNS:evil.cn,DNS:*.evil.cn\nbasicConstraints=CA:FALSE\n";
    std::string err;
    if (RunCommand("openssl req -x509" + ec + "-keyout " + d + "/ca.key -out " + d +
                       "/ca.pem -days 2 -subj '/CN=cenlu marketplace test CA'",
                   nullptr, &err) != 0 ||
        RunCommand("openssl req" + ec + "-keyout " + d + "/srv.key -out " + d +
                       "/srv.csr -subj '/CN=taobao.com'",
                   nullptr, &err) != 0 ||
        !WriteFileBytes(d + "/ext.cnf", names) ||
        RunCommand("openssl x509 -req -in " + d + "/srv.csr -CA " + d + "/ca.pem -CAkey " + d +
                       "/ca.key -CAcreateserial -out " + d + "/srv.pem -days 2 -extfile " + d +
                       "/ext.cnf",
                   nullptr, &err) != 0)
      throw std::runtime_error("test certificates: " + err);
    return TestCertificates{d + "/ca.pem", d + "/srv.pem", d + "/srv.key"};
  }();
  return certificates;
}

class FakeMarketplace {
 public:
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

  // The Windows build's header-only cpp-httplib cannot serve TLS, and every request that
  // carries the login goes over https: tests that reach the marketplace skip there.
  static bool TlsAvailable() {
#ifdef CPPHTTPLIB_OPENSSL_SUPPORT
    return true;
#else
    return false;
#endif
  }

  explicit FakeMarketplace(Handler handler) : handler_(std::move(handler)) {
    Serve(plain_, false);
    plain_.Start();
    if (TlsAvailable()) {
      const TestCertificates& certs = MarketplaceCertificates();
      secure_ = std::make_unique<LocalServer>(certs.certFile, certs.keyFile);
      Serve(*secure_, true);
      secure_->Start();
    }
  }

  int port() const { return plain_.port(); }
  int securePort() const { return secure_ ? secure_->port() : 0; }

  // The configuration that sends every marketplace host here and trusts the test CA.
  // `connectFirst` goes in front of the host mappings ("host:443:127.0.0.1:port,"...),
  // `extra` after the marketplace section.
  std::string ConfigText(const std::string& connectFirst = {},
                         const std::string& extra = {}) const {
    std::string network = "[network]\nconnect_to=" + connectFirst;
    if (secure_) network += ":443:127.0.0.1:" + std::to_string(secure_->port()) + ",";
    network += "::127.0.0.1:" + std::to_string(port()) + "\n";
    if (secure_) network += "ca_file=" + MarketplaceCertificates().caFile + "\n";
    return network +
           "[marketplace]\nmain_domain=taobao.com\nitem_host=item.taobao.com\n"
           "login_host=login.taobao.com\ndesc_host=dsc.taobaocdn.com\n"
           "api_host=open.taobao.com\nclient_token=TOKEN%7CTEST\n" +
           extra;
  }

  std::vector<SeenRequest> Seen() const {
    std::lock_guard lock(mutex_);
    return seen_;
  }
  long Count(const std::string& host, const std::string& path = {}) const {
    long n = 0;
    for (const auto& r : Seen())
      if (r.host == host && (path.empty() || r.path == path)) ++n;
    return n;
  }

 private:
  void Serve(LocalServer& server, bool secure) {
    server.server().Get(".*", [this, secure](const httplib::Request& req, httplib::Response& res) {
      {
        std::lock_guard lock(mutex_);
        std::string query;
        for (const auto& [k, v] : req.params) {
          if (!query.empty()) query += "&";
          query += k + "=" + v;
        }
        std::string host = req.get_header_value("Host");
        if (auto colon = host.find(':'); colon != std::string::npos) host.resize(colon);
        seen_.push_back({host, req.path, query, req.get_header_value("Cookie"), secure});
      }
      handler_(req, res);
    });
  }

  Handler handler_;
  mutable std::mutex mutex_;
  std::vector<SeenRequest> seen_;
  // Last: stopped before the state their handlers read goes.
  LocalServer plain_;
  std::unique_ptr<LocalServer> secure_;
};

// A fixture of tests/fixtures/copy.
inline std::string CopyFixture(const std::string& name) { return ReadFixture("copy/" + name); }

// An answer of the shop list service: JSONP with the item ids and the page count, its quotes
// escaped the way the service escapes them.
inline std::string ListAnswer(const std::string& ids, int page, int pages) {
  return "jsonp504({\"html\":\"<div class=\\\"J_TItems\\\" data-url=\\\"/i/asynSearch.htm?"
         "itemIds=" +
         ids + "&amp;pageNo=" + std::to_string(page) +
         "\\\"><\\/div><p class=\\\"ui-page-s\\\"><span class=\\\"page-info\\\">" +
         std::to_string(page) + "\\/" + std::to_string(pages) + "<\\/span><\\/p>\"})";
}

}  // namespace cenlu::test

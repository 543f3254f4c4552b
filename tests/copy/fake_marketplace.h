#pragma once
// A fake marketplace on 127.0.0.1: every marketplace host is mapped to this server through
// [network] connect_to, and the handler answers by host and path from the fixtures.

#include "platform/config.h"
#include "support/local_server.h"
#include "support/test_support.h"
#include "text/encoding.h"

#include <httplib.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace cenlu::test {

struct SeenRequest {
  std::string host;
  std::string path;
  std::string query;  // "a=1&b=2" as received
  std::string cookie;
};

class FakeMarketplace {
 public:
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

  // With a certificate and key the server speaks TLS.
  explicit FakeMarketplace(Handler handler, const std::string& certFile = {},
                           const std::string& keyFile = {})
      : handler_(std::move(handler)), server_(certFile, keyFile) {
    server_.server().Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
      {
        std::lock_guard lock(mutex_);
        std::string query;
        for (const auto& [k, v] : req.params) {
          if (!query.empty()) query += "&";
          query += k + "=" + v;
        }
        std::string host = req.get_header_value("Host");
        if (auto colon = host.find(':'); colon != std::string::npos) host.resize(colon);
        seen_.push_back({host, req.path, query, req.get_header_value("Cookie")});
      }
      handler_(req, res);
    });
    server_.Start();
  }

  int port() const { return server_.port(); }

  // The configuration that sends every marketplace host here.
  // `extra` goes in front of the catch-all host mapping ("host:443:127.0.0.1:port,"...).
  std::string ConfigText(const std::string& connectFirst = {},
                         const std::string& extra = {}) const {
    return "[network]\nconnect_to=" + connectFirst + "::127.0.0.1:" + std::to_string(port()) +
           "\n[marketplace]\nmain_domain=taobao.com\nitem_host=item.taobao.com\n"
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
  Handler handler_;
  mutable std::mutex mutex_;
  std::vector<SeenRequest> seen_;
  LocalServer server_;  // last: stopped before the state its handler reads goes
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

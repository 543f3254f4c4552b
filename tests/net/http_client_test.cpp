/*
 * Runs HttpClient, the picture downloads and the URL and charset helpers against servers on the
 * local machine, checking both the bytes sent and the fields a call writes back into its
 * HttpRequest. Many tests repeat each case per Style through Send, because the two request paths
 * take the same inputs but differ in default headers, cookie storage and raw header output.
 * RawServer sends exact or misbehaving replies and records what it received, while LocalServer
 * answers by route. A failed transfer is expected to show as an empty string, so the failure tests
 * also measure time or look at the remaining outputs. Configuration and cookie store are
 * process-wide, so the fixture sets them up before each networked test and UseConfig must come
 * before the request it should affect.
 */
#include "net/http_client.h"

#include "net/cookie_jar.h"
#include "net/download.h"
#include "net/net_test_servers.h"
#include "platform/config.h"
#include "platform/files.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace cenlu {
namespace {

using test::ClosedPort;
using test::LocalServer;
using test::RawServer;
using test::SilentPort;
using test::TempDir;
using Clock = std::chrono::steady_clock;

// Spelled as escapes because plain Chinese literals in this file have to compile to GBK bytes: the
// conversion tests compare them directly with GBK output.
const std::string kUtf8Zhongwen = "\xE4\xB8\xAD\xE6\x96\x87";  // 中文 in UTF-8

// Builds a complete 200 reply. The extra headers are pasted in front of Content-Length, so they
// must be empty or end with their own line break. The length is taken from the body, which lets
// the client tell a whole body from a cut one.
std::string Reply(const std::string& headers, const std::string& body) {
  return "HTTP/1.1 200 OK\r\n" + headers + "Content-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

// Splits the head of a recorded request into lines; index 0 is the request line, the headers
// follow in the order sent. The request must contain the blank line that ends the head, since its
// position stops the loop: after the last header the cursor lands two bytes past it.
std::vector<std::string> HeaderLines(const std::string& request) {
  std::vector<std::string> lines;
  std::size_t from = 0, end = request.find("\r\n\r\n");
  while (from < end) {
    std::size_t at = request.find("\r\n", from);
    lines.push_back(request.substr(from, at - from));
    from = at + 2;
  }
  return lines;
}

// Matches the whole line, case included. The -1 for a missing line is chosen to work with the
// order check in SendsTheHeadersOfEachStyle, where it can never be greater than the previous
// index.
long IndexOf(const std::vector<std::string>& lines, const std::string& line) {
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i] == line) return long(i);
  return -1;
}

// The colon is part of the prefix so that a name does not match a longer one: "Accept" must not be
// found in "Accept-Language: zh-cn".
bool HasHeaderNamed(const std::vector<std::string>& lines, const std::string& name) {
  for (const std::string& line : lines)
    if (line.rfind(name + ":", 0) == 0) return true;
  return false;
}

class HttpClientTest : public ::testing::Test {
 protected:
  // An empty configuration leaves the settings at their defaults, and the store file inside the
  // temporary directory keeps cookies of earlier tests, or of a real installation, out of the
  // results.
  void SetUp() override {
    Config::SetCurrent(Config::FromText(""));
    CookieJar::UseStoreFile(dir_ / "cookies.txt");
  }
  // The current configuration outlives the test object. Without this reset a proxy or connect_to
  // entry would send later requests to a server that belonged to this test.
  void TearDown() override { Config::SetCurrent(Config::FromText("")); }
  void UseConfig(const std::string& ini) { Config::SetCurrent(Config::FromText(ini)); }

  TempDir dir_;
};

// Selects which of the two request functions a shared test case goes through.
enum class Style { kBrowser, kDownload };

// Takes the request by reference because both functions report through it: completed extra
// headers, raw headers, location and cookies are read from the same object afterwards. The browser
// side uses requestBytes, not requestText, so no charset conversion interferes with body
// comparisons.
std::string Send(Style style, HttpRequest& r) {
  return style == Style::kBrowser ? HttpClient::requestBytes(r) : HttpClient::comRequest(r);
}

// --- What goes on the wire -------------------------------------------------------------

struct HeaderCase {
  const char* name;
  Style style;
  // What the caller supplies; an empty string asks for the style's default headers.
  std::string extraHeaders;  // "{URL}" stands for the request URL
  // No value and an empty text are different inputs: the first leaves cookies to the style's own
  // handling, the second is a supplied text that happens to hold nothing.
  std::optional<std::string> cookieText;
  // Not the same as the lines sent. The browser style sends the default agent without writing it
  // back, but writes the cookie back; the download style does the reverse with both.
  std::string writtenBack;               // the completed extra headers
  std::vector<std::string> present;      // lines sent, in this order
  std::vector<std::string> absentNames;  // header names never sent
};

// Replaces every "{URL}", five characters long, and searches again from the start each time. The
// URL put in must therefore not contain the marker itself, or the loop would not end.
std::string WithUrl(std::string text, const std::string& url) {
  for (std::size_t at; (at = text.find("{URL}")) != std::string::npos;) text.replace(at, 5, url);
  return text;
}

// Checks three things per case: the header lines and their order on the wire, the names that must
// be missing, and the text written back to extraHeaders. The browser style fills in whichever
// defaults the caller left out, whereas the download style adds its defaults only if the caller
// gave no lines, so a single "X-Only: 1" drops Referer, Accept and the agent.
TEST_F(HttpClientTest, SendsTheHeadersOfEachStyle) {
  const std::string agent = "User-Agent: " + HttpClient::defaultAgent();
  const std::vector<HeaderCase> cases = {
      {"browser defaults",
       Style::kBrowser,
       "",
       std::nullopt,
       "Referer: {URL}\r\nAccept: */*\r\nAccept-Language: zh-cn\r\n"
       "Content-Type: application/x-www-form-urlencoded",
       {agent, "Referer: {URL}", "Accept: */*", "Accept-Language: zh-cn",
        "Content-Type: application/x-www-form-urlencoded"},
       {"Cookie"}},
      {"browser completes the caller's lines",
       Style::kBrowser,
       "User-Agent: TestAgent/1\r\nReferer: http://ref.example.test/",
       std::string("a=1; b=2"),
       "User-Agent: TestAgent/1\r\nReferer: http://ref.example.test/\r\nAccept: */*\r\n"
       "Accept-Language: zh-cn\r\nContent-Type: application/x-www-form-urlencoded\r\n"
       "Cookie: a=1; b=2",
       {"User-Agent: TestAgent/1", "Referer: http://ref.example.test/", "Accept: */*",
        "Accept-Language: zh-cn", "Content-Type: application/x-www-form-urlencoded",
        "Cookie: a=1; b=2"},
       {}},
      {"browser with an empty supplied cookie",
       Style::kBrowser,
       "",
       std::string(),
       "Referer: {URL}\r\nAccept: */*\r\nAccept-Language: zh-cn\r\n"
       "Content-Type: application/x-www-form-urlencoded",
       {"Referer: {URL}"},
       {"Cookie"}},
      {"download defaults",
       Style::kDownload,
       "",
       std::nullopt,
       "Referer: {URL}\r\nAccept: */*\r\nAccept-Language: zh-cn\r\n" + agent +
           "\r\nContent-Type: application/x-www-form-urlencoded",
       {"Referer: {URL}", "Accept: */*", "Accept-Language: zh-cn", agent,
        "Content-Type: application/x-www-form-urlencoded"},
       {"Cookie"}},
      {"download sends the caller's lines only",
       Style::kDownload,
       "X-Only: 1",
       std::string("s=1"),
       "X-Only: 1",
       {"Cookie: s=1", "X-Only: 1"},
       {"Referer", "Accept", "Accept-Language", "User-Agent"}},
      {"download skips blank lines",
       Style::kDownload,
       "X-A: 1\r\n\r\nX-B: 2",
       std::nullopt,
       "X-A: 1\r\n\r\nX-B: 2",
       {"X-A: 1", "X-B: 2"},
       {"Referer", "Accept"}},
  };
  RawServer raw([](int fd, const std::string&) { RawServer::Send(fd, Reply("", "ok")); });
  for (const HeaderCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string url = raw.url("/page?id=1&x=2");
    HttpRequest r;
    r.url = url;
    r.extraHeaders = c.extraHeaders;
    r.cookieText = c.cookieText;
    EXPECT_EQ(Send(c.style, r), "ok");
    EXPECT_EQ(r.extraHeaders, WithUrl(c.writtenBack, url));
    // Requests go out one at a time, so the last recorded one belongs to this case.
    std::string request = raw.requests().back();
    EXPECT_EQ(request.substr(0, request.find("\r\n")), "GET /page?id=1&x=2 HTTP/1.1");
    std::vector<std::string> lines = HeaderLines(request);
    // Starting at -1 makes one comparison cover presence and order. The request line has index 0,
    // so headers found at 1, 2 and 4 pass, while a missing line gives -1 and a swapped one gives
    // an index below its predecessor. Other headers may stand in between.
    long previous = -1;
    for (const std::string& line : c.present) {
      long at = IndexOf(lines, WithUrl(line, url));
      EXPECT_GT(at, previous) << line << "\n" << request;
      previous = at;
    }
    for (const std::string& name : c.absentNames)
      EXPECT_FALSE(HasHeaderNamed(lines, name)) << name << "\n" << request;
    // Guards against sending the default agent in addition to one the caller supplied, which the
    // presence check above would not notice.
    int agents = 0;
    for (const std::string& line : lines) agents += line.rfind("User-Agent:", 0) == 0;
    EXPECT_LE(agents, 1);
  }
}

// Form text is sent as it stands, without a second round of percent encoding, and body bytes take
// precedence when both are given. The content type stays the form type in either case.
TEST_F(HttpClientTest, PostsFormTextOrBodyBytes) {
  RawServer raw([](int fd, const std::string&) { RawServer::Send(fd, Reply("", "ok")); });
  // The length is passed because the data begins with a zero byte, which would otherwise end the
  // string at once. The literal is split since "b" is a hex digit and would be read as part of the
  // \xFE escape; four bytes plus three letters make 7.
  const std::string binary(
      "\x00\x01\xFF\xFE"
      "bin",
      7);
  struct Case {
    Style style;
    std::string form, bytes, expected;
  } cases[] = {
      {Style::kBrowser, "q=%D6%D0&n=1", "", "q=%D6%D0&n=1"},
      {Style::kBrowser, "ignored=1", binary, binary},
      {Style::kDownload, "q=%D6%D0&n=1", "", "q=%D6%D0&n=1"},
      {Style::kDownload, "ignored=1", binary, binary},
  };
  for (const Case& c : cases) {
    HttpRequest r;
    r.url = raw.url("/post");
    r.method = HttpMethod::kPost;
    r.formText = c.form;
    r.bodyBytes = c.bytes;
    EXPECT_EQ(Send(c.style, r), "ok");
    std::string request = raw.requests().back();
    EXPECT_EQ(request.rfind("POST /post HTTP/1.1\r\n", 0), 0u) << request;
    EXPECT_NE(request.find("\r\nContent-Type: application/x-www-form-urlencoded\r\n"),
              std::string::npos);
    // Everything after the four bytes of the blank line is the body. Comparing it whole shows that
    // zero and high bytes arrive intact and that nothing is appended.
    std::size_t end = request.find("\r\n\r\n");
    EXPECT_EQ(request.substr(end + 4), c.expected);
  }
}

// --- Responses: redirects, Location, cookies -------------------------------------------

TEST_F(HttpClientTest, FollowsRedirectsUnlessAskedNot) {
  LocalServer server;
  server.server().Get("/start", [](const httplib::Request&, httplib::Response& res) {
    res.set_redirect("/final");
  });
  server.server().Get("/final", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("final body", "text/plain");
  });
  server.Start();
  for (Style style : {Style::kBrowser, Style::kDownload}) {
    HttpRequest followed;
    followed.url = server.url("/start");
    EXPECT_EQ(Send(style, followed), "final body");
    EXPECT_EQ(followed.location, followed.rawHeaders);  // no Location line: the whole block
    // The length of "final body" is 10, which identifies this as the block of the final page and
    // not that of the redirect.
    EXPECT_NE(followed.rawHeaders.find("Content-Length: 10\r\n"), std::string::npos);
    // Only the browser style keeps the status line in rawHeaders; code that reads the status from
    // there cannot rely on it for the download style.
    EXPECT_EQ(followed.rawHeaders.rfind("HTTP/1.1 200", 0) == 0, style == Style::kBrowser);

    HttpRequest stopped;
    stopped.url = server.url("/start");
    stopped.noRedirect = true;
    // Only says that the redirect target was not fetched; the body of the 302 answer itself is
    // left open.
    EXPECT_NE(Send(style, stopped), "final body");
    EXPECT_EQ(stopped.location, "/final");
    EXPECT_EQ(stopped.rawHeaders.rfind("HTTP/1.1 302", 0) == 0, style == Style::kBrowser);
  }
}

// The reply is a 200, so its Location lines are not followed and both are there to be scanned. The
// last one wins, and its value keeps the colon of "http:".
TEST_F(HttpClientTest, ReportsTheLastLocationLine) {
  RawServer raw([](int fd, const std::string&) {
    RawServer::Send(fd, Reply("Location: http://a.example.test/first\r\n"
                              "Location: http://b.example.test/second\r\n",
                              "ok"));
  });
  for (Style style : {Style::kBrowser, Style::kDownload}) {
    HttpRequest r;
    r.url = raw.url("/");
    // A stale value shows that the field is overwritten by the call and not merely filled when
    // empty.
    r.location = "left over";
    EXPECT_EQ(Send(style, r), "ok");
    EXPECT_EQ(r.location, "http://b.example.test/second");
  }
}

// Covers the path from Set-Cookie lines to receivedCookies and from there into cookieText.
// Attributes such as Path and HttpOnly are cut off, and the merged text is ready to be supplied to
// a following request.
TEST_F(HttpClientTest, ScansSetCookieLinesAndMergesThem) {
  RawServer raw([](int fd, const std::string&) {
    RawServer::Send(fd, Reply("Set-Cookie: b=3; Path=/; HttpOnly\r\n"
                              "Set-Cookie: c=deleted; Path=/\r\n"
                              "Set-Cookie: d=4\r\n",
                              "ok"));
  });
  for (Style style : {Style::kBrowser, Style::kDownload}) {
    HttpRequest r;
    r.url = raw.url("/");
    r.cookieText = "a=1; b=2";
    EXPECT_EQ(Send(style, r), "ok");
    EXPECT_NE(raw.requests().back().find("\r\nCookie: a=1; b=2\r\n"), std::string::npos);
    // The deletion marker is still listed here; it is dropped only in the merge.
    EXPECT_EQ(r.receivedCookies, "b=3;c=deleted;d=4");  // the merge removes the blanks
    // Received pairs come first, then the old ones that were not replaced. From "a=1; b=2" and the
    // reply, b takes the new value 3, c is left out because its value is "deleted", d is added,
    // and a=1 moves to the end.
    EXPECT_EQ(r.cookieText, "b=3; d=4; a=1");
  }
  // A download-style request without a cookie text still reports the merge.
  HttpRequest plain;
  plain.url = raw.url("/");
  EXPECT_EQ(HttpClient::comRequest(plain), "ok");
  EXPECT_EQ(plain.cookieText, "b=3; d=4");
  // Supplied cookie texts and the download style never touch the shared store.
  EXPECT_TRUE(CookieJar::StoredCookies().empty());
}

// Two requests with no shared object between them can pass a cookie on only through the store
// file. The test then edits that file from outside to show that it is read again for a later
// request and not just once.
TEST_F(HttpClientTest, SharedStoreCarriesCookiesFromOneRequestToTheNext) {
  LocalServer server;
  server.server().Get("/set", [](const httplib::Request&, httplib::Response& res) {
    res.set_header("Set-Cookie", "sid=abc; Path=/");
    res.set_content("set", "text/plain");
  });
  server.server().Get("/echo", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content(req.get_header_value("Cookie"), "text/plain");
  });
  server.Start();

  EXPECT_EQ(HttpClient::requestText(server.url("/set")), "set");
  EXPECT_EQ(HttpClient::requestText(server.url("/echo")), "sid=abc");

  // Another program (the login window's browser) writes into the file: the next request
  // sends that cookie too.
  std::string file = CookieJar::StoreFile();
  std::string stored;
  ASSERT_TRUE(ReadFileBytes(file, stored));
  // The store uses the tab-separated cookie file format known from curl, with name and value as
  // the last two fields. The line appended below follows it: host, subdomain flag, path, secure
  // flag, expiry, name, value.
  EXPECT_NE(stored.find("\tsid\tabc"), std::string::npos);
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // The mask removes the file type bits. Session cookies amount to login data, so only the owner
  // may read or write the file.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_TRUE(WriteFileBytes(file, stored + "127.0.0.1\tFALSE\t/\tFALSE\t0\tfrom\tbrowser\n"));
  std::string both = HttpClient::requestText(server.url("/echo"));
  // Searches for each pair separately because the order in which the two cookies are sent is not
  // part of the rule.
  EXPECT_NE(both.find("sid=abc"), std::string::npos) << both;
  EXPECT_NE(both.find("from=browser"), std::string::npos) << both;

  // A supplied cookie text, even an empty one, switches the store off; so does the download
  // style.
  HttpRequest own;
  own.url = server.url("/echo");
  // Sets the optional to an empty string, which is not the same as leaving it unset: an unset text
  // would bring the stored cookies back.
  own.cookieText = "";
  EXPECT_EQ(HttpClient::requestText(own), "");
  EXPECT_EQ(HttpClient::comRequest(server.url("/echo")), "");
}

// With a lent curl handle, cookies live in that handle's own cookie engine. comRequest must
// neither clean up the handle nor clear those cookies between calls; the caller stays the owner
// and frees it after the last request.
TEST_F(HttpClientTest, LentHandleKeepsItsOwnCookiesBetweenRequests) {
  LocalServer server;
  server.server().Get("/set", [](const httplib::Request&, httplib::Response& res) {
    res.set_header("Set-Cookie", "k=1; Path=/");
    res.set_content("set", "text/plain");
  });
  server.server().Get("/echo", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content(req.get_header_value("Cookie"), "text/plain");
  });
  server.Start();
  CURL* handle = curl_easy_init();
  ASSERT_NE(handle, nullptr);
  HttpRequest first;
  first.url = server.url("/set");
  first.handle = handle;
  EXPECT_EQ(HttpClient::comRequest(first), "set");
  HttpRequest second;
  second.url = server.url("/echo");
  second.handle = handle;
  EXPECT_EQ(HttpClient::comRequest(second), "k=1");
  curl_easy_cleanup(handle);
  // A fresh request starts without them, and the shared store never saw them.
  EXPECT_EQ(HttpClient::comRequest(server.url("/echo")), "");
  EXPECT_TRUE(CookieJar::StoredCookies().empty());
}

// --- The UTF-8 rule of requestText -------------------------------------------------------

TEST_F(HttpClientTest, ConvertsUtf8PagesByTheMarkerPosition) {
  struct Case {
    std::size_t before;  // bytes before "utf-8": 498 puts it at position 499
    const char* contentType;
    bool converted;
  } cases[] = {
      {0, "text/html", true},     {498, "text/html", true},
      {499, "text/html", false},  {499, "text/html; charset=UTF-8", true},
      {2000, "text/html", false},
  };
  // The handler captures both variables by reference, so each case changes the page without a new
  // route. They are declared before the server and so are destroyed after it.
  std::string body;
  std::string type;
  LocalServer server;
  server.server().Get("/page", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(body, type.c_str());
  });
  server.Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.before << " " << c.contentType);
    body = std::string(c.before, 'x') + "utf-8 " + kUtf8Zhongwen;
    type = c.contentType;
    // Filler and marker are ASCII and look the same in both charsets; only the two Chinese
    // characters show whether a conversion took place.
    std::string expected = c.converted ? std::string(c.before, 'x') + "utf-8 " + "中文" : body;
    EXPECT_EQ(HttpClient::requestText(server.url("/page")), expected);
    EXPECT_EQ(HttpClient::requestBytes(server.url("/page")), body);
  }
}

// --- Failures: time-outs, refused connections ------------------------------------------

TEST_F(HttpClientTest, GivesUpOnASilentServerWithinTheTimeout) {
  SilentPort silent;
  const std::string url = "http://127.0.0.1:" + std::to_string(silent.port()) + "/pic.jpg";
  auto start = Clock::now();
  HttpRequest r;
  r.url = url;
  r.timeout = 1;
  EXPECT_EQ(HttpClient::comRequest(r), "");
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(1000 + 2000));

  start = Clock::now();
  EXPECT_EQ(DownloadPicture(url, 1000), "");
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(1000 + 2000));
}

// A refused connection is known at once, so the call has to return well before a time-out would.
// The outputs must be empty as well, so that a caller cannot take them for data from a server.
TEST_F(HttpClientTest, RefusedConnectionGivesEmptyResults) {
  const std::string url = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/x";
  for (Style style : {Style::kBrowser, Style::kDownload}) {
    HttpRequest r;
    r.url = url;
    auto start = Clock::now();
    EXPECT_EQ(Send(style, r), "");
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(r.rawHeaders, "");
    EXPECT_EQ(r.receivedCookies, "");
  }
  EXPECT_EQ(HttpClient::requestText(url), "");
  EXPECT_EQ(DownloadPicture(url), "");
}

// A URL that cannot be used is turned down before the request object is touched. Contrast this
// with a sent request, where extraHeaders is completed and an old location is replaced. The last
// URL fails on its port, which is above 65535.
TEST_F(HttpClientTest, UnusableUrlsLeaveTheOutputsAlone) {
  for (const char* url : {"", "   ", "http://", "http://host:99999/x"}) {
    SCOPED_TRACE(url);
    HttpRequest r;
    r.url = url;
    r.extraHeaders = "X: 1";
    r.location = "kept";
    EXPECT_EQ(HttpClient::requestText(r), "");
    EXPECT_EQ(r.extraHeaders, "X: 1");
    EXPECT_EQ(r.location, "kept");
  }
}

// --- Configuration: connect_to, proxy, TLS ------------------------------------------------

TEST_F(HttpClientTest, ConnectToMapsNamedHostsToTheTestServer) {
  LocalServer server;
  server.server().Get("/item.htm", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content("host=" + req.get_header_value("Host"), "text/plain");
  });
  server.Start();
  const std::string port = std::to_string(server.port());
  UseConfig("[network]\nconnect_to = item.example.test:80:127.0.0.1:" + port +
            ", img.example.test:80:127.0.0.1:" + port + "\n");
  // No scheme: plain HTTP on port 80.
  EXPECT_EQ(HttpClient::requestText("item.example.test/item.htm"), "host=item.example.test");
  EXPECT_EQ(HttpClient::comRequest("http://img.example.test/item.htm"), "host=img.example.test");
  EXPECT_EQ(HttpClient::comRequest("img.example.test/item.htm"), "host=img.example.test");
}

// The names end in .invalid and cannot resolve, so any answer must have come through the proxy.
// The proxy replies with the request target, Proxy-Authorization and Authorization joined by bars,
// and an empty part still leaves its bar in place.
TEST_F(HttpClientTest, SuppliedProxyCarriesTheRequest) {
  LocalServer proxy;
  proxy.server().Get(R"(.*)", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content(req.target + "|" + req.get_header_value("Proxy-Authorization") + "|" +
                        req.get_header_value("Authorization"),
                    "text/plain");
  });
  proxy.Start();
  const std::string address = "127.0.0.1:" + std::to_string(proxy.port());

  HttpRequest browser;
  browser.url = "http://proxied.example.invalid/page?a=1";
  browser.proxy = address;
  std::string seen = HttpClient::requestText(browser);
  // Checked in two parts, which leaves room for a port between host and path. The full address in
  // the request target is what marks a request made to a proxy.
  EXPECT_EQ(seen.rfind("http://proxied.example.invalid", 0), 0u) << seen;
  EXPECT_NE(seen.find("/page?a=1|"), std::string::npos) << seen;

  // The same user and password go into a different header depending on credentialSetting: kProxy
  // fills the second field of the echo, kServer the third. The other field must stay empty, so
  // that the credentials reach only the party they are meant for.
  struct Case {
    CredentialTarget setting;
    std::string expected;
  } cases[] = {
      {CredentialTarget::kProxy, "http://proxied.example.invalid/page|Basic dXNlcjpzZWNyZXQ=|"},
      {CredentialTarget::kServer, "http://proxied.example.invalid/page||Basic dXNlcjpzZWNyZXQ="},
  };
  for (const Case& c : cases) {
    HttpRequest r;
    r.url = "http://proxied.example.invalid/page";
    r.proxy = address;
    r.proxyUser = "user";
    r.proxyPassword = "secret";
    r.credentialSetting = c.setting;
    EXPECT_EQ(HttpClient::comRequest(r), c.expected);
  }

  // The configured proxy serves requests that bring none.
  UseConfig("[network]\nproxy = " + address + "\n");
  EXPECT_EQ(HttpClient::comRequest("http://configured.example.invalid/x"),
            "http://configured.example.invalid/x||");
}

// Adds a throwaway certificate authority and a server certificate signed by it. Both are created
// anew for each test, so no key has to be kept with the sources and the short validity does not
// matter.
class HttpsTest : public HttpClientTest {
 protected:
  // The steps depend on each other: the CA first, then the server's key and signing request, then
  // the extension file, and last the signature that needs them all. The assertions are fatal, so a
  // failed command prints its error output and the test body does not run. The base SetUp comes
  // first to reset configuration and cookies.
  void SetUp() override {
    HttpClientTest::SetUp();
    const std::string d = certs_.path();
    // Elliptic curve keys are generated quickly, and -nodes leaves them unencrypted so that the
    // server can load them without a passphrase.
    const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes ";
    std::string err;
    ASSERT_EQ(test::RunCommand("openssl req -x509" + ec + "-keyout " + d + "/ca.key -out " + d +
                                   "/ca.pem -days 2 -subj '/CN=cenlu test CA'",
                               nullptr, &err),
              0)
        << err;
    ASSERT_EQ(test::RunCommand("openssl req" + ec + "-keyout " + d + "/srv.key -out " + d +
                                   "/srv.csr -subj '/CN=secure.example.test'",
                               nullptr, &err),
              0)
        << err;
    // Host verification goes by the subjectAltName entries, so the name used in the URLs has to be
    // listed here. Signing a request does not take extensions over by itself, which is why they
    // come from a separate file.
    ASSERT_TRUE(WriteFileBytes(d + "/ext.cnf",
                               "subjectAltName=DNS:secure.example.test,IP:127.0.0.1\n"
                               "basicConstraints=CA:FALSE\n"));
    ASSERT_EQ(test::RunCommand("openssl x509 -req -in " + d + "/srv.csr -CA " + d +
                                   "/ca.pem -CAkey " + d + "/ca.key -CAcreateserial -out " + d +
                                   "/srv.pem -days 2 -extfile " + d + "/ext.cnf",
                               nullptr, &err),
              0)
        << err;
  }
  // Keeps the keys and certificates apart from the cookie file in dir_.
  TempDir certs_;
};

// The same URL and server are used with and without ca_file, so the later failures can only come
// from the missing trust in the CA. The slash inside the query also checks that the path is passed
// on unchanged.
TEST_F(HttpsTest, VerifiesTheServerWithTheConfiguredCa) {
  const std::string d = certs_.path();
  LocalServer server(d + "/srv.pem", d + "/srv.key");
  server.server().Get("/p", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content("secure:" + req.target, "text/plain");
  });
  server.Start();
  const std::string mapping = "[network]\nconnect_to = secure.example.test:8443:127.0.0.1:" +
                              std::to_string(server.port()) + "\n";
  const std::string url = "https://secure.example.test:8443/p?q=1&r=/s";

  UseConfig(mapping + "ca_file = " + d + "/ca.pem\n");
  EXPECT_EQ(HttpClient::requestText(url), "secure:/p?q=1&r=/s");
  EXPECT_EQ(HttpClient::comRequest(url), "secure:/p?q=1&r=/s");
  // A proxy supplied to the browser style serves "http" addresses only.
  HttpRequest viaProxy;
  viaProxy.url = url;
  // Nothing listens on this port, so the request would fail if the proxy were used. Its success
  // shows that the proxy was passed over.
  viaProxy.proxy = "127.0.0.1:" + std::to_string(ClosedPort());
  EXPECT_EQ(HttpClient::requestText(viaProxy), "secure:/p?q=1&r=/s");

  UseConfig(mapping);  // the test CA is unknown to the system store
  EXPECT_EQ(HttpClient::requestText(url), "");
  EXPECT_EQ(HttpClient::comRequest(url), "");
  EXPECT_EQ(DownloadPicture(url), "");
}

// Plain addresses and redirects to them must both be refused when httpsOnly is set. An empty body
// alone would not prove that nothing was sent, so the plain server counts the requests that reach
// it.
TEST_F(HttpsTest, HttpsOnlyRequestsNeverGoOrFollowToPlainHttp) {
  const std::string d = certs_.path();
  // Atomic because the handler increments it on a server thread while the test reads it on its
  // own.
  std::atomic<int> plainHits{0};
  LocalServer plain;
  plain.server().Get("/p", [&](const httplib::Request& req, httplib::Response& res) {
    ++plainHits;
    res.set_content("plain:" + req.get_header_value("Cookie"), "text/plain");
  });
  plain.Start();
  LocalServer secure(d + "/srv.pem", d + "/srv.key");
  secure.server().Get("/down", [](const httplib::Request&, httplib::Response& res) {
    res.set_redirect("http://plain.example.test/p");
  });
  secure.server().Get("/p", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("secure", "text/plain");
  });
  secure.Start();
  UseConfig(
      "[network]\nconnect_to = secure.example.test:443:127.0.0.1:" + std::to_string(secure.port()) +
      ",::127.0.0.1:" + std::to_string(plain.port()) + "\nca_file = " + d + "/ca.pem\n");
  ASSERT_TRUE(CookieJar::AddCookie(".example.test", "login", "secret"));

  for (Style style : {Style::kBrowser, Style::kDownload}) {
    struct Case {
      std::string url;
      bool httpsOnly;
      std::string body;
    } cases[] = {
        {"https://secure.example.test/p", true, "secure"},
        {"http://secure.example.test/p", true, ""},
        {"https://secure.example.test/down", true, ""},
        // Without the option the redirect is followed, so the refusal above is the option's.
        {"https://secure.example.test/down", false, "plain:"},
    };
    for (const Case& c : cases) {
      HttpRequest r;
      r.url = c.url;
      r.httpsOnly = c.httpsOnly;
      const std::string body = Send(style, r);
      // Both "secure" and "plain:" are six characters long, so the comparison stops before
      // whatever cookie text the plain server echoes after its prefix.
      EXPECT_EQ(body.substr(0, 6), c.body.substr(0, 6)) << c.url << " " << c.httpsOnly;
    }
  }
  // Only the two requests without the option reached the plain server.
  EXPECT_EQ(plainHits.load(), 2);
}

// --- Bad input ---------------------------------------------------------------------------

TEST_F(HttpClientTest, OversizedHeaderBlocksAreDropped) {
  LocalServer server;
  server.server().Get("/big", [](const httplib::Request&, httplib::Response& res) {
    res.set_header("X-Big", std::string(6000, 'a'));
    res.set_header("Set-Cookie", "z=1; Path=/");
    res.set_content("ok", "text/plain");
  });
  server.Start();
  HttpRequest browser;
  browser.url = server.url("/big");
  EXPECT_EQ(HttpClient::requestText(browser), "ok");
  EXPECT_EQ(browser.rawHeaders, "");  // did not fit the header buffer
  EXPECT_EQ(browser.receivedCookies, "");
  // A reply without a Location line normally puts the whole header block here; with that block
  // dropped, nothing remains to report.
  EXPECT_EQ(browser.location, "");

  HttpRequest download;
  download.url = server.url("/big");
  EXPECT_EQ(HttpClient::comRequest(download), "ok");
  EXPECT_EQ(download.receivedCookies, "z=1");

  // A flood of header lines fails the request instead of growing without bound.
  RawServer flood([](int fd, const std::string&) {
    std::string headers;
    for (int i = 0; i < 8; ++i)
      headers += "X-Flood-" + std::to_string(i) + ": " + std::string(60000, 'f') + "\r\n";
    RawServer::Send(fd, Reply(headers, "ok"));
  });
  for (Style style : {Style::kBrowser, Style::kDownload}) {
    HttpRequest r;
    r.url = flood.url("/");
    EXPECT_EQ(Send(style, r), "");
  }
}

// A body is delivered whole or not at all: exceeding the limit gives an empty string, not the
// first part. Exactly fifty megabytes is already refused, while two megabytes pass until the
// configured limit drops to one.
TEST_F(HttpClientTest, BodiesOverTheLimitGiveEmptyResults) {
  constexpr std::size_t kFifty = 50u * 1024 * 1024;
  LocalServer server;
  // The offset can be ignored because every block has the same content. Each call writes 64 KB at
  // most and is called again until the announced length is reached.
  auto provide = [](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
    static const std::string block(64 * 1024, 'b');
    sink.write(block.data(), std::min(length, block.size()));
    (void)offset;
    return true;
  };
  server.server().Get("/fifty", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(kFifty, "application/octet-stream", provide);
  });
  // Chunked transfer announces no total, so the client cannot refuse this body by its
  // Content-Length and has to notice the size while receiving.
  server.server().Get("/fifty-chunked", [](const httplib::Request&, httplib::Response& res) {
    // The provider is stored and called repeatedly after this handler has returned, so the count
    // must live on the heap and be shared. After 800 blocks of 64 KB it reaches fifty megabytes
    // and the stream ends.
    auto sent = std::make_shared<std::size_t>(0);
    res.set_chunked_content_provider("application/octet-stream",
                                     [sent](std::size_t, httplib::DataSink& sink) {
                                       static const std::string block(64 * 1024, 'c');
                                       if (*sent >= 50u * 1024 * 1024) {
                                         sink.done();
                                         return true;
                                       }
                                       *sent += block.size();
                                       return sink.write(block.data(), block.size());
                                     });
  });
  server.server().Get("/two", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(std::string(2 * 1024 * 1024, 't'), "application/octet-stream");
  });
  server.Start();
  EXPECT_EQ(HttpClient::requestBytes(server.url("/fifty")), "");
  EXPECT_EQ(HttpClient::comRequest(server.url("/fifty-chunked")), "");
  EXPECT_EQ(DownloadPicture(server.url("/fifty")), "");
  EXPECT_EQ(HttpClient::requestBytes(server.url("/two")).size(), 2u * 1024 * 1024);

  // Takes effect on the next request although the server is already running, so the limit is not
  // fixed at the first use of the client.
  UseConfig("[network]\nmax_body_mb = 1\n");
  EXPECT_EQ(HttpClient::comRequest(server.url("/two")), "");
}

// Only 1000 of 100000 announced bytes arrive. The partial body is discarded, but rawHeaders stays
// filled because the head was complete, so a caller can see headers together with an empty result.
// The 1000 bytes are well above DownloadPicture's minimum size, so its empty result comes from the
// broken transfer.
TEST_F(HttpClientTest, ServerClosingMidBodyGivesEmptyResults) {
  RawServer raw([](int fd, const std::string&) {
    RawServer::Send(fd,
                    "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + std::string(1000, 'p'));
  });
  for (Style style : {Style::kBrowser, Style::kDownload}) {
    HttpRequest r;
    r.url = raw.url("/pic.jpg");
    EXPECT_EQ(Send(style, r), "");
    EXPECT_NE(r.rawHeaders.find("Content-Length: 100000"), std::string::npos);
  }
  EXPECT_EQ(DownloadPicture(raw.url("/pic.jpg")), "");
}

// Picture servers that never finish, trickle, or send the client elsewhere: every download
// gives up with an empty result in bounded time, so the row goes on without the picture.
TEST_F(HttpClientTest, HostilePictureServersAreLeftBehind) {
  // MSG_NOSIGNAL matters here because the client is expected to hang up: writing to the closed
  // socket then returns an error, where the signal would end the whole test process. A short or
  // failed write gives false and stops the responder's loop.
  auto sendAll = [](int fd, const std::string& bytes) {
    return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
  };
  struct Case {
    const char* name;
    test::RawServer::Responder respond;
  };
  // The loops in the first two responders have an upper bound but normally end earlier, at the
  // first write after the client has gone. The two redirects check that a web server cannot move
  // the client to a local file or to a protocol other than HTTP.
  const std::vector<Case> cases = {
      {"endless body",
       [&](int fd, const std::string&) {
         const std::string block(64 * 1024, 'e');
         if (!sendAll(fd, "HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\n\r\n")) return;
         for (int i = 0; i < 100000 && sendAll(fd, block); ++i) {
         }
       }},
      {"one byte per second",
       [&](int fd, const std::string&) {
         if (!sendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n")) return;
         for (int i = 0; i < 60 && sendAll(fd, "p"); ++i)
           std::this_thread::sleep_for(std::chrono::seconds(1));
       }},
      {"redirect to a file: address",
       [&](int fd, const std::string&) {
         sendAll(fd,
                 "HTTP/1.1 302 Found\r\nLocation: file:///etc/passwd\r\nContent-Length: 0\r\n\r\n");
       }},
      {"redirect to another scheme",
       [&](int fd, const std::string&) {
         sendAll(
             fd,
             "HTTP/1.1 302 Found\r\nLocation: ftp://127.0.0.1/x.jpg\r\nContent-Length: 0\r\n\r\n");
       }},
  };
  for (const Case& c : cases) {
    RawServer raw(c.respond);
    // One clock covers both calls. The bound of twenty seconds is far below the minute the
    // trickling server would otherwise last.
    auto start = Clock::now();
    EXPECT_EQ(DownloadPicture(raw.url("/pic.jpg"), 2000), "") << c.name;
    HttpRequest r;
    r.url = raw.url("/pic.jpg");
    r.timeoutMs = 2000;
    EXPECT_EQ(HttpClient::comRequest(r), "") << c.name;
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(20)) << c.name;
  }
}

// A server that sends just fast enough never to stall still cannot hold a picture
// transfer past its deadline ([network] picture_deadline seconds).
TEST_F(HttpClientTest, PictureTransfersEndByTheirDeadline) {
  UseConfig("[network]\npicture_deadline = 2\n");
  RawServer raw([](int fd, const std::string&) {
    // Ten megabytes: within the body limit, an hour at this pace.
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 10000000\r\n\r\n";
    if (::send(fd, head.data(), head.size(), MSG_NOSIGNAL) != ssize_t(head.size())) return;
    const std::string block(1500, 't');  // 3 KB a second: above the stall limit
    // Stops by itself after 1200 steps of half a second, which is ten minutes; a client that hangs
    // up ends it at the next write.
    for (int i = 0; i < 1200; ++i) {
      if (::send(fd, block.data(), block.size(), MSG_NOSIGNAL) != ssize_t(block.size())) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
  });
  auto start = Clock::now();
  EXPECT_EQ(DownloadPicture(raw.url("/pic.jpg"), 2000), "");
  // The transfer ran until its deadline: it was not refused for something else.
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(1900));
  // The result has one entry per URL, empty for a failed picture, so entries can be matched to
  // addresses by position. The parentheses around the expected vector keep the macro from
  // splitting it at the comma.
  EXPECT_EQ(DownloadPictures({raw.url("/a.jpg"), raw.url("/b.jpg")}, 2000),
            (std::vector<std::string>{"", ""}));
  // Two seconds each, not the hour the trickle would take.
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(30));

  // A value out of range: the default, with a warning naming the key.
  std::vector<std::string> warnings;
  EXPECT_EQ(ReadNetworkLimits(Config::FromText("[network]\npicture_deadline=0\n"), &warnings)
                .pictureDeadlineSeconds,
            NetworkLimits::kDefaultPictureDeadline);
  // Fatal, because the next line reads the first element.
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("picture_deadline=0"), std::string::npos);
}

// The page redirects to itself, so the client must stop after a limited number of hops. The
// 100-byte body sent with each redirect must not be returned as if it were the page, while
// location still names the target.
TEST_F(HttpClientTest, RedirectLoopGivesEmptyResults) {
  LocalServer server;
  server.server().Get("/loop", [](const httplib::Request&, httplib::Response& res) {
    res.set_redirect("/loop");
    res.set_content(std::string(100, 'r'), "text/plain");
  });
  server.Start();
  for (Style style : {Style::kBrowser, Style::kDownload}) {
    HttpRequest r;
    r.url = server.url("/loop");
    auto start = Clock::now();
    EXPECT_EQ(Send(style, r), "");
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(r.location, "/loop");
  }
}

// The text begins with the conversion marker, so requestText treats 64 KB of arbitrary bytes as
// UTF-8. Conversion has to get through invalid sequences with a non-empty result of bounded size.
TEST_F(HttpClientTest, BinaryGarbageAsAPageDoesNotBreakTheTextRule) {
  std::string garbage = "utf-8";
  // A fixed starting value gives the same bytes in each run, so a failure can be repeated. The
  // unsigned arithmetic wraps by definition, and the shift takes the upper bits because the low
  // bits of such a generator repeat quickly.
  unsigned state = 12345;
  for (int i = 0; i < 64 * 1024; ++i) {
    state = state * 1103515245 + 12345;
    garbage += static_cast<char>(state >> 16);
  }
  LocalServer server;
  server.server().Get("/junk", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(garbage, "application/octet-stream");
  });
  server.Start();
  std::string text = HttpClient::requestText(server.url("/junk"));
  EXPECT_FALSE(text.empty());
  EXPECT_LE(text.size(), garbage.size() * 2);
  EXPECT_EQ(text.rfind("utf-8", 0), 0u);
  EXPECT_EQ(HttpClient::requestBytes(server.url("/junk")), garbage);
}

// --- Picture download --------------------------------------------------------------------

TEST_F(HttpClientTest, DownloadPictureNeedsMoreThanFiftyBytes) {
  LocalServer server;
  server.server().Get(R"(/bytes/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content(std::string(std::stoul(req.matches[1]), 'j'), "image/jpeg");
  });
  server.Start();
  EXPECT_EQ(DownloadPicture(server.url("/bytes/51")), std::string(51, 'j'));
  EXPECT_EQ(DownloadPicture(server.url("/bytes/50")), "");
  EXPECT_EQ(DownloadPicture(server.url("/bytes/0")), "");
}

// The 400-byte bodies pass the size rule, so the refusal must come from the status code.
TEST_F(HttpClientTest, DownloadPictureRefusesErrorPages) {
  LocalServer server;
  server.server().Get("/gone.jpg", [](const httplib::Request&, httplib::Response& res) {
    res.status = 404;
    res.set_content(std::string(400, 'e'), "text/html");
  });
  server.server().Get("/broken.jpg", [](const httplib::Request&, httplib::Response& res) {
    res.status = 500;
    res.set_content(std::string(400, 'e'), "text/html");
  });
  server.Start();
  EXPECT_EQ(DownloadPicture(server.url("/gone.jpg")), "");
  EXPECT_EQ(DownloadPicture(server.url("/broken.jpg")), "");
}

// --- Helpers -------------------------------------------------------------------------------

TEST(HttpHelpers, HostOf) {
  struct Case {
    const char* url;
    bool registrable, keepPort;
    const char* expected;
  } cases[] = {
      {"http://Item.Taobao.com/item.htm?id=1", false, false, "item.taobao.com"},
      {"item.taobao.com/item.htm", false, false, "item.taobao.com"},
      {"item.taobao.com", true, false, "taobao.com"},
      {"https://a.b.example.com:8443/p", false, true, "a.b.example.com:8443"},
      {"https://a.b.example.com:8443/p", false, false, "a.b.example.com"},
      {"https://a.b.example.com:8443/p", true, true, "example.com:8443"},
      {"HTTPS://Shop.Example.com", true, false, "example.com"},
      {"localhost:8080/x", true, false, "localhost"},
      {"", false, false, ""},
      {"http://", false, false, ""},
      // "http://" assumed only when the text holds none anywhere.
      {"www.a.com/?u=http://y.example.com/", false, false, "y.example.com"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(hostOf(c.url, c.registrable, c.keepPort), c.expected)
        << c.url << " " << c.registrable << c.keepPort;
}

// Without an explicit port the scheme decides, in either letter case, and a missing scheme counts
// as http. A port that is not a number or exceeds 65535 gives 0, which callers can use as the mark
// of an unusable URL.
TEST(HttpHelpers, PortOf) {
  struct Case {
    const char* url;
    int expected;
  } cases[] = {
      {"www.a.com", 80},        {"http://a.com/x", 80},         {"https://a.com/", 443},
      {"HTTPS://a.com", 443},   {"https://a.com:8443/x", 8443}, {"http://a.com:81", 81},
      {"http://a.com:abc/", 0}, {"http://a.com:70000/", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(portOf(c.url), c.expected) << c.url;
}

// The result includes the query and is "/" when the URL has no path. Unlike the host, it keeps its
// letter case, and a slash inside the query does not shift where the path begins.
TEST(HttpHelpers, PathOf) {
  struct Case {
    const char* url;
    const char* expected;
  } cases[] = {
      {"www.a.com", "/"},
      {"http://a.com", "/"},
      {"https://a.com:8443/p/q?x=1&y=/z", "/p/q?x=1&y=/z"},
      {"http://A.COM/Path/File.htm", "/Path/File.htm"},
      {"https://h/x", "/x"},  // a host that also occurs in the scheme
      {"item.taobao.com/item.htm?id=5", "/item.htm?id=5"},
  };
  for (const Case& c : cases) EXPECT_EQ(pathOf(c.url), c.expected) << c.url;
}

// The line is split at its first colon, so the value may contain more of them, as in a URL with a
// port. Both parts lose surrounding blanks. Without a colon both are empty, which differs from
// ":value", where only the name is.
TEST(HttpHelpers, HeaderNameAndValue) {
  struct Case {
    const char* line;
    const char* name;
    const char* value;
  } cases[] = {
      {"Location: http://a.com:8080/x", "Location", "http://a.com:8080/x"},
      {"  X-Thing :  v  ", "X-Thing", "v"},
      {"no colon here", "", ""},
      {"Empty:", "Empty", ""},
      {":value", "", "value"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(headerName(c.line), c.name) << c.line;
    EXPECT_EQ(headerValue(c.line), c.value) << c.line;
  }
}

// The arguments are text, source charset and target charset, with UTF-8 to GBK as the default and
// names accepted in either letter case. An invalid byte becomes "?" and conversion goes on,
// whereas an unknown charset gives an empty string, the same result as for empty input.
TEST(HttpHelpers, ConvertCharset) {
  EXPECT_EQ(convertCharset(kUtf8Zhongwen), "中文");
  EXPECT_EQ(convertCharset("中文", "GBK", "UTF-8"), kUtf8Zhongwen);
  // Split after the byte order mark because "a" is a hex digit and would otherwise extend the last
  // escape.
  EXPECT_EQ(convertCharset("\xEF\xBB\xBF"
                           "a" +
                           kUtf8Zhongwen),
            "a中文");  // BOM dropped
  // Characters GBK lacks survive as four-byte sequences.
  const std::string emoji = "\xF0\x9F\x98\x80";
  EXPECT_EQ(convertCharset(convertCharset(emoji), "gbk", "utf-8"), emoji);
  EXPECT_EQ(convertCharset("a\xFF"
                           "b"),
            "a?b");
  EXPECT_EQ(convertCharset("\xA4\xA4", "BIG5", "GBK"), "中");
  EXPECT_EQ(convertCharset("abc", "NO-SUCH-CHARSET", "GBK"), "");
  EXPECT_EQ(convertCharset(""), "");
}

}  // namespace
}  // namespace cenlu

#include "net/http_client.h"

#include "net/cookie_jar.h"
#include "net/curl_setup.h"
#include "platform/config.h"
#include "platform/files.h"
#include "platform/job_stop.h"
#include "platform/work_slots.h"
#include "text/encoding.h"
#include "text/text_patterns.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <memory>
#include <new>
#include <vector>

namespace cenlu {
namespace {

constexpr std::string_view kCrlf = "\r\n";
// The browser style read the header block into a buffer of this size and lost it when the
// block did not fit.
constexpr std::size_t kHeaderBuffer = 5000;
constexpr std::size_t kMaxHeaderBytes = 256 * 1024;
constexpr long kMaxRedirects = 10;
constexpr long kMaxTransferSeconds = 600;
constexpr long kDefaultConnectMs = 60000;
constexpr long kDefaultStallSeconds = 30;

// Folds ASCII letters of single-byte characters only: a GB18030 trail byte can look like
// an upper-case letter.
std::string LowerAscii(std::string_view s) {
  std::string out(s);
  for (std::size_t i = 0; i < out.size();) {
    std::size_t len = CharLength(out, i);
    if (len == 1) out[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(out[i])));
    i += len ? len : 1;
  }
  return out;
}

bool ContainsNoCase(std::string_view text, std::string_view what) {
  return std::search(text.begin(), text.end(), what.begin(), what.end(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) ==
                  std::tolower(static_cast<unsigned char>(b));
         }) != text.end();
}

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  while (from <= text.size()) {
    std::size_t at = text.find(kCrlf, from);
    if (at == std::string_view::npos) {
      lines.emplace_back(text.substr(from));
      break;
    }
    lines.emplace_back(text.substr(from, at - from));
    from = at + kCrlf.size();
  }
  return lines;
}

// Bytes a URL cannot carry raw (blanks, control bytes, GB18030 bytes) are percent-encoded,
// which is what the server sees from a browser as well.
std::string EscapeUrl(std::string_view url) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(url.size());
  for (unsigned char c : url) {
    if (c <= 0x20 || c >= 0x7F || c == '"' || c == '<' || c == '>' || c == '\\' || c == '^' ||
        c == '`' || c == '{' || c == '|' || c == '}') {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// What one transfer collected. Each status line starts a new header block, so redirects,
// "100 Continue" and proxy answers leave only the final response's block.
struct Transfer {
  std::string body;
  std::string headers;
  std::size_t maxBody = 0;
  std::size_t headerBytes = 0;
  bool tooLarge = false;
  std::atomic<std::size_t>* sharedBytes = nullptr;  // the bytes of the request's batch
  std::size_t sharedLimit = 0;
};

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::size_t n = size * count;
  if (t->body.size() + n > t->maxBody) {
    t->tooLarge = true;
    return 0;  // aborts the transfer
  }
  if (t->sharedBytes && t->sharedBytes->fetch_add(n) + n > t->sharedLimit) {
    t->sharedBytes->fetch_sub(n);
    t->tooLarge = true;
    return 0;
  }
  try {
    t->body.append(data, n);
  } catch (const std::bad_alloc&) {  // nothing may unwind through libcurl
    if (t->sharedBytes) t->sharedBytes->fetch_sub(n);
    t->tooLarge = true;
    return 0;
  }
  return n;
}

// Called by libcurl about once a second and at every piece of data, on the thread running
// the transfer: a stop of that thread's job ends the transfer (a silent host included).
int OnProgress(void* /*user*/, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return JobStopRequested() ? 1 : 0;
}

std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::size_t n = size * count;
  t->headerBytes += n;
  if (t->headerBytes > kMaxHeaderBytes) {
    t->tooLarge = true;
    return 0;
  }
  std::string_view line(data, n);
  if (line.starts_with("HTTP/")) t->headers.clear();
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  try {
    t->headers.append(line);
    t->headers.append(kCrlf);
  } catch (const std::bad_alloc&) {  // nothing may unwind through libcurl
    t->tooLarge = true;
    return 0;
  }
  return n;
}

// The options both styles share: the protocols, TLS, host mapping, limits and collectors.
void CommonOptions(CURL* h, const HttpRequest& r, const NetworkSettings& s, Transfer& t,
                   Slist& connectTo) {
  ApplyNetworkSettings(h, s, connectTo);
  // A redirect to plain http would hand the cookies of a secure request to anyone on the way.
  const char* protocols = r.httpsOnly ? "https" : "http,https";
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, protocols);
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
  curl_easy_setopt(h, CURLOPT_DEFAULT_PROTOCOL, "http");
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, kMaxRedirects);
  t.maxBody = s.maxBody;
  curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(s.maxBody));
  curl_easy_setopt(h, CURLOPT_TIMEOUT, kMaxTransferSeconds);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &OnBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &OnHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &OnProgress);
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  t.sharedBytes = r.sharedBodyBytes;
  t.sharedLimit = r.sharedBodyLimit;
}

void PostBody(CURL* h, const HttpRequest& r, std::string& keep) {
  keep = r.bodyBytes.empty() ? r.formText : r.bodyBytes;
  curl_easy_setopt(h, CURLOPT_POST, 1L);
  curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(keep.size()));
  curl_easy_setopt(h, CURLOPT_POSTFIELDS, keep.c_str());
}

void Method(CURL* h, const HttpRequest& r, std::string& keep) {
  switch (r.method) {
    case HttpMethod::kPost:
      PostBody(h, r, keep);
      break;
    case HttpMethod::kHead:
      curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
      break;
    case HttpMethod::kGet:
      curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);  // also undoes a HEAD on a lent handle
      break;
  }
}

// The Location and Set-Cookie lines of a header block.
void ScanHeaders(HttpRequest& r) {
  r.location.clear();
  std::string received;
  for (const std::string& line : SplitLines(r.rawHeaders)) {
    if (line.find("Location:") != std::string::npos) r.location = headerValue(line);
    if (line.find("Set-Cookie") != std::string::npos) {
      std::string cookie(Trim(TextBetween(line, "Set-Cookie:", ";")));
      // A cookie sent without attributes has no ";" after it: it still counts.
      if (cookie.empty() && FindText(line, ";") < 1) cookie = headerValue(line);
      if (!cookie.empty()) received += cookie + "; ";
    }
  }
  if (received.size() >= 2) received.resize(received.size() - 2);
  r.receivedCookies = received;
}

std::string HeaderLineValue(std::string_view headers, std::string_view name) {
  long at = FindText(headers, name, 1, false);
  if (at < 1) return {};
  std::size_t from = std::size_t(at - 1) + name.size();
  std::size_t end = headers.find(kCrlf, from);
  return std::string(Trim(
      headers.substr(from, end == std::string_view::npos ? std::string_view::npos : end - from)));
}

// What the person is told of a transfer that ended with `rc`.
TransferFailure FailureOf(CURLcode rc, bool tooLarge) {
  if (rc == CURLE_OK) return TransferFailure::kNone;
  if (tooLarge || rc == CURLE_FILESIZE_EXCEEDED) return TransferFailure::kTooLarge;
  switch (rc) {
    case CURLE_OPERATION_TIMEDOUT:
      return TransferFailure::kTimedOut;
    case CURLE_ABORTED_BY_CALLBACK:
      return TransferFailure::kStopped;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
      return TransferFailure::kUnreachable;
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
      return TransferFailure::kNoAddress;
    default:
      return TransferFailure::kOther;
  }
}

// The browser style, shared by requestText and requestBytes.
std::string BrowserRequest(HttpRequest& r) {
  EnsureCurlReady();
  r.completed = false;
  if (Trim(r.url).empty()) return {};
  std::string host = hostOf(r.url);
  int port = portOf(r.url);
  if (host.empty() || port < 1 || port > 65535) return {};
  bool secure = LowerAscii(r.url.substr(0, 5)) == "https";
  std::string target = std::string(secure ? "https://" : "http://") + host + ":" +
                       std::to_string(port) + pathOf(r.url);

  std::string agent = HeaderLineValue(r.extraHeaders, "User-Agent:");
  if (agent.empty() && FindText(r.extraHeaders, "User-Agent:", 1, false) < 1)
    agent = HttpClient::defaultAgent();

  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle(curl_easy_init(), &curl_easy_cleanup);
  if (!handle) return {};
  CURL* h = handle.get();
  if (curl_easy_setopt(h, CURLOPT_URL, EscapeUrl(target).c_str()) != CURLE_OK) return {};

  // Defaults go in only where the caller has not written the header (exact spelling).
  std::string& headers = r.extraHeaders;
  auto has = [&](std::string_view name) { return headers.find(name) != std::string::npos; };
  if (!has("Referer:"))
    headers = headers.empty() ? "Referer: " + r.url : headers + "\r\nReferer: " + r.url;
  if (!has("Accept:")) headers += "\r\nAccept: */*";
  if (!has("Accept-Language:")) headers += "\r\nAccept-Language: zh-cn";
  if (!has("Content-Type:")) headers += "\r\nContent-Type: application/x-www-form-urlencoded";
  if (r.cookieText && !r.cookieText->empty()) headers += "\r\nCookie: " + *r.cookieText;

  NetworkSettings settings = NetworkSettings::Read();
  Transfer transfer;
  Slist connectTo, headerList;
  CommonOptions(h, r, settings, transfer, connectTo);
  ApplyTimeouts(h, kDefaultConnectMs, kDefaultStallSeconds);
  curl_easy_setopt(h, CURLOPT_USERAGENT, agent.c_str());
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, r.noRedirect ? 0L : 1L);
  for (const std::string& line : SplitLines(headers)) {
    if (headerName(line).empty() || line.find_first_of("\r\n") != std::string::npos) continue;
    Append(headerList, line);
  }
  Append(headerList, "Expect:");
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headerList.get());

  // A supplied proxy was a proxy for "http" addresses only; secure requests went direct.
  std::string proxy = settings.proxy;
  if (r.proxy) proxy = secure ? "" : *r.proxy;
  curl_easy_setopt(h, CURLOPT_PROXY, proxy.c_str());

  std::string post;
  Method(h, r, post);

  if (!r.cookieText) CookieJar::AttachStore(h);
  CURLcode rc = curl_easy_perform(h);
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &r.status);
  if (!r.cookieText) CookieJar::FlushStore();

  r.rawHeaders = transfer.headers.size() < kHeaderBuffer ? transfer.headers : std::string();
  ScanHeaders(r);
  if (r.cookieText) CookieJar::mergeCookies(*r.cookieText, r.receivedCookies);
  if (r.location.empty()) r.location = r.rawHeaders;
  r.completed = rc == CURLE_OK;
  if (rc != CURLE_OK) return {};
  return std::move(transfer.body);
}

}  // namespace

const std::string& HttpClient::defaultAgent() {
  static const std::string agent =
      "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1; 125LA; .NET CLR 2.0.50727; "
      ".NET CLR 3.0.04506.648; .NET CLR 3.5.21022)";
  return agent;
}

std::string HttpClient::defaultHeaders(std::string_view url) {
  return "Referer: " + std::string(url) + "\r\nAccept: */*\r\nAccept-Language: zh-cn" +
         "\r\nUser-Agent: " + defaultAgent() +
         "\r\nContent-Type: application/x-www-form-urlencoded";
}

std::string HttpClient::requestBytes(HttpRequest& request) { return BrowserRequest(request); }

std::string HttpClient::requestBytes(std::string_view url) {
  HttpRequest request;
  request.url = std::string(url);
  return requestBytes(request);
}

std::string HttpClient::requestText(HttpRequest& request) {
  std::string body = BrowserRequest(request);
  std::size_t at = body.find("utf-8");  // raw bytes of the page, not byte text yet
  if (at < 499 || ContainsNoCase(request.rawHeaders, "utf-8"))
    return convertCharset(body, "UTF-8", "GBK");
  return body;
}

std::string HttpClient::requestText(std::string_view url) {
  HttpRequest request;
  request.url = std::string(url);
  return requestText(request);
}

// What a prepared download-style request keeps alive while its transfer runs: libcurl reads
// the header and connect-to lists, the POST body and the collector until the transfer ends.
struct ComTransfer::State {
  HttpRequest* request = nullptr;
  CURL* handle = nullptr;
  Transfer transfer;
  Slist connectTo, headerList;
  std::string post;
  std::string cookieText;
};

ComTransfer::ComTransfer(HttpRequest& r, CURL* h) {
  EnsureCurlReady();
  r.completed = false;
  r.failure = TransferFailure::kNoAddress;  // until the transfer has run
  if (!h || Trim(r.url).empty()) return;
  if (curl_easy_setopt(h, CURLOPT_URL, EscapeUrl(Trim(r.url)).c_str()) != CURLE_OK) return;
  auto state = std::make_unique<State>();
  state->request = &r;
  state->handle = h;

  NetworkSettings settings = NetworkSettings::Read();
  Transfer& transfer = state->transfer;
  Slist& headerList = state->headerList;
  CommonOptions(h, r, settings, transfer, state->connectTo);
  // Cookies of the redirects within this request (and of earlier requests on a lent handle);
  // never the shared store. An empty cookie line turns the engine on and adds nothing; the
  // empty file name would do the same, but libcurl loses its file list when a lent handle is
  // reset, one allocation per request.
  curl_easy_setopt(h, CURLOPT_COOKIELIST, "");

  long ms;
  if (r.timeoutMs > 0)
    ms = r.timeoutMs;
  else if (r.timeout == -1)
    ms = -1;
  else if (r.timeout < 1)
    ms = 15000;
  else
    ms = long(std::min(r.timeout, 3600)) * 1000;
  if (ms < 0)
    ApplyTimeouts(h, kDefaultConnectMs, kDefaultStallSeconds);
  else
    ApplyTimeouts(h, ms, std::max(1L, (ms + 999) / 1000));
  if (r.deadlineMs > 0) curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, long(r.deadlineMs));

  std::string proxy = settings.proxy;
  if (r.proxy && !r.proxy->empty()) {
    proxy = *r.proxy;
    if (!r.proxyUser.empty()) {
      bool forProxy = r.credentialSetting == CredentialTarget::kProxy;
      curl_easy_setopt(h, forProxy ? CURLOPT_PROXYUSERNAME : CURLOPT_USERNAME, r.proxyUser.c_str());
      curl_easy_setopt(h, forProxy ? CURLOPT_PROXYPASSWORD : CURLOPT_PASSWORD,
                       r.proxyPassword.c_str());
    }
  }
  curl_easy_setopt(h, CURLOPT_PROXY, proxy.c_str());
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, r.noRedirect ? 0L : 1L);

  if (r.extraHeaders.empty()) r.extraHeaders = HttpClient::defaultHeaders(r.url);
  // Each header is set by name; setting a name again replaces the earlier value.
  std::vector<std::pair<std::string, std::string>> fields;
  auto set = [&](std::string name, std::string value) {
    if (name.empty() || name.find_first_of("\r\n") != std::string::npos ||
        value.find_first_of("\r\n") != std::string::npos)
      return;
    for (auto& field : fields)
      if (EqualsNoCase(field.first, name)) {
        field.second = std::move(value);
        return;
      }
    fields.emplace_back(std::move(name), std::move(value));
  };
  state->cookieText = r.cookieText.value_or("");
  if (!state->cookieText.empty()) set("Cookie", state->cookieText);
  for (const std::string& line : SplitLines(r.extraHeaders))
    if (!line.empty()) set(headerName(line), headerValue(line));
  bool hasAccept = false;
  for (const auto& [name, value] : fields) {
    hasAccept = hasAccept || EqualsNoCase(name, "Accept");
    Append(headerList, value.empty() ? name + ";" : name + ": " + value);
  }
  if (!hasAccept) Append(headerList, "Accept:");  // libcurl's own Accept is not ours
  Append(headerList, "Expect:");
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headerList.get());

  Method(h, r, state->post);
  state_ = std::move(state);
}

ComTransfer::~ComTransfer() = default;
ComTransfer::ComTransfer(ComTransfer&&) noexcept = default;
ComTransfer& ComTransfer::operator=(ComTransfer&&) noexcept = default;

std::string ComTransfer::Finish(CURLcode rc) {
  if (!state_) return {};
  std::unique_ptr<State> state = std::move(state_);
  HttpRequest& r = *state->request;
  CURL* h = state->handle;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &r.status);
  // The handle may outlive this transfer (a lent one, or a pool's): it must not point at the
  // lists and buffers that go with it.
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, nullptr);
  curl_easy_setopt(h, CURLOPT_CONNECT_TO, nullptr);
  curl_easy_setopt(h, CURLOPT_POSTFIELDS, nullptr);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, nullptr);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, nullptr);

  // The download style reported the header lines without the status line.
  std::string block = state->transfer.headers;
  std::size_t firstEnd = block.find(kCrlf);
  if (block.starts_with("HTTP/") && firstEnd != std::string::npos)
    block.erase(0, firstEnd + kCrlf.size());
  if (block.ends_with("\r\n\r\n")) block.resize(block.size() - 2);
  if (block == kCrlf) block.clear();
  r.rawHeaders = block;
  ScanHeaders(r);
  CookieJar::mergeCookies(state->cookieText, r.receivedCookies);
  r.cookieText = state->cookieText;
  if (r.location.empty()) r.location = r.rawHeaders;
  r.completed = rc == CURLE_OK;
  r.failure = FailureOf(rc, state->transfer.tooLarge);
  if (rc != CURLE_OK) return {};
  return std::move(state->transfer.body);
}

std::string HttpClient::comRequest(HttpRequest& r) {
  EnsureCurlReady();
  r.completed = false;
  r.failure = TransferFailure::kNoAddress;
  if (Trim(r.url).empty()) return {};
  CURL* h = r.handle;
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> owned(nullptr, &curl_easy_cleanup);
  if (h) {
    curl_easy_reset(h);  // keeps its connections and cookies
  } else {
    owned.reset(curl_easy_init());
    h = owned.get();
    if (!h) {
      r.failure = TransferFailure::kOther;
      return {};
    }
  }
  ComTransfer transfer(r, h);
  if (!transfer.ready()) return {};
  CURLcode rc = CURLE_OK;
  {
    WorkSlots::Released waiting;
    rc = curl_easy_perform(h);
  }
  return transfer.Finish(rc);
}

HttpSession::HttpSession() {
  EnsureCurlReady();
  handle_ = curl_easy_init();
  ReloadCookies();
}

HttpSession::~HttpSession() {
  if (handle_) curl_easy_cleanup(handle_);
}

void HttpSession::ReloadCookies() {
  if (handle_) CookieJar::CopyStoreTo(handle_);
}

std::string HttpSession::comRequest(HttpRequest& request) {
  if (!handle_) return {};
  request.handle = handle_;
  return HttpClient::comRequest(request);
}

std::optional<std::int64_t> HttpDateMillis(std::string_view value) {
  const std::string text(Trim(value));
  if (text.empty()) return std::nullopt;
  const time_t seconds = curl_getdate(text.c_str(), nullptr);
  if (seconds < 0) return std::nullopt;
  return static_cast<std::int64_t>(seconds) * 1000;
}

std::string HttpClient::comRequest(std::string_view url, int timeoutSeconds) {
  HttpRequest request;
  request.url = std::string(url);
  request.timeout = timeoutSeconds;
  return comRequest(request);
}

std::string convertCharset(std::string_view bytes, std::string_view from, std::string_view to) {
  std::string out;
  ConvertCharset(bytes, from, to, out);
  return out;
}

std::string hostOf(std::string_view url, bool registrableOnly, bool keepPort) {
  std::string u = LowerAscii(url);
  if (u.empty() || u.back() != '/') u += '/';
  std::string scheme = "https://";
  if (!u.starts_with(scheme)) {
    scheme = "http://";
    if (u.find(scheme) == std::string::npos) u = scheme + u;
  }
  std::string host = TextBetween(u, scheme, "/");
  if (registrableOnly) {
    std::size_t last = host.rfind('.');
    if (last != std::string::npos && last > 0) {
      std::size_t before = host.rfind('.', last - 1);
      if (before != std::string::npos) host.erase(0, before + 1);
    }
  }
  if (!keepPort) {
    std::size_t colon = host.find(':');
    if (colon != std::string::npos) host.resize(colon);
  }
  return host;
}

int portOf(std::string_view url) {
  std::string host = hostOf(url, false, true);
  std::size_t colon = host.rfind(':');
  if (colon == std::string::npos) return LowerAscii(url.substr(0, 5)) == "https" ? 443 : 80;
  long port = 0;
  for (std::size_t i = colon + 1; i < host.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(host[i]))) return 0;
    port = port * 10 + (host[i] - '0');
    if (port > 65535) return 0;
  }
  return static_cast<int>(port);
}

std::string pathOf(std::string_view url) {
  std::string host = hostOf(url);
  if (host.empty()) return "/";
  // Searched after the scheme, so a host such as "h" is not found inside "https".
  long scheme = FindText(url, "://");
  long at = FindText(url, host, scheme > 0 ? scheme + 3 : 1, false);
  if (at < 1) return "/";
  long slash = FindText(url, "/", at);
  if (slash < 1) return "/";
  return std::string(url.substr(std::size_t(slash - 1)));
}

std::string headerName(std::string_view line) {
  std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return {};
  return std::string(Trim(line.substr(0, colon)));
}

std::string headerValue(std::string_view line) {
  std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return {};
  return std::string(Trim(line.substr(colon + 1)));
}

void ScanResponseHeaders(HttpRequest& request) { ScanHeaders(request); }

}  // namespace cenlu

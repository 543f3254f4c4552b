#include "copy/marketplace.h"

#include "copy/row_safety.h"
#include "net/curl_setup.h"
#include "net/http_client.h"
#include "platform/config.h"

#include <memory>

namespace cenlu {

namespace {

struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;

std::string LowerAscii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

bool Part(CURLU* url, CURLUPart part, std::string& out) {
  char* text = nullptr;
  if (curl_url_get(url, part, &text, 0) != CURLUE_OK || text == nullptr) return false;
  out = text;
  curl_free(text);
  return true;
}

// Blanks and control characters end a link, and a browser reads "\" as "/" where libcurl does
// not: an address holding any of them could name one host to the check and another to the
// request, so it is no address.
bool HasUnsafeBytes(std::string_view url) {
  for (unsigned char c : url)
    if (c <= 0x20 || c == 0x7F || c == '\\') return true;
  return false;
}

// A host name as DNS writes it: labels of letters, digits and "-" (an IP address or a name
// with other characters is never the marketplace's).
bool IsPlainHostName(std::string_view host) {
  if (host.empty() || host.front() == '.' || host.back() == '.') return false;
  for (char c : host)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-')) return false;
  return host.find("..") == std::string_view::npos;
}

// Parses `url`; the handle is kept for callers that rebuild the URL.
UrlHandle ParseInto(std::string_view url, bool assumeHttp, UrlParts& parts) {
  if (url.empty() || HasUnsafeBytes(url)) return nullptr;
  EnsureCurlReady();
  UrlHandle handle(curl_url());
  if (!handle) return nullptr;
  const std::string text(url);
  const unsigned flags = assumeHttp ? CURLU_DEFAULT_SCHEME : 0;
  if (curl_url_set(handle.get(), CURLUPART_URL, text.c_str(), flags) != CURLUE_OK) return nullptr;
  if (!Part(handle.get(), CURLUPART_SCHEME, parts.scheme) ||
      !Part(handle.get(), CURLUPART_HOST, parts.host))
    return nullptr;
  parts.scheme = LowerAscii(parts.scheme);
  parts.host = LowerAscii(parts.host);
  if (!Part(handle.get(), CURLUPART_PATH, parts.path)) parts.path = "/";
  std::string ignored;
  parts.userInfo = Part(handle.get(), CURLUPART_USER, ignored) ||
                   Part(handle.get(), CURLUPART_PASSWORD, ignored);
  return handle;
}

bool IsWebScheme(const std::string& scheme) { return scheme == "http" || scheme == "https"; }

// The hosts a request with the login may go to: the main domain and its subdomains, and the
// configured hosts (the description host lies outside the main domain).
bool IsRequestHost(const std::string& host, const MarketplaceHosts& hosts) {
  if (IsMarketplaceHost(host, hosts)) return true;
  if (!IsPlainHostName(host)) return false;
  for (const std::string* configured :
       {&hosts.itemHost, &hosts.loginHost, &hosts.descHost, &hosts.apiHost})
    if (!configured->empty() && host == LowerAscii(*configured)) return true;
  return false;
}

}  // namespace

MarketplaceHosts CurrentMarketplace() {
  const Config& config = Config::Current();
  MarketplaceHosts hosts;
  hosts.mainDomain = config.Get("marketplace", "main_domain", "taobao.com");
  hosts.itemHost = config.Get("marketplace", "item_host", "item.taobao.com");
  hosts.loginHost = config.Get("marketplace", "login_host", "login.taobao.com");
  hosts.descHost = config.Get("marketplace", "desc_host", "dsc.taobaocdn.com");
  hosts.apiHost = config.Get("marketplace", "api_host", "open.taobao.com");
  hosts.clientToken = config.Get("marketplace", "client_token", "");
  return hosts;
}

std::string ItemLinkPrefix() {
  return "https://" + CurrentMarketplace().itemHost + "/item.htm?id=";
}

std::optional<UrlParts> ParseUrl(std::string_view url, bool assumeHttp) {
  UrlParts parts;
  if (!ParseInto(url, assumeHttp, parts)) return std::nullopt;
  return parts;
}

bool IsMarketplaceHost(std::string_view host, const MarketplaceHosts& hosts) {
  const std::string domain = LowerAscii(hosts.mainDomain);
  if (!IsPlainHostName(domain) || !IsPlainHostName(host)) return false;
  if (host == domain) return true;
  return host.size() > domain.size() + 1 && host.ends_with(domain) &&
         host[host.size() - domain.size() - 1] == '.';
}

bool IsMarketplaceLink(std::string_view link, const MarketplaceHosts& hosts) {
  const auto parts = ParseUrl(link, true);
  return parts && IsWebScheme(parts->scheme) && !parts->userInfo &&
         IsMarketplaceHost(parts->host, hosts);
}

bool IsVerificationAddress(std::string_view url, const MarketplaceHosts& hosts) {
  const auto parts = ParseUrl(url);
  if (!parts || parts->scheme != "https" || parts->userInfo) return false;
  if (IsMarketplaceHost(parts->host, hosts)) return true;
  return !hosts.loginHost.empty() && IsPlainHostName(parts->host) &&
         parts->host == LowerAscii(hosts.loginHost);
}

bool IsVerificationAddress(std::string_view url) {
  return IsVerificationAddress(url, CurrentMarketplace());
}

std::string RefusedVerificationMessage(std::string_view url) {
  return "亲，淘宝要求验证，但给出的验证地址不是淘宝的 https 地址，为了账号安全没有打开：" +
         WithoutControls(url);
}

std::string MarketRequestUrl(std::string_view url, const MarketplaceHosts& hosts) {
  UrlParts parts;
  UrlHandle handle = ParseInto(url, false, parts);
  if (!handle || !IsWebScheme(parts.scheme) || parts.userInfo || !IsRequestHost(parts.host, hosts))
    return {};
  if (parts.scheme == "http") {
    // The port of a plain address is no port of the secure one.
    if (curl_url_set(handle.get(), CURLUPART_SCHEME, "https", 0) != CURLUE_OK ||
        curl_url_set(handle.get(), CURLUPART_PORT, nullptr, 0) != CURLUE_OK)
      return {};
  }
  std::string secure;
  if (!Part(handle.get(), CURLUPART_URL, secure)) return {};
  return secure;
}

namespace {

HttpRequest SecureRequest(const std::string& url) {
  HttpRequest request;
  request.url = MarketRequestUrl(url, CurrentMarketplace());
  request.httpsOnly = true;
  return request;
}

}  // namespace

std::string FetchMarketText(const std::string& url) {
  HttpRequest request = SecureRequest(url);
  if (request.url.empty()) return {};
  return HttpClient::requestText(request);
}

std::string FetchMarketBytes(const std::string& url) {
  HttpRequest request = SecureRequest(url);
  if (request.url.empty()) return {};
  return HttpClient::requestBytes(request);
}

void ListSession::ReloadCookies() { session_.ReloadCookies(); }

std::string ListSession::Fetch(const std::string& url, int timeoutSeconds) {
  HttpRequest request = SecureRequest(url);
  if (request.url.empty()) return {};
  request.timeout = timeoutSeconds;
  return session_.comRequest(request);
}

}  // namespace cenlu

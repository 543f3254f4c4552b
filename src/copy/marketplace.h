#pragma once
// Where the marketplace lives and how the copy mode talks to it. Every host and the property
// service's client token come from cenlu.ini ([marketplace]); tests point the hosts at a local
// server through [network] connect_to.
//
// The person's login lives in the shared cookie store. It goes only to the marketplace's own
// hosts, over https: every host is taken from a URL by libcurl's parser (never found as text),
// and the cookie engine picks the cookies of each request for its host, path and scheme.

#include "net/http_client.h"

#include <curl/curl.h>

#include <optional>
#include <string>
#include <string_view>

namespace cenlu {

struct MarketplaceHosts {
  std::string mainDomain;   // taobao.com: links of other domains (Tmall) are ignored
  std::string itemHost;     // item pages
  std::string loginHost;    // the login pages of the verification flow
  std::string descHost;     // description files, found as a marker in the item page
  std::string apiHost;      // category property service
  std::string clientToken;  // sent unchanged to the property service; never printed
};

MarketplaceHosts CurrentMarketplace();
// "https://" + item host + "/item.htm?id=".
std::string ItemLinkPrefix();

// A URL as libcurl's parser reads it. Scheme and host are in lower case; the host has no port.
struct UrlParts {
  std::string scheme;
  std::string host;
  std::string path;       // "/" at least
  bool userInfo = false;  // a user name or password stood before the host
};
// Nothing when the text is no URL or holds a blank, a control character or a backslash.
// `assumeHttp`: a text without a scheme is read as a web address ("item.taobao.com/x").
std::optional<UrlParts> ParseUrl(std::string_view url, bool assumeHttp = false);
// The main domain itself or one of its subdomains (not "evil-taobao.com", not
// "taobao.com.evil.cn"); a host with a trailing dot, a port or other characters than letters,
// digits, "." and "-" never is.
bool IsMarketplaceHost(std::string_view host, const MarketplaceHosts& hosts);
// A pasted link of the marketplace: an http(s) address (or one without a scheme) on the main
// domain or a subdomain, without a user name.
bool IsMarketplaceLink(std::string_view link, const MarketplaceHosts& hosts);
// An address the login window may open: https on the login host or on the main domain (or a
// subdomain), without a user name.
bool IsVerificationAddress(std::string_view url, const MarketplaceHosts& hosts);
bool IsVerificationAddress(std::string_view url);
// What the person is told when the marketplace's answer names a verification address that
// fails IsVerificationAddress.
std::string RefusedVerificationMessage(std::string_view url);
// The https form of a request that may carry the login: the host must be on the main domain
// or be one of the configured marketplace hosts. "" when the URL is refused.
std::string MarketRequestUrl(std::string_view url, const MarketplaceHosts& hosts);

// The copy mode's requests to the marketplace. All are GETs with the default headers over
// https (redirects included) and carry the shared store's cookies for their host; a refused
// URL or a failure is an empty result. Item pages come back as byte text (UTF-8 bodies
// converted), the others as bytes.
std::string FetchMarketText(const std::string& url);
std::string FetchMarketBytes(const std::string& url);

// The list pages of one shop link. The requests share one connection and a cookie engine of
// their own that starts from the shared store: each page carries what the engine picks for its
// host, the cookies a page sets go with the later pages, and the shared store is not changed.
class ListSession {
 public:
  // Starts again from the shared store (after a verification put new cookies there).
  void ReloadCookies();
  // One list page; "" when the URL is refused or the request fails.
  std::string Fetch(const std::string& url, int timeoutSeconds);

 private:
  HttpSession session_;
};

}  // namespace cenlu

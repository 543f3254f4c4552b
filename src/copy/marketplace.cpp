#include "copy/marketplace.h"

#include "net/cookie_jar.h"
#include "net/http_client.h"
#include "platform/config.h"

namespace cenlu {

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

std::string ItemLinkPrefix() { return "http://" + CurrentMarketplace().itemHost + "/item.htm?id="; }

std::string FetchMarketText(const std::string& url) { return HttpClient::requestText(url); }

std::string FetchMarketBytes(const std::string& url) { return HttpClient::requestBytes(url); }

std::string FetchListPage(const std::string& url, std::string& cookieText, int timeoutSeconds) {
  HttpRequest request;
  request.url = url;
  request.cookieText = cookieText;
  request.timeout = timeoutSeconds;
  std::string body = HttpClient::comRequest(request);
  if (request.cookieText) cookieText = *request.cookieText;
  return body;
}

std::string MarketCookies() {
  return CookieJar::readBrowserCookies(CurrentMarketplace().mainDomain);
}

}  // namespace cenlu

#pragma once
// Where the marketplace lives and how the copy mode talks to it. Every host and the property
// service's client token come from cenlu.ini ([marketplace]); tests point the hosts at a local
// server through [network] connect_to.

#include <string>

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
// "http://" + item host + "/item.htm?id=".
std::string ItemLinkPrefix();

// The copy mode's requests. All are GETs with the default headers; a failure is an empty
// result. Item pages come back as byte text (UTF-8 bodies converted), the others as bytes.
std::string FetchMarketText(const std::string& url);
std::string FetchMarketBytes(const std::string& url);
// A list page of the in-shop search, sent with `cookieText`, which is updated with the cookies
// the answer sets.
std::string FetchListPage(const std::string& url, std::string& cookieText, int timeoutSeconds);
// Every cookie the shared store holds for the main domain, as a Cookie header text.
std::string MarketCookies();

}  // namespace cenlu

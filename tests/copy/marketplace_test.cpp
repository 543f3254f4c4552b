/*
 * Checks the rules that decide which web addresses count as the marketplace's, with tables of good
 * addresses and look-alikes. Three questions of differing strictness are asked: whether a link
 * belongs to the marketplace, whether a verification page may be opened, and in what form a
 * request carrying the login may be sent. The tests pass a MarketplaceHosts built here, except
 * where the overloads without hosts read the process-wide current Config. A test that relies on
 * that Config sets it first.
 */
#include "copy/marketplace.h"

#include "platform/config.h"

#include <gtest/gtest.h>

#include <string>

namespace cenlu {
namespace {

MarketplaceHosts Hosts() {
  MarketplaceHosts hosts;
  hosts.mainDomain = "taobao.com";
  hosts.itemHost = "item.taobao.com";
  hosts.loginHost = "login.taobao.com";
  // The one host here outside the main domain, so a request to it can pass only by matching this
  // field, not by the domain's ending.
  hosts.descHost = "dsc.taobaocdn.com";
  hosts.apiHost = "open.taobao.com";
  return hosts;
}

TEST(Marketplace, LinksCountByTheirParsedHost) {
  struct Case {
    const char* link;
    bool marketplace;
  } cases[] = {
      {"http://item.taobao.com/item.htm?id=1", true},
      {"http://shop1.taobao.com/index.htm", true},
      {"HTTP://SHOP1.TAOBAO.COM/", true},
      {"http://taobao.com/", true},
      {"http://a.b.taobao.com:8080/x", true},
      {"item.taobao.com/item.htm?id=1", true},  // no scheme: a web address
      {"http://item.taobao.com/item.htm?id=123宝贝", true},
      // Look-alikes.
      {"http://evil-taobao.com/index.htm", false},
      {"http://shop1.taobao.com.evil.cn/index.htm", false},
      {"http://x.com/?taobao.com", false},
      {"http://x.com/taobao.com", false},
      {"http://evil.cn#@taobao.com", false},
      {"https://taobao.com@evil.cn/item.htm?id=1", false},
      {"http://item.taobao.com\\@evil.cn/", false},
      {"http://evil.cn%2F.taobao.com/", false},
      {"http://evil.cn%252F.taobao.com/", false},
      {"http://ataobao.com/", false},
      {"http://shop1.taobao.com./", false},
      {"http://.taobao.com/", false},
      {"http://user@shop1.taobao.com/", false},
      {"ftp://shop1.taobao.com/", false},
      {"http://detail.tmall.com/item.htm?id=5", false},
      {"http://1.2.3.4/taobao.com", false},
      {"http://[::1]/", false},
      {"javascript:alert('taobao.com')", false},
      {"taobao", false},
      {"", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(IsMarketplaceLink(c.link, Hosts()), c.marketplace) << c.link;
  MarketplaceHosts none = Hosts();
  // An empty main domain must match nothing. A plain test of the host's ending would accept every
  // host here, since every text ends in the empty text. The item host is still set and does not
  // make the link count.
  none.mainDomain = "";
  EXPECT_FALSE(IsMarketplaceLink("http://item.taobao.com/item.htm?id=1", none));
}

// Stricter than the link test: the address must spell out https, so a bare host or http is
// refused, and so are blanks and line breaks anywhere in it. What follows the host does not
// matter, so a redirect parameter naming another site still passes.
TEST(Marketplace, VerificationAddresses) {
  struct Case {
    const char* url;
    bool opened;
  } cases[] = {
      {"https://sec.taobao.com/query.htm?action=QueryAction&event_submit_do_css=ok", true},
      {"https://login.taobao.com/member/login.jhtml?redirect=http://evil.cn/", true},
      {"https://taobao.com/", true},
      {"HTTPS://LOGIN.TAOBAO.COM/x", true},
      {"https://login.taobao.com:443/x", true},
      {"http://sec.taobao.com/query.htm", false},  // not https
      {"http://login.taobao.com/check?x=y", false},
      {"https://evil-taobao.com/query.htm", false},
      {"https://sec.taobao.com.evil.cn/query.htm", false},
      {"https://evil.cn/?taobao.com", false},
      {"https://evil.cn/login.taobao.com", false},
      {"https://sec.taobao.com@evil.cn/", false},
      {"https://sec.taobao.com%2F@evil.cn/", false},
      {"https://user:pw@sec.taobao.com/", false},
      {"https://evil.cn\\.sec.taobao.com/", false},
      {"https://evil.cn%252F.taobao.com/", false},
      {" https://sec.taobao.com/", false},
      {"https://sec.taobao.com/a b", false},
      {"https://sec.taobao.com/\r\nx", false},
      {"//sec.taobao.com/query.htm", false},
      {"sec.taobao.com/query.htm", false},
      {"javascript:alert(1)", false},
      {"file:///etc/passwd", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsVerificationAddress(c.url, Hosts()), c.opened) << c.url;

  // A login host outside the main domain counts by itself, its neighbours do not.
  MarketplaceHosts other = Hosts();
  other.loginHost = "login.example.net";
  EXPECT_TRUE(IsVerificationAddress("https://login.example.net/x", other));
  EXPECT_FALSE(IsVerificationAddress("https://a.login.example.net/x", other));
  EXPECT_FALSE(IsVerificationAddress("https://example.net/x", other));

  // The hosts come from cenlu.ini.
  Config::SetCurrent(Config::FromText("[marketplace]\nmain_domain=example.org\n"));
  // The overload without hosts follows the Config just set: the new domain's subdomain passes and
  // the default one no longer does.
  EXPECT_TRUE(IsVerificationAddress("https://sec.example.org/x"));
  EXPECT_FALSE(IsVerificationAddress("https://sec.taobao.com/x"));
  // Puts the default Config back, both to check the built-in domain and because the current Config
  // outlives this test.
  Config::SetCurrent(Config());
  EXPECT_TRUE(IsVerificationAddress("https://sec.taobao.com/x"));
}

TEST(Marketplace, RequestsWithTheLoginGoOverHttpsToMarketplaceHostsOnly) {
  struct Case {
    const char* url;
    // The address to send to, or empty when the request must not go out. Moving from http to https
    // drops an explicit :80, which belongs to plain http, while :8443 on an https address stays.
    // Path and query are kept as they are, so %7C is not decoded.
    const char* sent;
  } cases[] = {
      {"http://item.taobao.com/item.htm?id=1", "https://item.taobao.com/item.htm?id=1"},
      {"https://item.taobao.com/item.htm?id=1", "https://item.taobao.com/item.htm?id=1"},
      {"http://item.taobao.com:80/item.htm?id=1", "https://item.taobao.com/item.htm?id=1"},
      {"https://mdskip.taobao.com:8443/core/sib.htm?itemId=1",
       "https://mdskip.taobao.com:8443/core/sib.htm?itemId=1"},
      {"http://dsc.taobaocdn.com/i1/1001/desc.js?v=1",
       "https://dsc.taobaocdn.com/i1/1001/desc.js?v=1"},
      {"http://open.taobao.com/apitools/ajax_props.do?cid=1&ua=TOKEN%7CTEST",
       "https://open.taobao.com/apitools/ajax_props.do?cid=1&ua=TOKEN%7CTEST"},
      {"http://x.dsc.taobaocdn.com/a", ""},  // only the configured host itself
      {"https://dsc.taobaocdn.com.evil.cn/a", ""},
      {"https://evil-taobao.com/a", ""},
      {"https://img.alicdn.com/a.jpg", ""},
      {"https://taobao.com@evil.cn/a", ""},
      {"ftp://item.taobao.com/a", ""},
      {"item.taobao.com/item.htm?id=1", ""},  // built URLs always carry their scheme
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(MarketRequestUrl(c.url, Hosts()), c.sent) << c.url;
}

TEST(Marketplace, ItemLinksAreSecure) {
  // The prefix is built from the current Config, so the default is set first and the result does
  // not hang on which test ran before.
  Config::SetCurrent(Config());
  EXPECT_EQ(ItemLinkPrefix(), "https://item.taobao.com/item.htm?id=");
}

}  // namespace
}  // namespace cenlu

/*
 * Checks ReadLoginCookies, which turns cookie text in a browser's various forms into stored
 * cookies for a configured marketplace, or into a problem code. Two tables drive it: the first
 * expects a cookie list and a count of cookies from foreign domains, the second a problem with its
 * line number and no cookies at all. Described flattens what was read into strings, so one vector
 * comparison covers order, domain, path, value, expiry and flags. The last test changes the main
 * domain and shows that cookies without a domain of their own follow it.
 */
#include "copy/login_cookies.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cenlu {
namespace {

MarketplaceHosts Hosts() {
  MarketplaceHosts hosts;
  hosts.mainDomain = "taobao.com";
  hosts.loginHost = "login.taobao.com";
  return hosts;
}

// One string per cookie, in the order read, with the flags added only when set: a cookie for path
// /member with both flags ends in "/member sid=S1 4102444800 httponly secure". A session cookie
// shows expiry 0.
std::vector<std::string> Described(const LoginCookies& read) {
  std::vector<std::string> cookies;
  for (const StoredCookie& c : read.cookies)
    cookies.push_back(c.domain + " " + c.path + " " + c.name + "=" + c.value + " " +
                      std::to_string(c.expiry) + (c.httpOnly ? " httponly" : "") +
                      (c.secure ? " secure" : ""));
  return cookies;
}

TEST(LoginCookies, EveryFormABrowserGivesIsRead) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> cookies;
    // Counts cookies left out because their domain is not the marketplace's. The cookies.txt case
    // expects 3: the plain foreign site and two look-alike domains. Its expired row is dropped too
    // but is not part of this count.
    int otherDomains;
  } cases[] = {
      {"header value with its name",
       "Cookie: t=abc; _tb_token_=x1; cookie2=1f==",
       {".taobao.com / t=abc 0", ".taobao.com / _tb_token_=x1 0", ".taobao.com / cookie2=1f== 0"},
       0},
      {"header value alone",
       " t=abc;cookie2=1f ; ",
       {".taobao.com / t=abc 0", ".taobao.com / cookie2=1f 0"},
       0},
      {"header broken over lines",
       "t=abc;\r\ncookie2=1f",
       {".taobao.com / t=abc 0", ".taobao.com / cookie2=1f 0"},
       0},
      {"a request's headers copied whole",
       "GET /i/asynSearch.htm HTTP/1.1\r\nHost: shop1.taobao.com\r\n"
       "User-Agent: Mozilla/5.0 (X11; Linux x86_64)\r\ncookie:t=abc; x=1\r\nAccept: */*\r\n",
       {".taobao.com / t=abc 0", ".taobao.com / x=1 0"},
       0},
      {"one name=value per line, byte-order mark and blank lines",
       "\xEF\xBB\xBFt=abc\r\n\r\n  cookie2 = 1f  \n",
       {".taobao.com / t=abc 0", ".taobao.com / cookie2=1f 0"},
       0},
      {"the same cookie twice: the last wins",
       "a=1; b=2; a=3",
       {".taobao.com / a=3 0", ".taobao.com / b=2 0"},
       0},
      {"developer tools' table with its heading row",
       "Name\tValue\tDomain\tPath\tExpires / Max-Age\tSize\tHttpOnly\tSecure\tSameSite\n"
       "_m_h5_tk\tabc_123\t.taobao.com\t/\t2030-01-02T03:04:05.000Z\t40\t\t\xE2\x9C\x93\tNone\n"
       "cookie2\t1f\tWWW.TAOBAO.COM\t/\tSession\t39\t\xE2\x9C\x93\t\xE2\x9C\x93\t\n"
       "sid\tS\tlogin.taobao.com\t/member\t\xE4\xBC\x9A\xE8\xAF\x9D\t4\ttrue\tfalse\n"
       "other\t1\t.example.com\t/\tSession\t6\t\t\t\n",
       {".taobao.com / _m_h5_tk=abc_123 1893553445 secure",
        "www.taobao.com / cookie2=1f 0 httponly secure",
        "login.taobao.com /member sid=S 0 httponly"},
       1},
      {"table of names and values only",
       "t\tabc\ncookie2\t1f\n",
       {".taobao.com / t=abc 0", ".taobao.com / cookie2=1f 0"},
       0},
      {"cookies.txt",
       "# Netscape HTTP Cookie File\n# made by a browser\n\n"
       ".taobao.com\tTRUE\t/\tFALSE\t0\tt\tabc\n"
       "#HttpOnly_login.taobao.com\tFALSE\t/member\tTRUE\t4102444800\tsid\tS1\r\n"
       "taobao.com\tTRUE\t/\tFALSE\t4102444800.5\tcna\tC2\n"
       ".example.com\tTRUE\t/\tFALSE\t0\tother\t1\n"
       ".evil-taobao.com\tTRUE\t/\tFALSE\t0\tlook\t1\n"
       ".taobao.com.evil.cn\tTRUE\t/\tFALSE\t0\tlook\t2\n"
       ".taobao.com\tTRUE\t/\tFALSE\t1000\told\tgone\n",
       {".taobao.com / t=abc 0", "login.taobao.com /member sid=S1 4102444800 httponly secure",
        ".taobao.com / cna=C2 4102444800"},
       3},
  };
  for (const Case& c : cases) {
    const LoginCookies read = ReadLoginCookies(c.text, Hosts());
    EXPECT_EQ(read.problem, LoginTextProblem::kNone) << c.what << " (line " << read.line << ")";
    // Order matters here: for "a=1; b=2; a=3" the later value replaces the first in place, so a=3
    // still comes before b=2. The expiry is in whole seconds, so 4102444800.5 is expected as
    // 4102444800.
    EXPECT_EQ(Described(read), c.cookies) << c.what;
    EXPECT_EQ(read.otherDomains, c.otherDomains) << c.what;
  }
}

TEST(LoginCookies, TextThatHoldsNoLoginIsRefusedWhole) {
  std::string tooMany;
  // The <= makes one cookie more than the limit. The names must differ, because a repeated name
  // replaces the earlier cookie and would not raise the count.
  for (std::size_t i = 0; i <= kMaxLoginCookies; ++i) tooMany += "c" + std::to_string(i) + "=1; ";
  struct Case {
    const char* what;
    std::string text;
    LoginTextProblem problem;
    int line;
  } cases[] = {
      {"nothing", "", LoginTextProblem::kEmpty, 0},
      {"blanks", " \r\n\t\n", LoginTextProblem::kEmpty, 0},
      {"prose", "hello world", LoginTextProblem::kMalformed, 1},
      {"one line of a list is no cookie", "t=abc\n\nno cookie here\n", LoginTextProblem::kMalformed,
       3},
      {"an item of a header is no cookie", "Cookie: t=abc; broken", LoginTextProblem::kMalformed,
       1},
      {"a name with a blank", "t=abc; x y=1", LoginTextProblem::kMalformed, 1},
      {"a name with a control character", "t\x01=1", LoginTextProblem::kMalformed, 1},
      {"a value with a control character",
       "t\tab\x7F"
       "c",
       LoginTextProblem::kMalformed, 1},
      {"a relative path", "t\tabc\t.taobao.com\tmember", LoginTextProblem::kMalformed, 1},
      {"cookies.txt with a broken line",
       ".taobao.com\tTRUE\t/\tFALSE\t0\tt\tabc\n.taobao.com\tTRUE\t/\tFALSE\tsoon\tx\t1\n",
       LoginTextProblem::kMalformed, 2},
      {"cookies.txt holding only its heading", "# Netscape HTTP Cookie File\n",
       LoginTextProblem::kMalformed, 1},
      {"another site's cookies", "t\tabc\t.example.com\t/\nx\t1\tshop1.taobao.com.evil.cn\t/",
       LoginTextProblem::kOtherDomainsOnly, 0},
      {"expired cookies", ".taobao.com\tTRUE\t/\tFALSE\t1000\tt\tabc\n",
       LoginTextProblem::kExpiredOnly, 0},
      {"more bytes than a login has", std::string(kMaxLoginTextBytes + 1, 'a'),
       LoginTextProblem::kTooLarge, 0},
      {"more cookies than a browser keeps", tooMany, LoginTextProblem::kTooLarge, 0},
  };
  for (const Case& c : cases) {
    const LoginCookies read = ReadLoginCookies(c.text, Hosts());
    EXPECT_EQ(read.problem, c.problem) << c.what;
    EXPECT_EQ(read.line, c.line) << c.what;
    // Good cookies ahead of a bad line are dropped as well, so a caller cannot end up with half a
    // login.
    EXPECT_TRUE(read.cookies.empty()) << c.what;
  }
}

TEST(LoginCookies, CookiesWithoutADomainBelongToTheConfiguredMainDomain) {
  MarketplaceHosts hosts = Hosts();
  // The mixed case is deliberate: the expected domain is in lower case with a leading dot, the
  // form that also covers subdomains.
  hosts.mainDomain = "Market.Example";
  EXPECT_EQ(Described(ReadLoginCookies("t=1", hosts)),
            std::vector<std::string>{".market.example / t=1 0"});
  hosts.mainDomain = "";  // no marketplace configured: nothing is taken
  EXPECT_EQ(ReadLoginCookies("t=1", hosts).problem, LoginTextProblem::kOtherDomainsOnly);
}

}  // namespace
}  // namespace cenlu

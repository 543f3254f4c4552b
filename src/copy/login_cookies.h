#pragma once
// The marketplace login that the person brings back from a browser of their own: the cookie
// text copied from it (a Cookie header value with or without "Cookie:", the name=value list or
// the table its developer tools show) or a Netscape cookies.txt. Only the cookies of the
// marketplace's main domain and its subdomains are taken; the rest is ignored.

#include "copy/marketplace.h"
#include "net/cookie_jar.h"

#include <cstddef>
#include <string_view>
#include <vector>

namespace cenlu {

// A login is a few dozen cookies; more than this is no login text.
inline constexpr std::size_t kMaxLoginTextBytes = 1024 * 1024;
inline constexpr std::size_t kMaxLoginCookies = 3000;

enum class LoginTextProblem {
  kNone,
  kEmpty,             // nothing but blanks
  kTooLarge,          // over kMaxLoginTextBytes, or more than kMaxLoginCookies cookies
  kMalformed,         // `line` is no cookie (0: the text holds no cookie at all)
  kOtherDomainsOnly,  // cookies, but none of the marketplace
  kExpiredOnly,       // the marketplace's cookies, all expired
};

struct LoginCookies {
  std::vector<StoredCookie> cookies;  // the marketplace's, each (domain, path, name) once
  LoginTextProblem problem = LoginTextProblem::kNone;
  int line = 0;          // with kMalformed: the first line that is no cookie, from 1
  int otherDomains = 0;  // cookies of other sites, left out
};

// Reads pasted text or a file's bytes (UTF-8, an optional byte-order mark). A text of Netscape
// lines is read as a cookies.txt; a "Cookie:" line or a text with ";" as a header value; else
// one cookie per line, "name=value" or tab-separated columns (name, value, then domain, path,
// expiry, size, HttpOnly, Secure as developer tools copy them). Cookies without a domain
// belong to the main domain and its subdomains. The whole text is refused (no cookies, a
// problem) when one line or item is no cookie.
LoginCookies ReadLoginCookies(std::string_view text, const MarketplaceHosts& hosts);

}  // namespace cenlu

/*
 * Reads login cookies from pasted or exported text and returns those that belong to the
 * marketplace and have not expired. Reader::Read decides on one form for the whole text, trying a
 * cookies.txt, a copied Cookie header line, a bare header value and a list or table in that order.
 * Each form has its own line reader, and they all hand their fields to Take, which checks, filters
 * and stores them. The first unreadable line ends the reading with its number; otherwise Result
 * gives the cookies or the reason why there are none. A Reader gathers the state of one text, so
 * each call makes a new one.
 */
#include "copy/login_cookies.h"

#include "text/text_patterns.h"

#include <charconv>
#include <chrono>
#include <ctime>
#include <map>
#include <string>
#include <tuple>

namespace cenlu {

namespace {

// Changes ASCII letters only, so the bytes of other characters stay as they are.
std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

// Empty parts are kept, so "a", two tabs and "b" give three parts; the table readers rely on the
// positions. The parts are views into the text, which must outlive them.
std::vector<std::string_view> SplitOn(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t from = 0;
  while (true) {
    const std::size_t at = text.find(separator, from);
    parts.push_back(text.substr(from, at == std::string_view::npos ? at : at - from));
    if (at == std::string_view::npos) return parts;
    from = at + 1;
  }
}

// A cookie name is an HTTP token: letters, digits and a few marks, nothing a header would
// read as a separator.
bool IsCookieName(std::string_view name) {
  constexpr std::string_view kSeparators = "()<>@,;:\\\"/[]?={}";
  if (name.empty()) return false;
  for (char c : name) {
    // Plain char may be negative, so the byte is compared unsigned. The range leaves out blanks,
    // control characters and everything beyond ASCII.
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte >= 0x7F || kSeparators.find(c) != std::string_view::npos) return false;
  }
  return true;
}

// A value travels inside the Cookie header: no control character and no ";".
bool IsCookieValue(std::string_view value) {
  // Bytes from 0x80 up pass, and so does an empty value. Take applies the same test to the path.
  for (unsigned char c : value)
    if (c < 0x20 || c == 0x7F || c == ';') return false;
  return true;
}

bool IsFlag(std::string_view field) {
  return EqualsNoCase(field, "TRUE") || EqualsNoCase(field, "FALSE");
}

// Developer tools mark a set flag with a tick (or write "true").
bool IsTicked(std::string_view field) {
  field = Trim(field);
  return field == "\xE2\x9C\x93" || field == "\xE2\x9C\x94" || EqualsNoCase(field, "true");
}

// "2030-01-02T03:04:05.000Z" as developer tools show an expiry; 0 (a session cookie) for
// anything else ("Session", "会话", a date in another form).
std::int64_t ExpiryOf(std::string_view text) {
  text = Trim(text);
  // 19 is the length of "2030-01-02T03:04:05". The test protects the fixed positions read below; a
  // fraction and the zone mark behind them are not looked at.
  if (text.size() < 19 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
      text[16] != ':')
    return 0;
  auto number = [&](std::size_t at, std::size_t length, int& out) {
    const char* first = text.data() + at;
    const auto [end, error] = std::from_chars(first, first + length, out);
    // The number must fill its whole field, so "5 " is refused where two digits are expected.
    return error == std::errc() && end == first + length;
  };
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (!number(0, 4, year) || !number(5, 2, month) || !number(8, 2, day) || !number(11, 2, hour) ||
      !number(14, 2, minute) || !number(17, 2, second))
    return 0;
  const std::chrono::year_month_day date{std::chrono::year(year),
                                         std::chrono::month(static_cast<unsigned>(month)),
                                         std::chrono::day(static_cast<unsigned>(day))};
  // Turns down dates that do not exist, such as 30 February. Second 60 is let through for a leap
  // second.
  if (!date.ok() || hour > 23 || minute > 59 || second > 60) return 0;
  const auto days = std::chrono::sys_days(date).time_since_epoch();
  // Seconds since 1970 in UTC: 1970-01-02T00:00:01 gives 86400 + 1 = 86401.
  const std::int64_t seconds = std::chrono::duration_cast<std::chrono::seconds>(days).count() +
                               hour * 3600 + minute * 60 + second;
  return seconds > 0 ? seconds : 0;
}

// A line of a cookies.txt: seven tab-separated fields with TRUE/FALSE in the second and the
// fourth (a "#HttpOnly_" mark before the domain is part of the format).
bool IsNetscapeLine(std::string_view line) {
  // The mark is taken off before the test for "#", which would otherwise discard the line as a
  // remark.
  if (line.starts_with("#HttpOnly_"))
    line.remove_prefix(10);
  else if (line.starts_with("#"))
    return false;
  const std::vector<std::string_view> fields = SplitOn(line, '\t');
  return fields.size() == 7 && IsFlag(fields[1]) && IsFlag(fields[3]);
}

class Reader {
 public:
  // The main domain is kept in lower case like the domains read from the text, so that equal
  // cookies get equal keys however they were written.
  explicit Reader(const MarketplaceHosts& hosts) : mainDomain_(Lower(hosts.mainDomain)) {
    hosts_ = hosts;
    hosts_.mainDomain = mainDomain_;
  }

  LoginCookies Read(std::string_view text) {
    if (text.size() > kMaxLoginTextBytes) return Problem(LoginTextProblem::kTooLarge);
    // A byte order mark left in place would become part of the first name or domain.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    if (Trim(text).empty()) return Problem(LoginTextProblem::kEmpty);
    std::vector<std::string_view> lines = SplitOn(text, '\n');
    // Only the carriage return is removed. A cookies.txt line with an empty value ends in a tab,
    // and that tab is needed to count seven fields.
    for (std::string_view& line : lines)
      if (line.ends_with('\r')) line.remove_suffix(1);

    // One fitting line makes the whole text a cookies.txt. Every other line must then fit too, or
    // be blank or a remark.
    bool netscape = false;
    for (std::string_view line : lines) netscape = netscape || IsNetscapeLine(line);
    if (netscape) {
      for (std::size_t i = 0; i < lines.size(); ++i)
        if (!ReadNetscapeLine(lines[i])) return Malformed(i);
      return Result();
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
      std::string_view line = Trim(lines[i]);
      // The first such line is the only one read; the other headers around it are ignored. The 7
      // is the length of "cookie:".
      if (StartsWithText(line, "cookie:")) {
        // A request's headers copied whole: the Cookie line is the login.
        if (!ReadHeader(line.substr(7))) return Malformed(i);
        return Result();
      }
    }
    // A tab points to a table, whose values may contain anything, so the header form is chosen
    // only for a text without one.
    if (text.find('\t') == std::string_view::npos && text.find(';') != std::string_view::npos) {
      // A header value, perhaps broken over lines where it was copied from.
      for (std::size_t i = 0; i < lines.size(); ++i)
        if (!ReadHeader(lines[i])) return Malformed(i);
      return Result();
    }
    // Blank lines may stand before the heading row. The index still counts from the start of the
    // text, so a reported line number matches what the person sees.
    const std::size_t first = FirstFilledLine(lines);
    for (std::size_t i = first; i < lines.size(); ++i)
      if (!ReadListLine(lines[i], i == first)) return Malformed(i);
    return Result();
  }

 private:
  static std::size_t FirstFilledLine(const std::vector<std::string_view>& lines) {
    for (std::size_t i = 0; i < lines.size(); ++i)
      if (!Trim(lines[i]).empty()) return i;
    return lines.size();
  }

  bool ReadNetscapeLine(std::string_view line) {
    bool httpOnly = false;
    if (line.starts_with("#HttpOnly_")) {
      httpOnly = true;
      line.remove_prefix(10);
    } else if (Trim(line).empty() || line.starts_with("#")) {
      // Blank lines and remarks count as read, although they store nothing.
      return true;
    }
    const std::vector<std::string_view> f = SplitOn(line, '\t');
    // Checked again for each line, because a single fitting line was enough to choose this form.
    if (f.size() != 7 || !IsFlag(f[1]) || !IsFlag(f[3])) return false;
    // Whole seconds; some exports add a fraction.
    std::int64_t expiry = 0;
    const char* last = f[4].data() + f[4].size();
    const auto [end, error] = std::from_chars(f[4].data(), last, expiry);
    // "1893456000.5" is read as 1893456000. Anything but digits after the point, or a negative
    // number, makes the line malformed.
    if (error != std::errc() || expiry < 0 ||
        (end != last &&
         (*end != '.' || std::string_view(end + 1, last).find_first_not_of("0123456789") !=
                             std::string_view::npos)))
      return false;
    std::string domain = Lower(f[0]);
    // A cookie for the subdomains is kept in the store's own form, with its leading dot.
    if (EqualsNoCase(f[1], "TRUE") && !domain.starts_with('.')) domain.insert(0, 1, '.');
    // The file's order is domain, subdomain flag, path, secure flag, expiry, name, value; Take
    // wants the name and value before the path.
    return Take(std::move(domain), f[5], f[6], f[2], expiry, httpOnly, EqualsNoCase(f[3], "TRUE"));
  }

  // A header carries names and values only, so each cookie gets the main domain with its
  // subdomains, the path "/", no expiry and neither flag.
  bool ReadHeader(std::string_view text) {
    for (std::string_view item : SplitOn(text, ';')) {
      item = Trim(item);
      if (item.empty()) continue;
      // The first "=" divides the pair, since a value may contain more: "a=b=c" is the name "a"
      // with the value "b=c".
      const std::size_t eq = item.find('=');
      if (eq == std::string_view::npos) return false;
      if (!Take("." + mainDomain_, Trim(item.substr(0, eq)), Trim(item.substr(eq + 1)), "/", 0,
                false, false))
        return false;
    }
    return true;
  }

  bool ReadListLine(std::string_view line, bool first) {
    if (Trim(line).empty()) return true;
    if (line.find('\t') == std::string_view::npos) {
      line = Trim(line);
      const std::size_t eq = line.find('=');
      if (eq == std::string_view::npos) return false;
      return Take("." + mainDomain_, Trim(line.substr(0, eq)), Trim(line.substr(eq + 1)), "/", 0,
                  false, false);
    }
    const std::vector<std::string_view> columns = SplitOn(line, '\t');
    // A missing column reads as empty, so a row with just a name and a value is enough and the
    // defaults below fill in the rest.
    auto column = [&](std::size_t i) { return i < columns.size() ? Trim(columns[i]) : ""; };
    // The table's own heading row, as developer tools copy it along.
    if (first && (EqualsNoCase(column(0), "name") || column(0) == "\xE5\x90\x8D\xE7\xA7\xB0"))
      return true;
    std::string domain = Lower(column(2));
    if (domain.empty()) domain = "." + mainDomain_;
    std::string_view path = column(3);
    if (path.empty()) path = "/";
    // Columns 6 and 7 hold the two flags; column 5 is not used.
    return Take(std::move(domain), column(0), column(1), path, ExpiryOf(column(4)),
                IsTicked(column(6)), IsTicked(column(7)));
  }

  // Returns false only for malformed fields. A cookie of another domain or an expired one is
  // counted and passed over with true, so it does not end the reading.
  bool Take(std::string domain, std::string_view name, std::string_view value,
            std::string_view path, std::int64_t expiry, bool httpOnly, bool secure) {
    if (!IsCookieName(name) || !IsCookieValue(value) || !path.starts_with('/') ||
        !IsCookieValue(path))
      return false;
    // The leading dot is dropped for the host test only; the stored domain keeps it.
    std::string_view host(domain);
    if (host.starts_with('.')) host.remove_prefix(1);
    if (!IsMarketplaceHost(host, hosts_)) {
      ++otherDomains_;
      return true;
    }
    // An expiry of 0 marks a session cookie, which does not expire here.
    if (expiry != 0 && expiry < now_) {
      ++expired_;
      return true;
    }
    StoredCookie cookie;
    cookie.domain = std::move(domain);
    cookie.includeSubdomains = cookie.domain.starts_with('.');
    cookie.path = std::string(path);
    cookie.secure = secure;
    cookie.httpOnly = httpOnly;
    cookie.expiry = expiry;
    cookie.name = std::string(name);
    cookie.value = std::string(value);
    // The last of two equal cookies wins, as it would in a browser's store.
    auto key = std::make_tuple(cookie.domain, cookie.path, cookie.name);
    // The later cookie takes the place of the earlier one, so the order of first appearance is
    // kept.
    if (auto found = index_.find(key); found != index_.end()) {
      cookies_[found->second] = std::move(cookie);
    } else {
      index_.emplace(std::move(key), cookies_.size());
      cookies_.push_back(std::move(cookie));
    }
    return true;
  }

  LoginCookies Problem(LoginTextProblem problem, int line = 0) const {
    LoginCookies result;
    result.problem = problem;
    result.line = line;
    result.otherDomains = otherDomains_;
    return result;
  }

  LoginCookies Malformed(std::size_t index) const {
    return Problem(LoginTextProblem::kMalformed, static_cast<int>(index) + 1);
  }

  LoginCookies Result() {
    // The limit applies to what is left after filtering and after equal cookies were merged.
    if (cookies_.size() > kMaxLoginCookies) return Problem(LoginTextProblem::kTooLarge);
    if (cookies_.empty()) {
      // Other domains are named before expiry: two foreign and three expired cookies give
      // kOtherDomainsOnly. With neither, for instance a lone heading row, the text counts as
      // malformed without a line.
      if (otherDomains_ > 0) return Problem(LoginTextProblem::kOtherDomainsOnly);
      if (expired_ > 0) return Problem(LoginTextProblem::kExpiredOnly);
      return Problem(LoginTextProblem::kMalformed);
    }
    LoginCookies result;
    result.cookies = std::move(cookies_);
    result.otherDomains = otherDomains_;
    return result;
  }

  std::string mainDomain_;
  MarketplaceHosts hosts_;
  // Taken once, so every cookie of a text is measured against the same moment.
  std::int64_t now_ = std::time(nullptr);
  std::vector<StoredCookie> cookies_;
  // Maps domain, path and name to a position in cookies_. Positions stay right while the vector
  // grows, because nothing is removed from it during the reading.
  std::map<std::tuple<std::string, std::string, std::string>, std::size_t> index_;
  int otherDomains_ = 0;
  int expired_ = 0;
};

}  // namespace

// The text is only viewed during the call; the returned cookies hold their own copies.
LoginCookies ReadLoginCookies(std::string_view text, const MarketplaceHosts& hosts) {
  return Reader(hosts).Read(text);
}

}  // namespace cenlu

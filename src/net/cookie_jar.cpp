#include "net/cookie_jar.h"

#include "net/curl_setup.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "text/encoding.h"
#include "text/text_patterns.h"

#include <curl/curl.h>

#include <array>
#include <cctype>
#include <ctime>
#include <mutex>
#include <unordered_map>

namespace cenlu {

namespace {

constexpr std::string_view kStoreName = "cookies.txt";

// ";", " " and "\t" never occur inside a GB18030 character, so byte splits are safe here.
std::vector<std::string> Split(std::string_view s, std::string_view sep) {
  std::vector<std::string> parts;
  std::size_t from = 0;
  while (true) {
    std::size_t at = s.find(sep, from);
    if (at == std::string_view::npos) {
      parts.emplace_back(s.substr(from));
      return parts;
    }
    parts.emplace_back(s.substr(from, at - from));
    from = at + sep.size();
  }
}

std::string ItemName(std::string_view item) {
  std::size_t eq = item.find('=');
  return std::string(Trim(eq == std::string_view::npos ? item : item.substr(0, eq)));
}

// The process-wide store: one libcurl share holding the cookies in memory, mirrored to the
// file. Our own mutex orders file reads and writes; the share's locks order the requests.
class Store {
 public:
  static Store& Get() {
    static Store store;
    return store;
  }

  std::string File() {
    std::lock_guard guard(mutex_);
    return FileLocked();
  }

  void UseFile(std::string_view path) {
    std::lock_guard guard(mutex_);
    DropShareLocked();
    file_ = std::string(path);
    seen_ = FileStamp{};
  }

  void Attach(CURL* handle) {
    std::lock_guard guard(mutex_);
    SyncLocked();
    curl_easy_setopt(handle, CURLOPT_SHARE, share_);
    curl_easy_setopt(handle, CURLOPT_COOKIEFILE, "");  // the engine on, no file read here
  }

  void Flush() {
    std::lock_guard guard(mutex_);
    FlushLocked();
  }

  // Runs `work` with a scratch handle attached to the share, then writes the file back when
  // `write` is set.
  template <typename Work>
  auto WithHandle(bool write, Work work) {
    std::lock_guard guard(mutex_);
    SyncLocked();
    CURL* scratch = curl_easy_init();
    if (scratch) curl_easy_setopt(scratch, CURLOPT_SHARE, share_);
    auto result = work(scratch);
    if (scratch) curl_easy_cleanup(scratch);
    if (write) FlushLocked();
    return result;
  }

 private:
  Store() = default;

  static void LockShare(CURL*, curl_lock_data data, curl_lock_access, void* self) {
    static_cast<Store*>(self)->locks_[data % kLocks].lock();
  }
  static void UnlockShare(CURL*, curl_lock_data data, void* self) {
    static_cast<Store*>(self)->locks_[data % kLocks].unlock();
  }

  std::string FileLocked() {
    if (!file_.empty()) return file_;
    return WithTrailingBackslash(WorkDir()) + std::string(kStoreName);
  }

  void DropShareLocked() {
    // A share still used by a running request cannot be freed; it is left to the process.
    if (share_ && curl_share_cleanup(share_) != CURLSHE_OK) {
    }
    share_ = nullptr;
  }

  // The file holds login sessions: create it owner-only before libcurl ever writes it
  // (libcurl keeps the mode of an existing file when it rewrites it). False when that cannot
  // be done: the cookies then stay in memory rather than go to a file others may read.
  bool EnsureFileLocked(std::string& path) {
    path = FileLocked();
    std::size_t slash = path.rfind(kPathSeparator);
    // A folder that cannot be made shows as a file that cannot be created.
    if (slash != std::string::npos && slash > 0) CreateFolderPath(path.substr(0, slash));
    return EnsurePrivateFile(path, "# Netscape HTTP Cookie File\n");
  }

  void SyncLocked() {
    EnsureCurlReady();
    if (!share_) {
      share_ = curl_share_init();
      curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &Store::LockShare);
      curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &Store::UnlockShare);
      curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
      curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
      seen_ = FileStamp{};
    }
    std::string path;
    // Reading what the file holds is safe either way; only writing waits for a private file.
    (void)EnsureFileLocked(path);
    std::string native = NativePath(path);
    FileStamp now = StampOf(path);
    if (now == seen_) return;
    // Someone else (the login window, another run) wrote the file: read it again.
    if (CURL* loader = curl_easy_init()) {
      curl_easy_setopt(loader, CURLOPT_SHARE, share_);
      curl_easy_setopt(loader, CURLOPT_COOKIEFILE, native.c_str());
      curl_easy_setopt(loader, CURLOPT_COOKIELIST, "RELOAD");
      curl_easy_cleanup(loader);
    }
    seen_ = now;
  }

  void FlushLocked() {
    std::string path;
    if (!share_ || !EnsureFileLocked(path)) return;
    std::string native = NativePath(path);
    if (CURL* writer = curl_easy_init()) {
      curl_easy_setopt(writer, CURLOPT_SHARE, share_);
      curl_easy_setopt(writer, CURLOPT_COOKIEJAR, native.c_str());
      curl_easy_setopt(writer, CURLOPT_COOKIELIST, "FLUSH");
      curl_easy_setopt(writer, CURLOPT_COOKIEJAR, nullptr);
      curl_easy_cleanup(writer);
    }
    seen_ = StampOf(path);
  }

  static constexpr int kLocks = 8;
  std::mutex mutex_;
  std::array<std::mutex, kLocks> locks_;
  CURLSH* share_ = nullptr;
  std::string file_;
  FileStamp seen_;
};

bool HasBadChar(std::string_view s, std::string_view bad) {
  return s.find_first_of(bad) != std::string_view::npos;
}

std::vector<StoredCookie> ParseCookieList(curl_slist* list) {
  std::vector<StoredCookie> cookies;
  std::int64_t now = std::time(nullptr);
  for (curl_slist* item = list; item; item = item->next) {
    std::string line = item->data ? item->data : "";
    StoredCookie cookie;
    constexpr std::string_view kHttpOnly = "#HttpOnly_";
    if (line.compare(0, kHttpOnly.size(), kHttpOnly) == 0) {
      cookie.httpOnly = true;
      line.erase(0, kHttpOnly.size());
    }
    std::vector<std::string> f = Split(line, "\t");
    if (f.size() < 7) continue;
    cookie.domain = f[0];
    cookie.includeSubdomains = f[1] == "TRUE";
    cookie.path = f[2];
    cookie.secure = f[3] == "TRUE";
    cookie.expiry = std::strtoll(f[4].c_str(), nullptr, 10);
    cookie.name = f[5];
    cookie.value = f[6];
    if (cookie.expiry != 0 && cookie.expiry < now) continue;
    cookies.push_back(std::move(cookie));
  }
  return cookies;
}

bool DomainMatches(const StoredCookie& cookie, std::string_view host) {
  std::string domain = cookie.domain;
  if (!domain.empty() && domain.front() == '.') domain.erase(0, 1);
  if (EqualsNoCase(domain, host)) return true;
  if (!cookie.includeSubdomains || host.size() <= domain.size()) return false;
  return host[host.size() - domain.size() - 1] == '.' &&
         EqualsNoCase(host.substr(host.size() - domain.size()), domain);
}

std::string JoinCookies(const std::vector<const StoredCookie*>& cookies) {
  std::string text;
  for (const StoredCookie* c : cookies) {
    if (!text.empty()) text += "; ";
    text += c->name + "=" + c->value;
  }
  return text;
}

}  // namespace

std::string CookieJar::mergeCookies(std::string& oldText, std::string& newText) {
  auto removeBlanks = [](std::string& s) { std::erase(s, ' '); };
  removeBlanks(oldText);
  removeBlanks(newText);

  std::vector<std::string> result;
  std::vector<std::string> names;
  for (std::string& item : Split(newText, ";")) {
    if (item.empty()) continue;
    names.push_back(ItemName(item));
    result.push_back(std::move(item));
  }
  for (std::string& item : Split(oldText, ";")) {
    if (item.empty()) continue;
    std::string name = ItemName(item);
    bool known = false;
    for (const std::string& n : names) known = known || n == name;
    if (known) continue;
    names.push_back(name);
    result.push_back(std::move(item));
  }

  constexpr std::string_view kDeleted = "=deleted";
  std::vector<std::string> kept;
  for (std::string& item : result) {
    if (item.size() >= kDeleted.size() &&
        item.compare(item.size() - kDeleted.size(), kDeleted.size(), kDeleted) == 0)
      continue;
    bool repeated = false;
    for (const std::string& k : kept) repeated = repeated || k == item;
    if (!repeated) kept.push_back(std::move(item));
  }
  std::string merged;
  for (const std::string& item : kept) {
    if (!merged.empty()) merged += "; ";
    merged += item;
  }
  oldText = merged;
  return merged;
}

std::string CookieJar::cookieValue(std::string_view text, std::string_view name, bool valueOnly) {
  // Matched at the start of an item only, so "tb_token_" never picks up "_tb_token_".
  std::string value;
  for (const std::string& raw : Split(text, ";")) {
    std::string item(Trim(raw));
    if (item.size() > name.size() && item[name.size()] == '=' &&
        EqualsNoCase(std::string_view(item).substr(0, name.size()), name)) {
      value = item.substr(name.size() + 1);
      break;
    }
  }
  if (valueOnly || value.empty()) return value;
  return std::string(name) + "=" + value;
}

std::string CookieJar::readBrowserCookies(std::string_view domain, std::string_view name,
                                          bool includeSecure) {
  std::string host(Trim(domain));
  for (char& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (!host.empty() && host.front() == '.') host.erase(0, 1);

  std::vector<StoredCookie> all = StoredCookies();
  std::vector<const StoredCookie*> visible, scriptVisible;
  for (const StoredCookie& c : all) {
    // What a plain http request to the domain's root would carry.
    if ((c.secure && !includeSecure) || c.path.empty() || c.path.front() != '/' ||
        c.path.size() > 1)
      continue;
    if (!DomainMatches(c, host)) continue;
    visible.push_back(&c);
    if (!c.httpOnly) scriptVisible.push_back(&c);
  }
  std::string first = JoinCookies(scriptVisible);
  std::string second = JoinCookies(visible);
  std::string merged = mergeCookies(first, second);
  if (!name.empty()) return cookieValue(merged, name);
  return merged;
}

std::string CookieJar::StoreFile() { return Store::Get().File(); }

void CookieJar::UseStoreFile(std::string_view path) { Store::Get().UseFile(path); }

// Browsers keep a few thousand cookies in all.
constexpr std::size_t kMaxImportedCookies = 3000;

int CookieJar::ImportCookieFile(std::string_view path) {
  std::string bytes;
  if (!ReadFileBytes(path, bytes)) return -1;
  // One line per cookie (domain, path, name), the last one winning as in the store, and no
  // more than a browser keeps: the store's engine searches its list on every addition, so a
  // file of a million lines would otherwise take hours.
  std::vector<std::string> lines;
  std::unordered_map<std::string, std::size_t> lineOfCookie;
  std::string_view text(bytes);
  for (std::size_t start = 0; start <= text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    bool httpOnly = line.rfind("#HttpOnly_", 0) == 0;
    if (line.empty() || (line[0] == '#' && !httpOnly)) continue;
    std::string_view f[7];
    std::size_t count = 0;
    for (std::size_t from = 0; count < 8;) {
      std::size_t tab = line.find('\t', from);
      if (count < 7) f[count] = line.substr(from, tab == std::string_view::npos ? tab : tab - from);
      ++count;
      if (tab == std::string_view::npos) break;
      from = tab + 1;
    }
    if (count != 7 || f[0].empty() || f[5].empty()) continue;
    std::string key(httpOnly ? f[0].substr(10) : f[0]);
    key.append(1, '\t').append(f[2]).append(1, '\t').append(f[5]);
    if (auto it = lineOfCookie.find(key); it != lineOfCookie.end()) {
      lines[it->second] = std::string(line);
    } else if (lines.size() < kMaxImportedCookies) {
      lineOfCookie.emplace(std::move(key), lines.size());
      lines.emplace_back(line);
    }
  }
  return Store::Get().WithHandle(true, [&](CURL* h) {
    if (!h) return 0;
    for (const std::string& line : lines) curl_easy_setopt(h, CURLOPT_COOKIELIST, line.c_str());
    return static_cast<int>(lines.size());
  });
}

namespace {

// The store's line for one cookie; false when a field holds characters a cookie cannot carry.
bool CookieLine(const StoredCookie& cookie, std::string& line) {
  std::string_view domain = cookie.domain, name = cookie.name, value = cookie.value;
  std::string_view path = cookie.path.empty() ? std::string_view("/") : cookie.path;
  constexpr std::string_view kLineBreaks = "\t\r\n";
  if (domain.empty() || name.empty() || HasBadChar(domain, "\t\r\n; /") ||
      HasBadChar(name, "\t\r\n;= ") || HasBadChar(value, "\t\r\n;") ||
      HasBadChar(path, kLineBreaks) || path.front() != '/' || cookie.expiry < 0)
    return false;
  line = cookie.httpOnly ? "#HttpOnly_" : "";
  line += std::string(domain) + "\t" + (domain.front() == '.' ? "TRUE" : "FALSE") + "\t" +
          std::string(path) + "\t" + (cookie.secure ? "TRUE" : "FALSE") + "\t" +
          std::to_string(cookie.expiry) + "\t" + std::string(name) + "\t" + std::string(value);
  return true;
}

}  // namespace

bool CookieJar::AddCookie(std::string_view domain, std::string_view name, std::string_view value,
                          std::string_view path, bool httpOnly, std::int64_t expiry, bool secure) {
  StoredCookie cookie;
  cookie.domain = domain;
  cookie.name = name;
  cookie.value = value;
  cookie.path = path;
  cookie.httpOnly = httpOnly;
  cookie.expiry = expiry;
  cookie.secure = secure;
  return AddCookies({cookie});
}

bool CookieJar::AddCookies(const std::vector<StoredCookie>& cookies) {
  std::vector<std::string> lines(cookies.size());
  for (std::size_t i = 0; i < cookies.size(); ++i)
    if (!CookieLine(cookies[i], lines[i])) return false;
  return Store::Get().WithHandle(true, [&](CURL* h) {
    if (!h) return false;
    bool added = true;
    for (const std::string& line : lines)
      added = curl_easy_setopt(h, CURLOPT_COOKIELIST, line.c_str()) == CURLE_OK && added;
    return added;
  });
}

std::vector<StoredCookie> CookieJar::StoredCookies() {
  return Store::Get().WithHandle(false, [](CURL* h) {
    std::vector<StoredCookie> cookies;
    curl_slist* list = nullptr;
    if (h && curl_easy_getinfo(h, CURLINFO_COOKIELIST, &list) == CURLE_OK) {
      cookies = ParseCookieList(list);
      curl_slist_free_all(list);
    }
    return cookies;
  });
}

void CookieJar::ClearStore() {
  Store::Get().WithHandle(true, [](CURL* h) {
    if (h) curl_easy_setopt(h, CURLOPT_COOKIELIST, "ALL");
    return 0;
  });
}

void CookieJar::CopyStoreTo(CURL* handle) {
  if (!handle) return;
  curl_slist* lines = Store::Get().WithHandle(false, [](CURL* h) {
    curl_slist* list = nullptr;
    if (h && curl_easy_getinfo(h, CURLINFO_COOKIELIST, &list) != CURLE_OK) list = nullptr;
    return list;
  });
  curl_easy_setopt(handle, CURLOPT_COOKIELIST, "ALL");
  // An empty line turns the engine on when the store is empty.
  curl_easy_setopt(handle, CURLOPT_COOKIELIST, "");
  for (curl_slist* line = lines; line; line = line->next)
    if (line->data) curl_easy_setopt(handle, CURLOPT_COOKIELIST, line->data);
  curl_slist_free_all(lines);
}

void CookieJar::AttachStore(CURL* handle) { Store::Get().Attach(handle); }

void CookieJar::FlushStore() { Store::Get().Flush(); }

}  // namespace cenlu

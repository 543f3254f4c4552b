#pragma once
// Cookie texts ("a=1; b=2") and the program's shared cookie store.
//
// The shared store is a Netscape-format cookie file (libcurl's cookie engine reads and writes
// it), by default WorkDir()/cookies.txt, created with mode 0600 because it holds login
// sessions. Every browser-style request without a supplied cookie text reads it and writes it
// back; the login window and `cenlu copy --cookies` put the marketplace's cookies into it.
// Every function here is safe to call from several threads.

#include <curl/curl.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace cenlu {

struct StoredCookie {
  std::string domain;  // ".taobao.com" for a domain cookie, "taobao.com" for a host cookie
  bool includeSubdomains = false;
  std::string path = "/";
  bool secure = false;
  bool httpOnly = false;
  std::int64_t expiry = 0;  // Unix seconds; 0 = session cookie
  std::string name;
  std::string value;
};

class CookieJar {
 public:
  // New items first, then the old items whose names the new text lacks; items ending in
  // "=deleted" and repeated items are dropped; blanks are removed from both arguments.
  // The merged text is also left in `oldText`.
  static std::string mergeCookies(std::string& oldText, std::string& newText);
  // "name=value" of one cookie of a cookie text, or the bare value when `valueOnly` is set or
  // the value is empty ("" when the cookie is missing).
  static std::string cookieValue(std::string_view text, std::string_view name,
                                 bool valueOnly = false);
  // The shared store's cookies for "http://" + domain as a cookie text, HttpOnly cookies
  // included; with a name only that cookie as "name=value". Secure cookies only when
  // `includeSecure` is set, for a caller that sends the text over https alone.
  static std::string readBrowserCookies(std::string_view domain, std::string_view name = {},
                                        bool includeSecure = false);

  // The store file in use (byte text path).
  static std::string StoreFile();
  // Points the store at another file (tests, or a profile chosen by the person); "" returns
  // to WorkDir()/cookies.txt. Cookies held in memory are dropped.
  static void UseStoreFile(std::string_view path);
  // Adds the cookies of a Netscape-format file (browser export, curl -c) to the store.
  // Returns how many were added, or -1 when the file cannot be read.
  [[nodiscard]] static int ImportCookieFile(std::string_view path);
  // Adds or replaces one cookie. A domain starting with "." covers its subdomains; an empty
  // path means "/". False when a field holds characters a cookie cannot carry (tab, CR, LF,
  // ";" in name or value).
  [[nodiscard]] static bool AddCookie(std::string_view domain, std::string_view name,
                                      std::string_view value, std::string_view path = "/",
                                      bool httpOnly = false, std::int64_t expiry = 0,
                                      bool secure = false);
  // Adds or replaces every cookie of `cookies` with one write of the file (domain, flags and
  // fields as AddCookie takes them). Nothing is added when one of them could not be.
  [[nodiscard]] static bool AddCookies(const std::vector<StoredCookie>& cookies);
  // Every cookie in the store (expired ones left out).
  static std::vector<StoredCookie> StoredCookies();
  // Empties the store and its file.
  static void ClearStore();

  // Gives `handle` a cookie engine of its own holding a copy of the store's cookies (what it
  // held before is dropped). Its requests then carry what the engine picks for each host, path
  // and scheme, and what they receive stays in the handle, not in the store.
  static void CopyStoreTo(CURL* handle);

  // For HttpClient: lets a request read and fill the store (re-reading the file when something
  // else changed it), and writes the store back to its file after the request.
  static void AttachStore(CURL* handle);
  static void FlushStore();
};

}  // namespace cenlu

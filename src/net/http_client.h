#pragma once
// The program's only way to talk HTTP, on libcurl. Two request styles, because callers
// depend on their different defaults:
// - requestText / requestBytes (the "browser" style): use the shared cookie store unless the
//   caller supplies a cookie text, complete the caller's header lines with the defaults, and
//   report the raw header block with its status line.
// - comRequest (the "download" style): never touches the shared cookie store, sends the
//   caller's header lines as given (the default block only when none are given), has its own
//   time-outs and proxy credentials, and reports the header block without the status line.
//
// Every text is byte text (GB18030). TLS peers are always verified ([network] ca_file adds a
// CA bundle); [network] connect_to maps hosts (curl --connect-to entries, comma separated);
// [network] proxy is the proxy for requests that do not supply one. Bodies larger than
// [network] max_body_mb (default 32) and header blocks larger than 256 KB fail the request.
// A failed request never throws: its body is empty.

#include <curl/curl.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace cenlu {

enum class HttpMethod { kGet, kPost, kHead };
// Whom the download style's credentials are for.
enum class CredentialTarget { kServer, kProxy };
// Why a request got no whole answer, for callers that tell the person why a picture is
// missing (an answer with an error status is an answer: see `status`).
enum class TransferFailure {
  kNone,         // the answer arrived whole
  kNoAddress,    // no address, or one libcurl refuses (scheme, form)
  kUnreachable,  // the host could not be resolved or reached
  kTimedOut,     // a time-out or the transfer's deadline passed
  kTooLarge,     // the body (or the batch's bodies together) passed its limit
  kStopped,      // the job was stopped
  kOther,        // anything else (TLS, a broken connection, ...)
};

// Arguments and results of one request. Fields
// marked "in/out" are read and written back, "out" only written. Whether an optional field is
// set matters, not its content: a supplied (even empty) cookie text switches the shared
// cookie store off for the request and turns the cookie merge on; a supplied proxy switches
// the proxy on.
struct HttpRequest {
  std::string url;  // "http://" is assumed when there is no scheme
  HttpMethod method = HttpMethod::kGet;
  std::string formText;                   // POST body as text
  std::optional<std::string> cookieText;  // in/out: Cookie header; merged with what is set
  std::string receivedCookies;            // out: "a=1; b=2" as set by this response
  std::string extraHeaders;               // in/out: CRLF-separated lines, completed
  std::string location;                   // out: Location value, else the raw header block
  bool noRedirect = false;                // do not follow redirects
  std::string bodyBytes;                  // POST body as bytes; wins over formText
  std::optional<std::string> proxy;       // "host:port"
  std::string rawHeaders;                 // out: response header block, CRLF lines
  long status = 0;                        // out: status of the final response, 0 without one
  bool completed = false;                 // out: the answer arrived whole (a HEAD's body is
                                          // always empty: this tells an answer from none)
  TransferFailure failure = TransferFailure::kNone;  // out (download style): why not
  bool httpsOnly = false;  // the request and every redirect go over https (requests that
                           // carry the marketplace's login)

  // comRequest only.
  int timeout = 0;        // seconds for resolve, connect, send and receive; below 1 = 15;
                          // -1 keeps the defaults (60 s connect, 30 s without data)
  int timeoutMs = 0;      // when above 0, wins over `timeout` (picture downloads)
  int deadlineMs = 0;     // when above 0, the whole transfer ends by then (picture downloads:
                          // a server trickling bytes cannot hold a connection for long)
  std::string proxyUser;  // with a proxy: credentials, never logged
  std::string proxyPassword;
  CredentialTarget credentialSetting = CredentialTarget::kProxy;
  CURL* handle = nullptr;  // an easy handle to reuse instead of a new one (keeps its
                           // connections and the cookies of earlier redirects)
  // When set, the bodies of every request counting here stay under sharedBodyLimit bytes
  // together; the request that would pass it fails as too large (DownloadPool::Run).
  std::atomic<std::size_t>* sharedBodyBytes = nullptr;
  std::size_t sharedBodyLimit = 0;
};

class HttpClient {
 public:
  // Browser style; the body with UTF-8 converted to byte text when "utf-8" starts at byte 1 to
  // 499 of the body or appears in the header block (any case).
  [[nodiscard]] static std::string requestText(HttpRequest& request);
  [[nodiscard]] static std::string requestText(std::string_view url);
  // Browser style; the body bytes unchanged.
  [[nodiscard]] static std::string requestBytes(HttpRequest& request);
  [[nodiscard]] static std::string requestBytes(std::string_view url);
  // Download style; the body bytes unchanged.
  [[nodiscard]] static std::string comRequest(HttpRequest& request);
  [[nodiscard]] static std::string comRequest(std::string_view url, int timeoutSeconds = 0);

  // The default agent and the default header block of the download style.
  static const std::string& defaultAgent();
  static std::string defaultHeaders(std::string_view url);
};

// Download-style requests on one kept handle: they share its connections and a cookie engine of
// their own that starts from a copy of the shared store (what they receive stays in the
// session; the store is never changed).
class HttpSession {
 public:
  HttpSession();
  ~HttpSession();
  HttpSession(const HttpSession&) = delete;
  HttpSession& operator=(const HttpSession&) = delete;

  // Starts the session's cookies again from the shared store.
  void ReloadCookies();
  // HttpClient::comRequest on the session's handle; "" when libcurl gave no handle.
  [[nodiscard]] std::string comRequest(HttpRequest& request);

 private:
  CURL* handle_ = nullptr;
};

// The time a Date header's value names, in milliseconds since 1970 (UTC); nullopt when it
// names none.
std::optional<std::int64_t> HttpDateMillis(std::string_view value);

// The download style in two halves, for a caller that runs the transfer itself (the download
// pool runs many at once on one multi handle): the constructor sets `handle` up for
// `request`; Finish takes the transfer's result code and fills the request's out fields
// exactly as comRequest does, returning the body ("" on failure). The request and the handle
// must outlive the object; the handle is left pointing at nothing of it after Finish.
class ComTransfer {
 public:
  ComTransfer(HttpRequest& request, CURL* handle);
  ~ComTransfer();
  ComTransfer(ComTransfer&&) noexcept;
  ComTransfer& operator=(ComTransfer&&) noexcept;

  // False when there is nothing to run (no address, or libcurl refused it); Finish gives "".
  bool ready() const { return state_ != nullptr; }
  [[nodiscard]] std::string Finish(CURLcode result);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// ConvertCharset (text/encoding.h) with the defaults of a page body; unknown charsets give "".
std::string convertCharset(std::string_view bytes, std::string_view from = "UTF-8",
                           std::string_view to = "GBK");

// The host a request is addressed to: lower-cased, "http://" assumed,
// optionally only the last two labels, optionally with the port.
std::string hostOf(std::string_view url, bool registrableOnly = false, bool keepPort = false);
// The port after the last ":" of the host, else 443 for "https" URLs and 80 otherwise.
int portOf(std::string_view url);
// Everything from the first "/" after the host (query included), or "/".
std::string pathOf(std::string_view url);
// Text before the first ":" of a header line, trimmed; "" without a ":".
std::string headerName(std::string_view line);
// Text after the first ":" of a header line, trimmed; "" without a ":".
std::string headerValue(std::string_view line);
// Reads the Location and Set-Cookie lines of `request.rawHeaders` into `location` and
// `receivedCookies`, as every request does once its answer has arrived.
void ScanResponseHeaders(HttpRequest& request);

}  // namespace cenlu

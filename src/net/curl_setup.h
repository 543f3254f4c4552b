#pragma once
// libcurl's set-up, in one place. Its global state is set up once, before any other libcurl
// call (outside src/net only libcurl's URL parser is used, after EnsureCurlReady); and every
// transfer of the program, HTTP and FTP alike, takes the same [network] settings of cenlu.ini
// from here: the host mapping, the proxy, the CA bundle and TLS verification. Handles are set
// up inside src/net only.

#include <curl/curl.h>

#include <cstddef>
#include <memory>
#include <string>

namespace cenlu {

// Sets libcurl's global state up, once, before the first handle of any thread.
void EnsureCurlReady();

struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;
void Append(Slist& list, const std::string& entry);

// [network] connect_to, proxy, ca_file and max_body_mb, read for each transfer so that a
// configuration set in the meantime takes effect with the next one.
struct NetworkSettings {
  std::string connectTo;  // curl --connect-to entries, comma separated
  std::string proxy;      // "" goes direct
  std::string caFile;     // "" trusts the system's store
  std::size_t maxBody = 0;
  static NetworkSettings Read();
};

// What every handle gets: no signals, TLS peers and names verified (against the CA bundle
// when one is set), hosts mapped by connect_to, the configured proxy. `connectTo` receives the
// mapping list and must outlive the transfer.
void ApplyNetworkSettings(CURL* handle, const NetworkSettings& settings, Slist& connectTo);

// A transfer that has not connected after `connectMs`, or moves less than 1 KB a second
// (averaged over `stallSeconds`), fails: a server that trickles its bytes holds a transfer no
// longer than one that sends nothing.
void ApplyTimeouts(CURL* handle, long connectMs, long stallSeconds);

}  // namespace cenlu

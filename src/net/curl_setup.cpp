/*
 * Turns the current configuration into options on libcurl easy handles. Read takes a snapshot of
 * the settings, ApplyNetworkSettings puts it on a handle and builds the host mapping through
 * Append, and ApplyTimeouts works independently of both.
 */
#include "net/curl_setup.h"

#include "platform/config.h"
#include "platform/files.h"
#include "text/text_patterns.h"

#include <mutex>
#include <string_view>

namespace cenlu {

void EnsureCurlReady() {
  static std::once_flag once;
  // Threads arriving during the first call wait here until it has finished.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

void Append(Slist& list, const std::string& entry) {
  // A list keeps its head; an empty one gets the new node as its head.
  curl_slist* grown = curl_slist_append(list.get(), entry.c_str());
  // Resetting to an unchanged head would free the list still in use; on null the old list stays.
  if (grown != nullptr && grown != list.get()) list.reset(grown);
}

NetworkSettings NetworkSettings::Read() {
  const Config& config = Config::Current();
  NetworkSettings s;
  s.connectTo = config.Get("network", "connect_to");
  s.proxy = config.Get("network", "proxy");
  s.caFile = config.Get("network", "ca_file");
  s.maxBody = std::size_t(config.WholeNumber(kMaxBodyMbSetting)) * 1024 * 1024;
  return s;
}

void ApplyNetworkSettings(CURL* h, const NetworkSettings& s, Slist& connectTo) {
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!s.caFile.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, NativePath(s.caFile).c_str());
  std::size_t from = 0;
  while (from < s.connectTo.size()) {
    // "a, ,b" yields "a" and "b"; the last piece ends at the text's size, so `from` passes it and
    // the loop stops.
    std::size_t comma = s.connectTo.find(',', from);
    if (comma == std::string::npos) comma = s.connectTo.size();
    std::string entry(Trim(std::string_view(s.connectTo).substr(from, comma - from)));
    if (!entry.empty()) Append(connectTo, entry);
    from = comma + 1;
  }
  curl_easy_setopt(h, CURLOPT_CONNECT_TO, connectTo.get());
  // An empty string also overrides proxy environment variables, which a null pointer would let
  // through.
  curl_easy_setopt(h, CURLOPT_PROXY, s.proxy.c_str());
}

void ApplyTimeouts(CURL* h, long connectMs, long stallSeconds) {
  constexpr long kMinBytesPerSecond = 1024;
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, connectMs);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, kMinBytesPerSecond);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, stallSeconds);
}

}  // namespace cenlu

#pragma once
// Downloads that run at the same time. One pool holds one libcurl multi handle, driven by a
// thread of its own, so its limits hold across every caller at once: several rows processed
// in parallel share the process's pool, and together they never open more than
// `maxConnections` connections, nor more than `maxPerHost` to one host. What is over a limit
// waits its turn without holding back other hosts; libcurl reuses connections between
// requests and speaks HTTP/2 to https servers that offer it. Every request is a download-style
// request (HttpClient::comRequest): the same time-outs (a queued request's connect time-out starts
// when it gets its connection), size cap, redirect bound, TLS verification and cookie handling.

#include "net/http_client.h"
#include "platform/config.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace cenlu {

class DownloadPool {
 public:
  explicit DownloadPool(NetworkLimits limits = {});
  // No Run may be under way any more.
  ~DownloadPool();
  DownloadPool(const DownloadPool&) = delete;
  DownloadPool& operator=(const DownloadPool&) = delete;

  // The process's pool, with the limits of the current configuration ([network]
  // max_connections and max_per_host), re-read at every call.
  static DownloadPool& Shared();

  // Runs the requests at the same time within the limits and returns when every one has
  // ended: the bodies in request order, each request's out fields filled, each exactly as
  // comRequest gives them. Safe to call from several threads at once. With `maxTotalBytes`,
  // the bodies together stay under it: a transfer that would pass it fails as too large
  // (the bytes of a row's pictures are all in memory until the row has written them).
  // When this thread's job is stopped, the transfers end at once and fail. An error inside
  // the pool's thread ends the transfers in flight; each caller throws std::runtime_error
  // with its reason (what() of the error, or empty).
  [[nodiscard]] std::vector<std::string> Run(std::vector<HttpRequest>& requests,
                                             std::size_t maxTotalBytes = 0);

  // Takes effect for the connections opened from now on.
  void SetLimits(NetworkLimits limits);
  NetworkLimits limits() const;

  // For tests: called on the pool's thread at every round of its loop; what it throws stands
  // for any error inside that thread.
  static inline std::atomic<void (*)()> roundFaultForTests{nullptr};

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace cenlu

#include "net/download_pool.h"

#include "net/curl_setup.h"
#include "platform/job_stop.h"
#include "platform/work_slots.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <deque>
#include <exception>
#include <iterator>
#include <map>
#include <mutex>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>

namespace cenlu {
namespace {

// The requests of one Run call; the caller sleeps until `remaining` reaches 0. `cancelled`
// (under the pool's lock) makes the pool thread end the batch's transfers at once.
struct Batch {
  std::condition_variable done;
  std::size_t remaining = 0;
  bool cancelled = false;
  // An error inside the pool thread ended the batch; the caller throws its own exception
  // with the reason. The pool thread's exception never reaches another thread: it is freed
  // on the pool thread, and no caller may still be reading it then.
  bool failed = false;
  std::string failureReason;
};

struct Entry {
  CURL* easy = nullptr;
  std::string host;  // host:port of the address, for the per-host limit
  CURLcode result = CURLE_OK;
  Batch* batch = nullptr;
};

bool IsSecure(std::string_view url) {
  while (!url.empty() && (url.front() == ' ' || url.front() == '\t')) url.remove_prefix(1);
  constexpr std::string_view kHttps = "https://";
  if (url.size() < kHttps.size()) return false;
  for (std::size_t i = 0; i < kHttps.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(url[i])) != kHttps[i]) return false;
  return true;
}

}  // namespace

struct DownloadPool::Impl {
  mutable std::mutex mutex;
  std::vector<Entry*> queued;  // handed over by callers, not yet seen by the pool thread
  NetworkLimits limits;
  bool limitsChanged = true;
  bool stopping = false;
  CURLM* multi = nullptr;
  std::thread thread;

  // The pool thread's own: only it touches the multi handle (apart from curl_multi_wakeup).
  std::deque<Entry*> waiting;  // in the order asked, not yet in the multi handle
  std::map<std::string, int> runningPerHost;
  std::vector<Entry*> active;  // in the multi handle
  int running = 0;
  bool cancelling = false;  // under the lock: some batch was cancelled

  // An error inside one round (no memory, a test's injected fault) must neither end the
  // process nor leave a caller waiting: it fails the transfers in flight and the thread
  // goes on serving later batches.
  void Loop() {
    while (true) {
      try {
        if (!Round()) return;
      } catch (const std::exception& e) {
        FailAll(e.what());
      } catch (...) {
        FailAll("");
      }
    }
  }

  // One pass: take the new requests, start what the limits allow, drive the transfers and
  // hand back the finished ones. False once the pool is stopping.
  bool Round() {
    NetworkLimits current;
    bool cancel = false;
    {
      std::lock_guard guard(mutex);
      if (stopping) return false;
      waiting.insert(waiting.end(), queued.begin(), queued.end());
      queued.clear();
      cancel = std::exchange(cancelling, false);
      current = limits;
      if (limitsChanged) {
        // libcurl holds every connection, idle ones included, to the total: it closes an
        // idle one before it opens another. Its own per-host count is left off: it counts by
        // the address connected to, so hosts reached through one proxy or one connect_to
        // target would count as one; Admit keeps the hosts apart, and a host never has more
        // connections than transfers it ran at once.
        curl_multi_setopt(multi, CURLMOPT_MAX_TOTAL_CONNECTIONS, long(limits.maxConnections));
        limitsChanged = false;
      }
    }
    if (void (*fault)() = DownloadPool::roundFaultForTests.load()) fault();
    if (cancel) EndCancelled();
    Admit(current);
    int stillRunning = 0;
    curl_multi_perform(multi, &stillRunning);
    int left = 0;
    bool finished = false;
    while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
      if (message->msg != CURLMSG_DONE) continue;
      CURL* easy = message->easy_handle;
      CURLcode result = message->data.result;
      Entry* entry = nullptr;
      curl_easy_getinfo(easy, CURLINFO_PRIVATE, &entry);
      curl_multi_remove_handle(multi, easy);  // before the caller may free the handle
      if (!entry) continue;
      Forget(entry);
      entry->result = result;
      Complete(entry);
      finished = true;
    }
    if (!finished) curl_multi_poll(multi, nullptr, 0, 1000, nullptr);  // else admit at once
    return true;
  }

  // Ends every transfer the pool holds with `reason`, which each caller then throws. Cannot
  // fail in turn: a reason that cannot be copied leaves the batch's reason empty.
  void FailAll(const char* reason) noexcept {
    std::lock_guard guard(mutex);
    auto fail = [&](Entry* entry) {
      entry->result = CURLE_FAILED_INIT;
      if (!entry->batch->failed) {
        entry->batch->failed = true;
        try {
          entry->batch->failureReason = reason;
        } catch (...) {
        }
      }
      // Under the lock: the batch goes as soon as its caller sees the count reach 0.
      if (--entry->batch->remaining == 0) entry->batch->done.notify_all();
    };
    for (Entry* entry : active) {
      curl_multi_remove_handle(multi, entry->easy);
      fail(entry);
    }
    for (Entry* entry : waiting) fail(entry);
    for (Entry* entry : queued) fail(entry);
    active.clear();
    waiting.clear();
    queued.clear();
    runningPerHost.clear();
    running = 0;
    cancelling = false;
  }

  // Starts the waiting transfers the limits allow, first asked first; one whose host is full
  // waits without holding back those for other hosts. libcurl's own queue would do this, but
  // the one in the libcurl this runs on wakes a single queued transfer per released
  // connection: a transfer held back by its host's limit (behind a server that never
  // answers) swallows the wake-up, and the transfers for every other host then wait for that
  // server's time-out.
  void Admit(const NetworkLimits& current) {
    for (auto it = waiting.begin(); it != waiting.end() && running < current.maxConnections;) {
      Entry* entry = *it;
      auto host = runningPerHost.find(entry->host);
      if (host != runningPerHost.end() && host->second >= current.maxPerHost) {
        ++it;
        continue;
      }
      // What may throw comes first: a transfer is always either waiting or in `active`, so
      // an error never loses one.
      int& hostRunning = runningPerHost[entry->host];
      active.reserve(active.size() + 1);
      it = waiting.erase(it);
      if (curl_multi_add_handle(multi, entry->easy) != CURLM_OK) {
        if (hostRunning == 0) runningPerHost.erase(entry->host);
        entry->result = CURLE_FAILED_INIT;
        Complete(entry);
        continue;
      }
      ++running;
      ++hostRunning;
      active.push_back(entry);
    }
  }

  // The transfer has left the multi handle.
  void Forget(Entry* entry) {
    --running;
    if (--runningPerHost[entry->host] <= 0) runningPerHost.erase(entry->host);
    std::erase(active, entry);
  }

  // Ends the transfers of cancelled batches, waiting and running ones alike.
  void EndCancelled() {
    std::vector<Entry*> ended;
    {
      std::lock_guard guard(mutex);
      ended.reserve(waiting.size() + active.size());  // nothing below throws
      auto cancelled = [](Entry* e) { return e->batch->cancelled; };
      std::copy_if(waiting.begin(), waiting.end(), std::back_inserter(ended), cancelled);
      std::erase_if(waiting, cancelled);
      for (Entry* entry : active)
        if (entry->batch->cancelled) ended.push_back(entry);
    }
    for (Entry* entry : ended) {
      if (std::find(active.begin(), active.end(), entry) != active.end()) {
        curl_multi_remove_handle(multi, entry->easy);
        Forget(entry);
      }
      entry->result = CURLE_ABORTED_BY_CALLBACK;
      Complete(entry);
    }
  }

  void Complete(Entry* entry) {
    std::lock_guard guard(mutex);
    // Notified under the lock: the batch lives on the caller's stack and goes as soon as the
    // caller sees the count reach 0.
    if (--entry->batch->remaining == 0) entry->batch->done.notify_all();
  }
};

DownloadPool::DownloadPool(NetworkLimits limits) : impl_(std::make_unique<Impl>()) {
  EnsureCurlReady();
  impl_->limits = limits;
  impl_->multi = curl_multi_init();
  impl_->thread = std::thread([impl = impl_.get()] { impl->Loop(); });
}

DownloadPool::~DownloadPool() {
  {
    std::lock_guard guard(impl_->mutex);
    impl_->stopping = true;
  }
  curl_multi_wakeup(impl_->multi);
  impl_->thread.join();
  curl_multi_cleanup(impl_->multi);
}

DownloadPool& DownloadPool::Shared() {
  // Never destroyed: a row still downloading while the program ends must not find it gone.
  static DownloadPool* pool = new DownloadPool(ReadNetworkLimits(Config::Current()));
  pool->SetLimits(ReadNetworkLimits(Config::Current()));
  return *pool;
}

void DownloadPool::SetLimits(NetworkLimits limits) {
  std::lock_guard guard(impl_->mutex);
  if (limits == impl_->limits) return;
  impl_->limits = limits;
  impl_->limitsChanged = true;
}

NetworkLimits DownloadPool::limits() const {
  std::lock_guard guard(impl_->mutex);
  return impl_->limits;
}

std::vector<std::string> DownloadPool::Run(std::vector<HttpRequest>& requests,
                                           std::size_t maxTotalBytes) {
  const std::size_t count = requests.size();
  std::vector<std::string> bodies(count);
  if (count == 0) return bodies;

  struct Slot {
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy{nullptr, &curl_easy_cleanup};
    std::unique_ptr<ComTransfer> transfer;
    Entry entry;
  };
  std::vector<Slot> slots(count);
  Batch batch;
  std::atomic<std::size_t> totalBytes{0};
  std::vector<Entry*> ready;
  ready.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    Slot& slot = slots[i];
    HttpRequest& request = requests[i];
    // Each transfer gets a handle of its own (a lent `handle` is not used): connections are
    // kept by the multi handle, and cookies stay within their request as in comRequest.
    slot.easy.reset(curl_easy_init());
    if (!slot.easy) continue;
    if (maxTotalBytes > 0) {
      request.sharedBodyBytes = &totalBytes;
      request.sharedBodyLimit = maxTotalBytes;
    }
    slot.transfer = std::make_unique<ComTransfer>(request, slot.easy.get());
    if (!slot.transfer->ready()) continue;
    CURL* easy = slot.easy.get();
    if (IsSecure(request.url)) {
      curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_2TLS));
      // Waits for a connection that may carry several requests instead of opening another.
      curl_easy_setopt(easy, CURLOPT_PIPEWAIT, 1L);
    }
    slot.entry.easy = easy;
    slot.entry.host = hostOf(request.url) + ":" + std::to_string(portOf(request.url));
    slot.entry.batch = &batch;
    curl_easy_setopt(easy, CURLOPT_PRIVATE, &slot.entry);
    ready.push_back(&slot.entry);
  }

  if (!ready.empty()) {
    {
      std::lock_guard guard(impl_->mutex);
      batch.remaining = ready.size();
      impl_->queued.insert(impl_->queued.end(), ready.begin(), ready.end());
    }
    curl_multi_wakeup(impl_->multi);
    WorkSlots::Released waiting;
    // A stop of the job ends the batch's transfers; the pool thread takes them out of the
    // multi handle before this call returns, so nothing of them outlives the caller's frame.
    std::stop_callback cancel(CurrentJobStop(), [this, &batch] {
      {
        std::lock_guard guard(impl_->mutex);
        batch.cancelled = true;
        impl_->cancelling = true;
      }
      curl_multi_wakeup(impl_->multi);
    });
    std::unique_lock lock(impl_->mutex);
    batch.done.wait(lock, [&] { return batch.remaining == 0; });
  }

  for (std::size_t i = 0; i < count; ++i) requests[i].sharedBodyBytes = nullptr;
  if (batch.failed) throw std::runtime_error(batch.failureReason);
  for (std::size_t i = 0; i < count; ++i)
    if (slots[i].transfer) bodies[i] = slots[i].transfer->Finish(slots[i].entry.result);
  return bodies;
}

}  // namespace cenlu

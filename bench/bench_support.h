#pragma once
// What the benchmarks share: pictures to serve, a loopback server standing in for every
// picture host, and generated packages.

#include "core/field_rules.h"
#include "core/job_frame.h"
#include "core/package_format.h"
#include "media/vips_startup.h"

#include <httplib.h>
#include <vips/vips8>

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

namespace cenlu::bench {

// A colourful JPEG that differs per seed, so no two downloads of a run are the same bytes
// and the codecs do real work.
inline std::string ColourfulJpeg(int seed, int width, int height) {
  EnsureVipsStarted();
  vips::VImage xy = vips::VImage::xyz(width, height);
  vips::VImage image = ((xy[0] + xy[1] + seed * 13) % 256)
                           .bandjoin((xy[0] * seed) % 256)
                           .bandjoin(xy[1] % 256)
                           .cast(VIPS_FORMAT_UCHAR);
  void* buffer = nullptr;
  size_t size = 0;
  image.write_to_buffer(".jpg", &buffer, &size);
  std::string bytes(static_cast<char*>(buffer), size);
  g_free(buffer);
  return bytes;
}

// Answers every GET on 127.0.0.1 after `delayMs`; [network] connect_to = ConnectTo() sends
// every host here. A thread for every connection the client may hold open, idle ones too.
// With a certificate and key it answers over TLS (the marketplace's requests go over https).
class LoopbackServer {
 public:
  LoopbackServer(int delayMs, httplib::Server::Handler handler, const std::string& certFile = {},
                 const std::string& keyFile = {})
      : server_(certFile.empty()
                    ? std::make_unique<httplib::Server>()
                    : std::make_unique<httplib::SSLServer>(certFile.c_str(), keyFile.c_str())) {
    httplib::Server& server = *server_;
    server.new_task_queue = [] { return new httplib::ThreadPool(64); };
    // Each answer in one go, as picture servers send them: with its header and body in two
    // segments, the body would wait for the client's delayed acknowledgement (40 ms).
    server.set_tcp_nodelay(true);
    server.Get(".*", [delayMs, handler](const httplib::Request& r, httplib::Response& w) {
      if (delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
      handler(r, w);
    });
    port_ = server.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ~LoopbackServer() {
    server_->stop();
    thread_.join();
  }
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  std::string ConnectTo() const { return "::127.0.0.1:" + std::to_string(port_); }
  int port() const { return port_; }

 private:
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
};

// A timed run counts only when it finished: one that failed or stopped ends the benchmark.
inline void RequireFinished(const JobResult& result) {
  if (result.outcome != JobOutcome::kFinished)
    throw std::runtime_error("the run did not finish: " + result.csvPath);
}

// A package of `rows` rows titled "情趣内衣 <row>" whose descriptions hold `pictures` pictures
// at urlOf(row, k); `more` fills any further field of a row.
inline void WritePicturePackage(const std::string& path, int rows, int pictures,
                                const std::function<std::string(int row, int k)>& urlOf,
                                const std::function<void(int row, RowValues&)>& more = nullptr) {
  PackageWriter writer;
  if (!writer.Open(path)) throw std::runtime_error("cannot write " + path);
  if (!writer.WriteHeader()) throw std::runtime_error("cannot write " + path);
  for (int r = 0; r < rows; ++r) {
    RowValues v;
    v[ColumnIndex("title")] = "情趣内衣 " + std::to_string(r);
    std::string description = "<p>说明</p>";
    for (int k = 0; k < pictures; ++k)
      description += "<p><img src=\"\"" + urlOf(r, k) + "\"\"></p>";
    v[ColumnIndex("description")] = description;
    if (more) more(r, v);
    if (!writer.AppendRow(BuildRow(v), "\r\n")) throw std::runtime_error("cannot write " + path);
  }
}

}  // namespace cenlu::bench

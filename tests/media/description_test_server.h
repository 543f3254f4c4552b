/*
 * Answers HTTP requests on a background thread from a table of paths that the test fills, and
 * builds picture bytes to put into it. A request is counted before its path is looked up, so
 * misses count as well. One mutex guards both the table and the counts, because the handler and
 * the test use them from different threads. The constructor returns only when the server is
 * running.
 */
#pragma once
// An in-process picture server on 127.0.0.1 for the description tests, and real pictures
// encoded by libvips.

#include "media/vips_startup.h"

#include <httplib.h>
#include <vips/vips8>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace cenlu::test {

// A picture of the given size with a pattern (or noise), encoded by libvips; `format` is a
// vips save suffix such as ".jpg", ".png" or ".gif".
inline std::string MakePicture(int width, int height, const char* format = ".jpg",
                               bool noise = false) {
  EnsureVipsStarted();
  vips::VImage image;
  if (noise) {
    image = vips::VImage::gaussnoise(width, height, vips::VImage::option()->set("sigma", 80.0));
  } else {
    vips::VImage xy = vips::VImage::xyz(width, height);
    image = xy[0] * 3 + xy[1];
  }
  vips::VImage band = (image % 256).cast(VIPS_FORMAT_UCHAR);
  // The masks make the three channels differ. The pixel at x = 1, y = 2 has the pattern value 5
  // and becomes 5, 80, 175.
  vips::VImage rgb = band.bandjoin(band ^ 0x55).bandjoin(band ^ 0xAA);
  void* data = nullptr;
  size_t size = 0;
  rgb.write_to_buffer(format, &data, &size);
  std::string bytes(static_cast<const char*>(data), size);
  // libvips allocated this buffer with GLib, so it must be freed with g_free once the string holds
  // a copy.
  g_free(data);
  return bytes;
}

class PictureServer {
 public:
  PictureServer() {
    server_.Get(R"(/(.*))", [this](const httplib::Request& request, httplib::Response& response) {
      Route route;
      {
        std::lock_guard lock(mutex_);
        ++hits_[request.path];
        auto found = routes_.find(request.path);
        if (found == routes_.end()) {
          response.status = 404;
          response.set_content("<html>no such picture on this server</html>", "text/html");
          return;
        }
        // Copying the route lets the lock go before the delay. Otherwise one slow picture would
        // block other requests and the hit counts.
        route = found->second;
      }
      if (route.delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(route.delayMs));
      response.set_content(route.body, "image/jpeg");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    // listen_after_bind blocks until stop is called, hence the separate thread.
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~PictureServer() {
    server_.stop();
    thread_.join();
  }

  void Serve(const std::string& path, std::string body, int delayMs = 0) {
    std::lock_guard lock(mutex_);
    routes_[path] = {std::move(body), delayMs};
  }
  int Hits(const std::string& path) {
    std::lock_guard lock(mutex_);
    // An unknown path gets an entry of zero here, which leaves TotalHits unchanged.
    return hits_[path];
  }
  int TotalHits() {
    std::lock_guard lock(mutex_);
    int total = 0;
    for (const auto& [path, count] : hits_) total += count;
    return total;
  }
  // "http://127.0.0.1:PORT" + path.
  std::string Url(const std::string& path, const char* scheme = "http") const {
    return std::string(scheme) + "://127.0.0.1:" + std::to_string(port_) + path;
  }

 private:
  struct Route {
    std::string body;
    int delayMs = 0;
  };
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex mutex_;
  std::map<std::string, Route> routes_;
  std::map<std::string, int> hits_;
};

}  // namespace cenlu::test

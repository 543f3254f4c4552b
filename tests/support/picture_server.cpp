/*
 * Answers GET requests from a table of paths in memory and counts them, in total and by path. The
 * handler runs on the server's threads while the test adds routes and reads counts, so routes_ and
 * hits_ are guarded by mutex_ and total_ is atomic. The server starts in the constructor, so its
 * port is known as soon as the object exists and can go into addresses or the configuration.
 */
#include "support/picture_server.h"

#include "platform/config.h"

#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace cenlu::test {
namespace fs = std::filesystem;

PictureServer::PictureServer() {
  server_.server().Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
    ++total_;
    // This wait comes before the lookup and outside the lock: total_ has already risen, while the
    // path's own count rises only afterwards.
    if (delay_)
      if (int ms = delay_(request.path); ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    Route route;
    {
      std::lock_guard lock(mutex_);
      ++hits_[request.path];
      auto it = routes_.find(request.path);
      if (it == routes_.end()) {
        response.status = 404;
        response.set_content("not found", "text/plain");
        return;
      }
      // Copied so that waiting and answering need no lock, and a later Put cannot change an answer
      // under way.
      route = it->second;
    }
    // A slow server, as the test asked for; not a wait of the test itself.
    if (route.delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(route.delayMs));
    response.set_content(route.bytes, "application/octet-stream");
  });
  server_.Start();
}

void PictureServer::Put(const std::string& path, std::string bytes, int delayMs) {
  std::lock_guard lock(mutex_);
  routes_[path] = {std::move(bytes), delayMs};
}

void PictureServer::PutFolder(const std::string& folder) {
  // A folder that does not exist adds no routes and is no error.
  if (!fs::exists(folder)) return;
  for (auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    // generic_string uses forward slashes on every platform, so the file sub/a.jpg is served at
    // /sub/a.jpg.
    Put("/" + fs::relative(entry.path(), folder).generic_string(), bytes.str());
  }
}

int PictureServer::Hits(const std::string& path) const {
  std::lock_guard lock(mutex_);
  auto it = hits_.find(path);
  return it == hits_.end() ? 0 : it->second;
}

std::string PictureServer::Url(const std::string& path, const std::string& scheme) const {
  return scheme + "://127.0.0.1:" + std::to_string(port()) + path;
}

std::string PictureServer::ConfigText() const {
  // The host and port before the address are left empty, which in curl's connect-to form matches
  // every host and port.
  return "[network]\nconnect_to = ::127.0.0.1:" + std::to_string(port()) + "\n";
}

std::string PictureServer::InstallConfig(const std::string& folder) const {
  std::string path = folder + "/cenlu.ini";
  // The unnamed stream closes at the end of this statement, so the file is complete before its
  // permissions are narrowed to the owner.
  std::ofstream(path) << ConfigText();
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
  Config::SetCurrent(Config::FromText(ConfigText()));
  return path;
}

}  // namespace cenlu::test

#include "support/picture_server.h"

#include "platform/config.h"

#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace cenlu::test {
namespace fs = std::filesystem;

PictureServer::PictureServer() : server_(std::make_unique<httplib::Server>()) {
  server_->Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
    ++total_;
    if (delay_)
      if (int ms = delay_(request.path); ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    std::lock_guard lock(mutex_);
    ++hits_[request.path];
    auto it = files_.find(request.path);
    if (it == files_.end()) {
      response.status = 404;
      response.set_content("not found", "text/plain");
      return;
    }
    response.set_content(it->second, "application/octet-stream");
  });
  port_ = server_->bind_to_any_port("127.0.0.1");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  for (int i = 0; i < 200 && !server_->is_running(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

PictureServer::~PictureServer() {
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

void PictureServer::Put(const std::string& path, std::string bytes) {
  std::lock_guard lock(mutex_);
  files_[path] = std::move(bytes);
}

void PictureServer::PutFolder(const std::string& folder) {
  if (!fs::exists(folder)) return;
  for (auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    Put("/" + fs::relative(entry.path(), folder).generic_string(), bytes.str());
  }
}

int PictureServer::Hits(const std::string& path) const {
  std::lock_guard lock(mutex_);
  auto it = hits_.find(path);
  return it == hits_.end() ? 0 : it->second;
}

std::string PictureServer::ConfigText() const {
  return "[network]\nconnect_to = ::127.0.0.1:" + std::to_string(port_) + "\n";
}

std::string PictureServer::InstallConfig(const std::string& folder) const {
  std::string path = folder + "/cenlu.ini";
  std::ofstream(path) << ConfigText();
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
  Config::SetCurrent(Config::FromText(ConfigText()));
  return path;
}

}  // namespace cenlu::test

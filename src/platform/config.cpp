#include "platform/config.h"

#include "platform/files.h"
#include "platform/ini_file.h"
#include "platform/paths.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <cerrno>
#include <cstdlib>
#include <mutex>

namespace cenlu {

static std::string KeyOf(std::string_view section, std::string_view key) {
  return std::string(section) + "." + std::string(key);
}

Config Config::FromText(std::string_view text) {
  Config config;
  ForEachIniEntry(text,
                  [&](std::string_view section, std::string_view key, std::string_view value) {
                    config.values_[KeyOf(section, key)] = value;  // a later key wins
                  });
  return config;
}

Config Config::FromFile(const std::string& path) {
  std::string text;
  if (!ReadFileBytes(path, text)) return Config();
  if (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  return FromText(text);
}

namespace {
std::mutex gMutex;
Config* gCurrent = nullptr;
// Replaced configurations stay alive (callers may hold references to them) and reachable.
std::vector<Config*>* gRetired = new std::vector<Config*>();
}  // namespace

const Config& Config::Current() {
  std::lock_guard lock(gMutex);
  if (!gCurrent) gCurrent = new Config(FromFile(ConfigFile()));
  return *gCurrent;
}

void Config::SetCurrent(const Config& config) {
  std::lock_guard lock(gMutex);
  if (gCurrent) gRetired->push_back(gCurrent);
  gCurrent = new Config(config);
}

std::string Config::Get(std::string_view section, std::string_view key,
                        std::string_view fallback) const {
  auto it = values_.find(KeyOf(section, key));
  if (it == values_.end() || it->second.empty()) return std::string(fallback);
  return it->second;
}

int Config::GetInt(std::string_view section, std::string_view key, int fallback) const {
  std::string v = Get(section, key);
  if (v.empty()) return fallback;
  char* end = nullptr;
  long n = std::strtol(v.c_str(), &end, 10);
  return end == v.c_str() ? fallback : int(n);
}

void Config::Set(std::string_view section, std::string_view key, std::string_view value) {
  values_[KeyOf(section, key)] = std::string(value);
}

namespace {

// A whole number within [least, most], else `fallback` with a warning naming the key.
int LimitValue(const Config& config, std::string_view key, int fallback, int least, int most,
               std::vector<std::string>* warnings) {
  std::string text = config.Get("network", key);
  if (text.empty()) return fallback;
  char* end = nullptr;
  errno = 0;
  long n = std::strtol(text.c_str(), &end, 10);
  if (end != text.c_str() + text.size() || errno == ERANGE || n < least || n > most) {
    if (warnings)
      warnings->push_back("警告：配置文件 [network] " + std::string(key) + "=" + text + " 不是 " +
                          std::to_string(least) + " 到 " + std::to_string(most) +
                          " 之间的整数，使用默认值 " + std::to_string(fallback) + "。");
    return fallback;
  }
  return int(n);
}

}  // namespace

NetworkLimits ReadNetworkLimits(const Config& config, std::vector<std::string>* warnings) {
  NetworkLimits limits;
  limits.maxConnections =
      LimitValue(config, "max_connections", NetworkLimits::kDefaultMaxConnections, 1,
                 NetworkLimits::kMost, warnings);
  limits.maxPerHost = LimitValue(config, "max_per_host", NetworkLimits::kDefaultMaxPerHost, 1,
                                 NetworkLimits::kMost, warnings);
  limits.pictureDeadlineSeconds =
      LimitValue(config, "picture_deadline", NetworkLimits::kDefaultPictureDeadline, 1,
                 NetworkLimits::kMostPictureDeadline, warnings);
  return limits;
}

bool ConfigReadableByOthers(const std::string& path) { return ReadableByOthers(path); }

}  // namespace cenlu

#include "platform/config.h"

#include "platform/files.h"
#include "platform/paths.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>

namespace cenlu {

static std::string Trim(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
  return std::string(s.substr(b, e - b));
}

static std::string KeyOf(std::string_view section, std::string_view key) {
  return std::string(section) + "." + std::string(key);
}

Config Config::FromText(std::string_view text) {
  Config config;
  std::string section;
  std::size_t pos = 0;
  while (pos <= text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string line = Trim(text.substr(pos, end - pos));
    pos = end + 1;
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line.front() == '[' && line.back() == ']') {
      section = Trim(std::string_view(line).substr(1, line.size() - 2));
      continue;
    }
    std::size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    config.values_[KeyOf(section, Trim(line.substr(0, eq)))] = Trim(line.substr(eq + 1));
  }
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
}  // namespace

const Config& Config::Current() {
  std::lock_guard lock(gMutex);
  if (!gCurrent) gCurrent = new Config(FromFile(ConfigFile()));
  return *gCurrent;
}

void Config::SetCurrent(const Config& config) {
  std::lock_guard lock(gMutex);
  // The old object is kept alive on purpose: callers may hold references to it.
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
  return limits;
}

bool ConfigReadableByOthers(const std::string& path) {
  struct stat st {};
  if (stat(NativePath(path).c_str(), &st) != 0) return false;
  return (st.st_mode & (S_IRGRP | S_IROTH)) != 0;
}

}  // namespace cenlu

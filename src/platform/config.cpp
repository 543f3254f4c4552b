#include "platform/config.h"

#include "platform/files.h"
#include "platform/ini_file.h"
#include "platform/paths.h"

#include <sys/stat.h>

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

bool ConfigReadableByOthers(const std::string& path) {
  struct stat st {};
  if (stat(NativePath(path).c_str(), &st) != 0) return false;
  return (st.st_mode & (S_IRGRP | S_IROTH)) != 0;
}

}  // namespace cenlu

#include "platform/config.h"

#include "platform/files.h"
#include "platform/paths.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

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

bool ConfigReadableByOthers(const std::string& path) {
#ifdef _WIN32
  // Access on Windows is the folder's access list, not mode bits: nothing to check here.
  (void)path;
  return false;
#else
  struct stat st {};
  if (stat(NativePath(path).c_str(), &st) != 0) return false;
  return (st.st_mode & (S_IRGRP | S_IROTH)) != 0;
#endif
}

}  // namespace cenlu

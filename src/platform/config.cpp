/*
 * Turns INI text into a map from folded section and key names to values, and keeps one
 * process-wide configuration built that way. Reads go through Get, which treats an empty value
 * like a missing one; WholeNumber adds the range check on top of it, and the functions at the end
 * run groups of settings through WholeNumber. The mutex guards only the pointer to the current
 * configuration: readers use the object after the lock is released, so a published one must not be
 * destroyed.
 */
#include "platform/config.h"

#include "platform/files.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "text/encoding.h"

#include <charconv>
#include <mutex>

namespace cenlu {

static std::string KeyOf(std::string_view section, std::string_view key) {
  // The line feed keeps the two names apart: without it, section "ab" with key "c" and section "a"
  // with key "bc" would share one entry.
  return IniNameKey(section, IniText::kUtf8) + "\n" + IniNameKey(key, IniText::kUtf8);
}

Config Config::FromText(std::string_view text) {
  Config config;
  ForEachIniEntry(text,
                  [&](std::string_view section, std::string_view key, std::string_view value) {
                    config.values_.emplace(KeyOf(section, key), value);  // the first key wins
                  });
  return config;
}

Config Config::FromFile(const std::string& path) {
  std::string text;
  if (!ReadFileBytes(path, text)) return Config();
  // A UTF-8 byte order mark would otherwise become part of the first line and spoil the section or
  // key name there.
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
  // Loading happens under the lock, so threads that ask at the same time get one object and the
  // file is read once.
  if (!gCurrent) gCurrent = new Config(FromFile(ConfigFile()));
  return *gCurrent;
}

void Config::SetCurrent(const Config& config) {
  std::lock_guard lock(gMutex);
  // The old object is retired before the copy is made, never deleted, so `config` may itself be
  // the reference that Current returned.
  if (gCurrent) gRetired->push_back(gCurrent);
  gCurrent = new Config(config);
}

std::string Config::Get(std::string_view section, std::string_view key,
                        std::string_view fallback) const {
  auto it = values_.find(KeyOf(section, key));
  if (it == values_.end() || it->second.empty()) return std::string(fallback);
  return it->second;
}

int Config::WholeNumber(const WholeNumberSetting& setting,
                        std::vector<std::string>* warnings) const {
  const std::string text = Get(setting.section, setting.key);
  if (text.empty()) return setting.fallback;
  int n = 0;
  // from_chars ignores the process locale (the GUI sets one) and takes no "+" or blanks.
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
  // The whole text must be used up and the number in range. For a range of 1 to 100, "6x" stops at
  // the "x" and "101" parses but is too large; both end at the fallback. A number too big for int
  // sets `error`.
  if (error == std::errc() && end == text.data() + text.size() && n >= setting.least &&
      n <= setting.most)
    return n;
  if (warnings) {
    // The file is UTF-8; the warning is byte text like every message.
    const std::string shown = IsValidUtf8(text) ? Utf8ToGbk(text) : text;
    std::string fallback = std::to_string(setting.fallback);
    if (setting.zeroIsOnePerCore && setting.fallback == 0) fallback += "（每个CPU核一个）";
    warnings->push_back("警告：配置文件 [" + std::string(setting.section) + "] " +
                        std::string(setting.key) + "=" + shown + " 不是 " +
                        std::to_string(setting.least) + " 到 " + std::to_string(setting.most) +
                        " 之间的整数，使用默认值 " + fallback + "。");
  }
  return setting.fallback;
}

void Config::Set(std::string_view section, std::string_view key, std::string_view value) {
  values_[KeyOf(section, key)] = std::string(value);
}

std::vector<std::string> WholeNumberWarnings(const Config& config) {
  std::vector<std::string> warnings;
  for (const WholeNumberSetting* setting : kWholeNumberSettings)
    config.WholeNumber(*setting, &warnings);
  return warnings;
}

NetworkLimits ReadNetworkLimits(const Config& config, std::vector<std::string>* warnings) {
  NetworkLimits limits;
  limits.maxConnections = config.WholeNumber(kMaxConnectionsSetting, warnings);
  limits.maxPerHost = config.WholeNumber(kMaxPerHostSetting, warnings);
  limits.pictureDeadlineSeconds = config.WholeNumber(kPictureDeadlineSetting, warnings);
  return limits;
}

bool ConfigReadableByOthers(const std::string& path) { return ReadableByOthers(path); }

}  // namespace cenlu

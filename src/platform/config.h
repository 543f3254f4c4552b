#pragma once
// cenlu.ini: every value the program must not build in (hosts, accounts, passwords, the
// marketplace's client token). Secrets are never printed or logged.

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace cenlu {

class Config {
 public:
  // Parses INI text (UTF-8, see ini_file.h); names compare exactly. Later keys win.
  static Config FromText(std::string_view text);
  static Config FromFile(const std::string& path);  // missing file = empty config
  // The process-wide configuration, loaded from ConfigFile() on first use.
  static const Config& Current();
  // Replaces the process-wide configuration (tests, or after editing the file).
  static void SetCurrent(const Config& config);

  // The value, or `fallback` when the key is missing or empty.
  std::string Get(std::string_view section, std::string_view key,
                  std::string_view fallback = {}) const;
  int GetInt(std::string_view section, std::string_view key, int fallback) const;
  void Set(std::string_view section, std::string_view key, std::string_view value);

 private:
  std::map<std::string, std::string> values_;  // "section.key" -> value
};

// How many connections the program's downloads may hold open at once: [network]
// max_connections in total and max_per_host to one host. A value that is not a whole number
// from 1 to 100 gives the default, and a one-line warning is added to `warnings`.
struct NetworkLimits {
  static constexpr int kDefaultMaxConnections = 8;
  static constexpr int kDefaultMaxPerHost = 6;
  static constexpr int kMost = 100;
  // Seconds a picture transfer may take in all, however the server trickles its bytes.
  static constexpr int kDefaultPictureDeadline = 60;
  static constexpr int kMostPictureDeadline = 600;
  int maxConnections = kDefaultMaxConnections;
  int maxPerHost = kDefaultMaxPerHost;
  int pictureDeadlineSeconds = kDefaultPictureDeadline;
  bool operator==(const NetworkLimits&) const = default;
};
NetworkLimits ReadNetworkLimits(const Config& config, std::vector<std::string>* warnings = nullptr);

// True when the file exists and is readable by group or others (the program warns then).
bool ConfigReadableByOthers(const std::string& path);

}  // namespace cenlu

#pragma once
// cenlu.ini: every value the program must not build in (hosts, accounts, passwords, the
// marketplace's client token). Secrets are never printed or logged.

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace cenlu {

// A whole-number setting of cenlu.ini: where it stands, the numbers it may take and the number
// used when it is missing or unusable.
struct WholeNumberSetting {
  std::string_view section;
  std::string_view key;
  int least = 0;
  int most = 0;
  int fallback = 0;
  bool zeroIsOnePerCore = false;  // 0 asks for one per processor core (said in the warning)
};

class Config {
 public:
  // Parses INI text (UTF-8) by the rule of ini_file.h: section and key names compare without
  // ASCII case, and the first of two equal keys wins.
  static Config FromText(std::string_view text);
  static Config FromFile(const std::string& path);  // missing file = empty config
  // The process-wide configuration, loaded from ConfigFile() on first use.
  static const Config& Current();
  // Replaces the process-wide configuration (tests, or after editing the file).
  static void SetCurrent(const Config& config);

  // The value, or `fallback` when the key is missing or empty.
  std::string Get(std::string_view section, std::string_view key,
                  std::string_view fallback = {}) const;
  // The one reader of whole numbers. A missing key or an empty value gives the fallback
  // quietly; anything but a whole number from `least` to `most` gives the fallback and adds a
  // one-line warning naming the key, its text and the range to `warnings`.
  int WholeNumber(const WholeNumberSetting& setting,
                  std::vector<std::string>* warnings = nullptr) const;
  // Sets a key, replacing what the text gave it.
  void Set(std::string_view section, std::string_view key, std::string_view value);

 private:
  std::map<std::string, std::string> values_;  // folded "section" LF "key" -> value
};

// Every whole-number setting of cenlu.ini, with the numbers it may take and its default.
// Downloads: connections held open at once, in total and to one host.
inline constexpr WholeNumberSetting kMaxConnectionsSetting{"network", "max_connections", 1, 100, 8};
inline constexpr WholeNumberSetting kMaxPerHostSetting{"network", "max_per_host", 1, 100, 6};
// Seconds a picture transfer may take in all, however the server trickles its bytes.
inline constexpr WholeNumberSetting kPictureDeadlineSetting{"network", "picture_deadline", 1, 600,
                                                            60};
// Megabytes an answer's body may have.
inline constexpr WholeNumberSetting kMaxBodyMbSetting{"network", "max_body_mb", 1, 2048, 32};
// Seconds the login window waits for a verification to be passed.
inline constexpr WholeNumberSetting kVerifyTimeoutSetting{"marketplace", "verify_timeout_seconds",
                                                          1, 24 * 3600, 600};
// Items copied at the same time.
inline constexpr WholeNumberSetting kParallelItemsSetting{"marketplace", "parallel_items", 1, 16,
                                                          3};
// Rows processed at the same time; 0 is one per core.
inline constexpr WholeNumberSetting kRowJobsSetting{"processing", "jobs", 0, 64, 0, true};
// The product database and the update's FTP servers.
inline constexpr WholeNumberSetting kDatabasePortSetting{"database", "port", 1, 65535, 4684};
inline constexpr WholeNumberSetting kFtp1PortSetting{"update", "ftp1_port", 1, 65535, 90};
inline constexpr WholeNumberSetting kFtp2PortSetting{"update", "ftp2_port", 1, 65535, 153};

inline constexpr const WholeNumberSetting* kWholeNumberSettings[] = {
    &kMaxConnectionsSetting, &kMaxPerHostSetting,    &kPictureDeadlineSetting,
    &kMaxBodyMbSetting,      &kVerifyTimeoutSetting, &kParallelItemsSetting,
    &kRowJobsSetting,        &kDatabasePortSetting,  &kFtp1PortSetting,
    &kFtp2PortSetting,
};
// The warnings of every whole-number setting of the configuration, in the order above: what a
// front end shows at start, before any of them is used.
std::vector<std::string> WholeNumberWarnings(const Config& config);

// How many connections the program's downloads may hold open at once, and how long a picture
// transfer may take.
struct NetworkLimits {
  static constexpr int kDefaultMaxConnections = kMaxConnectionsSetting.fallback;
  static constexpr int kDefaultMaxPerHost = kMaxPerHostSetting.fallback;
  static constexpr int kDefaultPictureDeadline = kPictureDeadlineSetting.fallback;
  int maxConnections = kDefaultMaxConnections;
  int maxPerHost = kDefaultMaxPerHost;
  int pictureDeadlineSeconds = kDefaultPictureDeadline;
  bool operator==(const NetworkLimits&) const = default;
};
NetworkLimits ReadNetworkLimits(const Config& config, std::vector<std::string>* warnings = nullptr);

// True when the file exists and is readable by group or others (the program warns then).
[[nodiscard]] bool ConfigReadableByOthers(const std::string& path);

}  // namespace cenlu

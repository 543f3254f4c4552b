#include "app/update_check.h"

#include "app/notices.h"
#include "net/ftp_client.h"
#include "platform/config.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "text/text_codes.h"
#include "text/text_patterns.h"

#include <curl/curl.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <mutex>
#include <random>

namespace cenlu {
namespace {

constexpr std::string_view kProductKey = "vo_mu";
constexpr std::string_view kNewVersionName = "岑鹭CR用品宝贝复制数据包处理工具";
constexpr std::string_view kUpdateFailed = "更新失败！请稍后再试！";
constexpr std::string_view kMessageTitle = "提示";

std::string FolderOf(std::string_view path) {
  size_t slash = path.find_last_of(kPathSeparator);
  if (slash == std::string_view::npos) return ".";
  if (slash == 0) return std::string(1, kPathSeparator);
  return std::string(path.substr(0, slash));
}

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string NormalisedHex(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r' ||
                           text.front() == '\n')) {
    text.remove_prefix(1);
  }
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                           text.back() == '\n')) {
    text.remove_suffix(1);
  }
  if (text.size() != 64) return {};
  std::string hex;
  for (char c : text) {
    if (!IsHexDigit(c)) return {};
    hex += LowerAscii(c);
  }
  return hex;
}

size_t CollectDate(char* data, size_t size, size_t count, void* out) {
  std::string_view line(data, size * count);
  constexpr std::string_view kName = "date:";
  if (line.size() > kName.size()) {
    bool match = true;
    for (size_t i = 0; i < kName.size(); ++i) {
      if (LowerAscii(line[i]) != kName[i]) match = false;
    }
    if (match) {
      std::string value(line.substr(kName.size()));
      while (!value.empty() && (value.back() == '\r' || value.back() == '\n')) value.pop_back();
      *static_cast<std::string*>(out) = value;
    }
  }
  return size * count;
}

size_t DiscardBody(char*, size_t size, size_t count, void*) { return size * count; }

}  // namespace

bool IsNewerVersion(double published, double current) { return published - current > 0.0000001; }

std::string VersionText(double version) {
  if (!std::isfinite(version)) return "0";
  char buffer[400];
  auto [end, error] =
      std::to_chars(buffer, buffer + sizeof buffer, version, std::chars_format::fixed);
  if (error != std::errc()) return "0";
  return std::string(buffer, end);
}

std::string NewVersionPath(std::string_view programFolder, double version) {
  std::string path(programFolder);
  while (path.size() > 1 && path.back() == kPathSeparator) path.pop_back();
  path += kPathSeparator;
  path += kNewVersionName;
  path += VersionText(version);
  path += ".exe";
  return path;
}

std::string UpdateLogText(std::string_view w) { return ReplaceAll(w, "|", "\n"); }

std::int64_t DaysSinceLaunch(std::int64_t nowMillis) {
  double days = static_cast<double>(nowMillis - kLaunchMillis) / 86400000.0;
  return static_cast<std::int64_t>(std::trunc(days));
}

std::int64_t UserCount(std::int64_t days, int a, int b) { return days * 10 + a * b; }

std::string UserCountText(std::int64_t count) {
  return "当前使用人数：" + std::to_string(count) + "人";
}

std::optional<std::int64_t> FetchWebTimeMillis(const std::string& url, int timeoutMs) {
  if (url.empty()) return std::nullopt;
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  CURL* curl = curl_easy_init();
  if (curl == nullptr) return std::nullopt;
  std::string date;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(timeoutMs));
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, CollectDate);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &date);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, DiscardBody);
  CURLcode code = curl_easy_perform(curl);
  curl_easy_cleanup(curl);
  if (code != CURLE_OK || date.empty()) return std::nullopt;
  time_t seconds = curl_getdate(date.c_str(), nullptr);
  if (seconds < 0) return std::nullopt;
  return static_cast<std::int64_t>(seconds) * 1000;
}

bool FileMatchesSha256(const std::string& path, std::string_view expectedHex) {
  std::string expected = NormalisedHex(expectedHex);
  if (expected.empty()) return false;
  std::string bytes;
  if (!ReadFileBytes(path, bytes)) return false;
  std::string actual = Sha256Hex(bytes);
  for (char& c : actual) c = LowerAscii(c);
  return actual == expected;
}

std::string CleanupScriptText(const std::string& oldProgramPath) {
  // Waits until the old program has ended, deletes it, then deletes the script itself.
  std::string script = "#!/bin/sh\nsleep 1\n";
  script += "rm -f -- " + ShellQuote(NativePath(oldProgramPath)) + "\n";
  script += "rm -f -- \"$0\"\n";
  return script;
}

UpdateSettings UpdateSettings::FromConfig(const Config& config) {
  UpdateSettings s;
  s.database = DatabaseSettings::FromConfig(config);
  std::string user = config.Get("update", "ftp_user");
  s.servers.push_back({config.Get("update", "ftp1_host"), config.GetInt("update", "ftp1_port", 90),
                       user, config.Get("update", "ftp1_password")});
  s.servers.push_back({config.Get("update", "ftp2_host"), config.GetInt("update", "ftp2_port", 153),
                       user, config.Get("update", "ftp2_password")});
  s.timeService = config.Get("links", "time_service");
  s.programPath = ExecutablePath();
  s.scriptPath = FolderOf(s.programPath) + kPathSeparator + "Del.sh";
  return s;
}

UpdateChecker::UpdateChecker(UpdateSettings settings, UpdateListener& listener)
    : settings_(std::move(settings)), listener_(listener) {}

std::int64_t UpdateChecker::CurrentMillis() const {
  if (auto web = FetchWebTimeMillis(settings_.timeService, settings_.timeServiceMs)) return *web;
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

UpdateOutcome UpdateChecker::Run() {
  record_ = ReleaseRecord{};
  shownCount_ = 0;
  wroteBack_ = false;

  ProductDatabase db(settings_.database);
  if (db.Connect()) {
    std::string sql = "SELECT version,sl,w,gg FROM up where v=" + db.Quote(kProductKey);
    if (auto table = db.Query(sql); table && table->RowCount() > 0) {
      record_.version = table->Double(0, "version");
      record_.sl = table->Integer(0, "sl");
      record_.w = table->Text(0, "w");
      record_.gg = table->Text(0, "gg");
    }
  }
  std::vector<std::string> announcements = SplitAnnouncements(record_.gg);

  if (IsNewerVersion(record_.version, settings_.currentVersion)) return Install(db);

  listener_.StartAnnouncements(std::move(announcements));

  std::int64_t days = DaysSinceLaunch(CurrentMillis());
  std::mt19937 random(
      static_cast<std::uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
  int a = std::uniform_int_distribution<int>(1, 9)(random);
  int b = std::uniform_int_distribution<int>(1, 5)(random);
  std::int64_t count = UserCount(days, a, b);
  if (record_.sl < count) {
    shownCount_ = count;
    listener_.ShowUserCount(UserCountText(count));
    if (db.IsConnected()) {
      wroteBack_ = db.Execute("update up set sl=" + std::to_string(count) +
                              " where v=" + db.Quote(kProductKey));
    }
  } else {
    shownCount_ = record_.sl;
    listener_.ShowUserCount(UserCountText(record_.sl));
  }
  db.Close();
  return UpdateOutcome::kNoUpdate;
}

UpdateOutcome UpdateChecker::Install(ProductDatabase& db) {
  listener_.ShowUpdateLog(UpdateLogText(record_.w));
  listener_.ShowUpdatePanel();

  // The hash published with the release; a record without one is never installed. It is read
  // apart from the notices so that a table without the column still shows them.
  std::string expected;
  if (db.IsConnected()) {
    auto table = db.Query("SELECT sha256 FROM up where v=" + db.Quote(kProductKey));
    if (table && table->RowCount() > 0) expected = NormalisedHex(table->Text(0, "sha256"));
  }

  const std::string folder = FolderOf(settings_.programPath);
  const std::string path = NewVersionPath(folder, record_.version);
  bool ready = false;
  if (!expected.empty()) {
    // A file left from an earlier attempt is reused only when it is the published one.
    if (FileExists(path)) {
      ready = FileMatchesSha256(path, expected);
      if (!ready) DeleteFileAt(path);
    }
    if (!ready) ready = Fetch(path, expected);
  }
  if (!ready) {
    if (FileExists(path)) DeleteFileAt(path);
    db.Close();
    listener_.ShowMessage(std::string(kMessageTitle), std::string(kUpdateFailed));
    return UpdateOutcome::kFailed;
  }

  MakeExecutable(path);
  StartDetachedProcess(path, {}, folder);

  // The old program is deleted once it has ended; never the file just started.
  bool script = !settings_.programPath.empty() && settings_.programPath != path &&
                WriteFileBytes(settings_.scriptPath, CleanupScriptText(settings_.programPath));
  db.Close();
  if (script) StartDetachedProcess("/bin/sh", {NativePath(settings_.scriptPath)}, folder);
  return UpdateOutcome::kInstalled;
}

bool UpdateChecker::Fetch(const std::string& localPath, const std::string& expectedHex) {
  for (const FtpServer& server : settings_.servers) {
    if (!server.Usable()) continue;
    FtpClient ftp;
    ftp.setTimeouts(settings_.ftpConnectMs, settings_.ftpResponseMs, settings_.ftpStallMs);
    bool downloaded = ftp.connect(server.host, server.user, server.password, server.port) &&
                      ftp.downloadFile(settings_.remotePath, localPath);
    ftp.close();
    if (!downloaded) continue;
    // A file that is not the published one counts as a failed download from this server.
    if (FileMatchesSha256(localPath, expectedHex)) return true;
    DeleteFileAt(localPath);
  }
  return false;
}

}  // namespace cenlu

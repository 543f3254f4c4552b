#pragma once
// The check for a newer version at program start, with the announcements and the user
// count from the same release record. Runs on its own thread; it never touches a widget but
// tells an UpdateListener what to show. When it returns kInstalled or kFailed the program
// must end (exit code 0): the user never keeps working with an outdated version.
//
// The record, the FTP servers and the network between are not trusted: a new version runs
// only when its minisign signature (fetched beside it, remote path + ".minisig") verifies
// with the release key compiled into the program, names the published version in its trusted
// comment, and the file's SHA-256 matches the record. A release that fails any of these is
// refused with a message and the current version goes on running, so a forged record cannot
// stop every installation.

#include "app/product_database.h"
#include "app/release_key.h"
#include "app/version.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cenlu {

class Config;

// The release record of this product in table `up`.
struct ReleaseRecord {
  double version = 0;
  std::int64_t sl = 0;
  std::string w;   // update log, lines separated by "|"
  std::string gg;  // announcements separated by "||"
};

// Strictly newer: the tolerance absorbs the inexactness of the stored double.
bool IsNewerVersion(double published, double current = kProgramVersion);
// The shortest decimal form without trailing zeros: 6.8 -> "6.8", 7 -> "7".
std::string VersionText(double version);
// Folder of the running program + "/岑鹭CR用品宝贝复制数据包处理工具" + version + ".exe".
std::string NewVersionPath(std::string_view programFolder, double version);
// The update log for 标签_日志: every "|" becomes a line break.
std::string UpdateLogText(std::string_view w);

// Milliseconds since 1970 (UTC) of 2015-07-28 10:23:53 Beijing time.
inline constexpr std::int64_t kLaunchMillis = 1438050233000LL;
// Whole days since the launch moment.
std::int64_t DaysSinceLaunch(std::int64_t nowMillis);
// D * 10 + a * b with a in 1..9 and b in 1..5.
std::int64_t UserCount(std::int64_t days, int a, int b);
std::string UserCountText(std::int64_t count);  // "当前使用人数：N人"
// The current time from a web server's Date header (HEAD request), or nullopt when it does
// not answer in time.
std::optional<std::int64_t> FetchWebTimeMillis(const std::string& url, int timeoutMs = 5000);

// True when the file's SHA-256 equals `expectedHex` (64 hex digits, either case).
bool FileMatchesSha256(const std::string& path, std::string_view expectedHex);

// The version a release's trusted comment names ("version:6.8" among blank-separated
// fields, as scripts/sign-release.sh writes it); nullopt when there is none, or more than one.
std::optional<double> SignedVersion(std::string_view trustedComment);

// Why a downloaded release must not run (the reason for the message), or "" when it may:
// its signature verifies with `publicKey`, names `version`, and the file matches the hash.
// `signatureText` is nullopt when the signature file could not be fetched.
std::string ReleaseRefusal(const std::string& path, const std::optional<std::string>& signatureText,
                           std::string_view publicKey, double version,
                           std::string_view expectedHex);
// "新版本未通过安全验证（reason）……", the message shown for a refused release.
std::string RefusalMessage(std::string_view reason);
// "更新失败：reason。本次继续使用当前版本……", the message shown when a verified release could not
// take the running program's place or did not start there.
std::string NotInstalledMessage(std::string_view reason);

// The clean-up script that deletes the old program (and the signature beside it) once it has
// ended, then itself.
std::string CleanupScriptText(const std::string& oldProgramPath);

inline constexpr bool kReplacesRunningProgram =
#ifdef _WIN32
    true;
#else
    false;
#endif

struct FtpServer {
  std::string host;
  int port = 21;
  std::string user;
  std::string password;
  bool Usable() const { return !host.empty() && !user.empty(); }
};

struct UpdateSettings {
  DatabaseSettings database;
  std::vector<FtpServer> servers;           // tried in order
  std::string remotePath = "web/vomu.exe";  // its signature: remotePath + ".minisig"
  // The key every release must be signed with. FromConfig always gives the compiled-in key
  // and reads none from the config file or anywhere else; only code that builds its own
  // settings (the tests, with a key of their own) puts another one here.
  std::string publicKey = kReleasePublicKey;
  std::string timeService;  // [links] time_service; empty: local clock
  std::string programPath;  // the running program
  std::string scriptPath;   // the clean-up script
  // Windows: the verified file takes the running program's name (shortcuts keep working),
  // the old file is renamed aside and removed at a later start (RemoveSetAsidePrograms), no
  // script. Elsewhere the new version keeps its versioned name and the script removes the
  // old program.
  bool replaceRunningProgram = kReplacesRunningProgram;
  double currentVersion = kProgramVersion;
  int ftpConnectMs = 10000;
  int ftpResponseMs = 15000;
  int ftpStallMs = 30000;
  int ftpTotalMs = 10 * 60 * 1000;  // per server: login, the file and its signature
  int timeServiceMs = 5000;

  // [database], [update] ftp1_host/ftp1_port/ftp2_host/ftp2_port/ftp_user/ftp1_password/
  // ftp2_password, [links] time_service; the running executable and "Del.sh" beside it.
  static UpdateSettings FromConfig(const Config& config);
};

enum class UpdateOutcome {
  // Announcements and user count were handed over.
  kNoUpdate,
  // The new version was started and the clean-up script is running: end now.
  kInstalled,
  // No server delivered the file, or the verified file did not start: "更新失败！请稍后再试！"
  // was shown, end now.
  kFailed,
  // A release was found but did not verify: the message was shown, the panel hidden again,
  // and announcements and user count handed over; keep running.
  kRefused,
  // A verified release could not take the running program's place, or did not start there:
  // the old program is back under its name, the message said why, the panel was hidden
  // again and announcements and user count handed over; keep running.
  kNotInstalled,
};

// kInstalled and kFailed end the program; the other two leave it running.
inline bool ProgramMustEnd(UpdateOutcome outcome) {
  return outcome == UpdateOutcome::kInstalled || outcome == UpdateOutcome::kFailed;
}

class UpdateListener {
 public:
  virtual ~UpdateListener() = default;
  // 标签_日志: the update log (plain text, lines separated by "\n").
  virtual void ShowUpdateLog(const std::string& text) = 0;
  // Hide an_zh, show the panel 升级提示, disable the close button 关闭png.
  virtual void ShowUpdatePanel() = 0;
  // Undo ShowUpdatePanel after a refused release: an_zh back, the panel hidden, 关闭png enabled.
  virtual void HideUpdatePanel() = 0;
  // Hand the list to NoticeBoard::Start on the interface thread (starts 时钟1 at 1 ms).
  virtual void StartAnnouncements(std::vector<std::string> announcements) = 0;
  // bq_xx1.
  virtual void ShowUserCount(const std::string& text) = 0;
  // A message box with one OK button; returns when the person has closed it.
  virtual void ShowMessage(const std::string& title, const std::string& text) = 0;
};

class UpdateChecker {
 public:
  UpdateChecker(UpdateSettings settings, UpdateListener& listener);

  // The whole check; runs once, on the update thread.
  UpdateOutcome Run();

  // What the last Run read (initial values when the database could not be read).
  const ReleaseRecord& record() const { return record_; }
  // The user count shown by the last Run, and whether it was written back.
  std::int64_t shownCount() const { return shownCount_; }
  bool wroteBack() const { return wroteBack_; }

 private:
  UpdateOutcome Install(ProductDatabase& db);
  // The verified file at `path` takes the running program's name and is started there.
  UpdateOutcome ReplaceAndStart(ProductDatabase& db, const std::string& path,
                                const std::string& folder);
  // Gives the window back after a release that will not run now, with the reason.
  UpdateOutcome KeepRunning(UpdateOutcome outcome, const std::string& message);
  // Downloads and checks the release from each server in turn until one verifies. False when
  // none did; `refusal` is then the first reason a delivered release was refused, or ""
  // when no server delivered one.
  bool Fetch(const std::string& localPath, const std::string& expectedHex, std::string& refusal);
  std::int64_t CurrentMillis() const;

  UpdateSettings settings_;
  UpdateListener& listener_;
  ReleaseRecord record_;
  std::int64_t shownCount_ = 0;
  bool wroteBack_ = false;
};

}  // namespace cenlu

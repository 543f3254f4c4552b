#include "app/update_check.h"

#include "app/notices.h"
#include "app/release_signature.h"
#include "net/ftp_client.h"
#include "net/http_client.h"
#include "platform/config.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/program_swap.h"
#include "text/text_codes.h"
#include "text/text_patterns.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <random>

namespace cenlu {
namespace {

constexpr std::string_view kProductKey = "vo_mu";
constexpr std::string_view kNewVersionName = "岑鹭CR用品宝贝复制数据包处理工具";
constexpr std::string_view kUpdateFailed = "更新失败！请稍后再试！";
constexpr std::string_view kMessageTitle = "提示";
constexpr std::string_view kSignatureSuffix = ".minisig";
// A minisign signature is a few hundred bytes; anything far larger is not one.
constexpr std::size_t kMaxSignatureBytes = 64 * 1024;

// The signature file's text, or nullopt when it is missing or too large to be one.
std::optional<std::string> ReadSignature(const std::string& path) {
  std::int64_t size = FileSize(path);
  std::string text;
  if (size < 0 || size > static_cast<std::int64_t>(kMaxSignatureBytes) ||
      !ReadFileBytes(path, text)) {
    return std::nullopt;
  }
  return text;
}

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
  // A request like every other: the configured proxy, CA bundle and host mapping apply.
  HttpRequest request;
  request.url = url;
  request.method = HttpMethod::kHead;
  request.noRedirect = true;  // a redirect carries the server's time as well
  request.timeoutMs = timeoutMs;
  request.deadlineMs = timeoutMs;
  // A HEAD has no body: `completed` and the header block are the answer.
  (void)HttpClient::comRequest(request);
  if (!request.completed) return std::nullopt;
  std::size_t from = 0;
  while (from < request.rawHeaders.size()) {
    std::size_t end = request.rawHeaders.find("\r\n", from);
    if (end == std::string::npos) end = request.rawHeaders.size();
    const std::string line = request.rawHeaders.substr(from, end - from);
    if (EqualsNoCase(headerName(line), "Date")) return HttpDateMillis(headerValue(line));
    from = end + 2;
  }
  return std::nullopt;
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

std::optional<double> SignedVersion(std::string_view trustedComment) {
  constexpr std::string_view kField = "version:";
  std::optional<double> version;
  size_t start = 0;
  while (start < trustedComment.size()) {
    size_t end = trustedComment.find_first_of(" \t", start);
    if (end == std::string_view::npos) end = trustedComment.size();
    std::string_view field = trustedComment.substr(start, end - start);
    start = end + 1;
    if (field.substr(0, kField.size()) != kField) continue;
    if (version) return std::nullopt;  // two versions: neither is meant
    std::string_view number = field.substr(kField.size());
    double value = 0;
    auto [last, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (error != std::errc() || last != number.data() + number.size() || number.empty() ||
        !std::isfinite(value)) {
      return std::nullopt;
    }
    version = value;
  }
  return version;
}

std::string ReleaseRefusal(const std::string& path, const std::optional<std::string>& signatureText,
                           std::string_view publicKey, double version,
                           std::string_view expectedHex) {
  if (!signatureText) return "缺少签名文件";
  std::optional<MinisignPublicKey> key = ParsePublicKey(publicKey);
  if (!key) return "本程序的发布公钥无效";
  std::string trusted;
  switch (VerifySignedFile(path, *signatureText, *key, &trusted)) {
    case SignatureCheck::kValid:
      break;
    case SignatureCheck::kMalformed:
      return "签名文件格式不对";
    case SignatureCheck::kUnknownAlgorithm:
      return "签名算法不受支持";
    case SignatureCheck::kWrongKey:
      return "签名不是用本软件的发布密钥做的";
    case SignatureCheck::kBadSignature:
      return "文件与签名不符";
    case SignatureCheck::kBadTrustedComment:
      return "签名的可信注释被改动过";
    case SignatureCheck::kUnreadableFile:
      return "无法读取下载的文件";
  }
  // An older signed release offered as a newer one would be installed again at every start.
  std::optional<double> signedVersion = SignedVersion(trusted);
  if (!signedVersion || std::fabs(*signedVersion - version) > 0.0000001) {
    return "签名注明的版本与发布记录不符";
  }
  if (!FileMatchesSha256(path, expectedHex)) return "文件的SHA-256与发布记录不符";
  return {};
}

std::string RefusalMessage(std::string_view reason) {
  return "新版本未通过安全验证（" + std::string(reason) +
         "），已拒绝安装。\n本次继续使用当前版本，请稍后再试！";
}

std::string NotInstalledMessage(std::string_view reason) {
  return "更新失败：" + std::string(reason) + "。\n本次继续使用当前版本，请稍后再试！";
}

std::string CleanupScriptText(const std::string& oldProgramPath) {
  // Waits until the old program has ended, deletes it and its signature, then the script.
  std::string script = "#!/bin/sh\nsleep 1\n";
  script += "rm -f -- " + ShellQuote(NativePath(oldProgramPath)) + " " +
            ShellQuote(NativePath(oldProgramPath + std::string(kSignatureSuffix))) + "\n";
  script += "rm -f -- \"$0\"\n";
  return script;
}

UpdateSettings UpdateSettings::FromConfig(const Config& config) {
  UpdateSettings s;
  s.database = DatabaseSettings::FromConfig(config);
  std::string user = config.Get("update", "ftp_user");
  s.servers.push_back({config.Get("update", "ftp1_host"), config.WholeNumber(kFtp1PortSetting),
                       user, config.Get("update", "ftp1_password")});
  s.servers.push_back({config.Get("update", "ftp2_host"), config.WholeNumber(kFtp2PortSetting),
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

  // The current version goes on as if nothing newer was published unless it must end.
  UpdateOutcome outcome = UpdateOutcome::kNoUpdate;
  if (IsNewerVersion(record_.version, settings_.currentVersion)) {
    outcome = Install(db);
    if (ProgramMustEnd(outcome)) return outcome;
  }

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
  return outcome;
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
  // An install the user may not write to (under Program Files) cannot take a new version in
  // place: the program goes on running instead of ending at every start.
  if (settings_.replaceRunningProgram && !FileExists(NewVersionPath(folder, record_.version)) &&
      !CanCreateFileIn(folder)) {
    return KeepRunning(UpdateOutcome::kNotInstalled,
                       NotInstalledMessage("程序所在的文件夹不能写入：" + folder +
                                           "，请下载新版本的安装程序重新安装"));
  }
  const std::string path = NewVersionPath(folder, record_.version);
  const std::string signaturePath = path + std::string(kSignatureSuffix);
  // A file that cannot be deleted does no harm: it is verified again before it is ever run.
  auto removeBoth = [&] {
    if (FileExists(path)) (void)DeleteFileAt(path);
    if (FileExists(signaturePath)) (void)DeleteFileAt(signaturePath);
  };
  bool ready = false;
  std::string refusal;
  if (expected.empty()) {
    refusal = "发布记录缺少文件的SHA-256";
  } else {
    // A file left from an earlier attempt is reused only when it still verifies.
    if (FileExists(path)) {
      ready = ReleaseRefusal(path, ReadSignature(signaturePath), settings_.publicKey,
                             record_.version, expected)
                  .empty();
      if (!ready) removeBoth();
    }
    if (!ready) ready = Fetch(path, expected, refusal);
  }
  if (!ready) {
    removeBoth();
    if (refusal.empty()) {
      db.Close();
      listener_.ShowMessage(std::string(kMessageTitle), std::string(kUpdateFailed));
      return UpdateOutcome::kFailed;
    }
    return KeepRunning(UpdateOutcome::kRefused, RefusalMessage(refusal));
  }
  if (settings_.replaceRunningProgram) return ReplaceAndStart(db, path, folder);

  // A release that verified but does not start has failed like one that never arrived: this
  // program ends as it would then, and the file, kept, is verified again at the next start.
  if (!MakeExecutable(path) || !StartDetachedProcess(path, {}, folder)) {
    db.Close();
    listener_.ShowMessage(std::string(kMessageTitle), std::string(kUpdateFailed));
    return UpdateOutcome::kFailed;
  }

  // The old program is deleted once it has ended; never the file just started. Without the
  // script it only stays on the disk: the new version runs either way.
  bool script = !settings_.programPath.empty() && settings_.programPath != path &&
                WriteFileBytes(settings_.scriptPath, CleanupScriptText(settings_.programPath));
  db.Close();
  if (script) (void)StartDetachedProcess("/bin/sh", {NativePath(settings_.scriptPath)}, folder);
  return UpdateOutcome::kInstalled;
}

UpdateOutcome UpdateChecker::KeepRunning(UpdateOutcome outcome, const std::string& message) {
  listener_.ShowMessage(std::string(kMessageTitle), message);
  listener_.HideUpdatePanel();
  return outcome;
}

UpdateOutcome UpdateChecker::ReplaceAndStart(ProductDatabase& db, const std::string& path,
                                             const std::string& folder) {
  const std::string& program = settings_.programPath;
  std::string reason;
  if (program.empty() || !MakeExecutable(path)) {
    reason = "下载的新版本无法设为可运行";
  } else {
    ProgramSwap swap = SwapProgramFile(program, path);
    switch (swap.failure) {
      case ProgramSwap::Failure::kSetAside:
        reason = "正在运行的程序无法改名：" + program;
        break;
      case ProgramSwap::Failure::kMoveIn:
        reason = "新版本无法放到程序的位置：" + program;
        if (!swap.setAside.empty()) reason += "，原程序现在是 " + swap.setAside;
        break;
      case ProgramSwap::Failure::kNone:
        if (StartDetachedProcess(program, {}, folder)) break;
        reason = "新版本无法启动";
        // The verified file goes back to its own name and is checked again next time.
        if (!UndoProgramSwap(program, path, swap)) reason += "，原程序现在是 " + swap.setAside;
        break;
    }
  }
  if (!reason.empty())
    return KeepRunning(UpdateOutcome::kNotInstalled, NotInstalledMessage(reason));
  // The new version now has the program's own name: no leftover is ever checked against it.
  if (const std::string signature = path + std::string(kSignatureSuffix); FileExists(signature))
    (void)DeleteFileAt(signature);
  db.Close();
  return UpdateOutcome::kInstalled;
}

bool UpdateChecker::Fetch(const std::string& localPath, const std::string& expectedHex,
                          std::string& refusal) {
  const std::string signaturePath = localPath + std::string(kSignatureSuffix);
  for (const FtpServer& server : settings_.servers) {
    if (!server.Usable()) continue;
    FtpClient ftp;
    ftp.setTimeouts(settings_.ftpConnectMs, settings_.ftpResponseMs, settings_.ftpStallMs,
                    settings_.ftpTotalMs);
    bool downloaded = ftp.connect(server.host, server.user, server.password, server.port) &&
                      ftp.downloadFile(settings_.remotePath, localPath);
    if (!downloaded) {
      ftp.close();
      continue;  // this server delivered nothing: the next one may
    }
    std::optional<std::string> signature;
    if (ftp.downloadFile(settings_.remotePath + std::string(kSignatureSuffix), signaturePath)) {
      signature = ReadSignature(signaturePath);
    }
    ftp.close();
    std::string reason =
        ReleaseRefusal(localPath, signature, settings_.publicKey, record_.version, expectedHex);
    if (reason.empty()) return true;
    // A release that does not verify counts as a failed download from this server.
    if (refusal.empty()) refusal = reason;
    // What stays is verified again before it is ever run, and the next server's file
    // replaces it.
    (void)DeleteFileAt(localPath);
    if (FileExists(signaturePath)) (void)DeleteFileAt(signaturePath);
  }
  return false;
}

}  // namespace cenlu

#include "platform/paths.h"

#include "platform/config.h"
#include "platform/files.h"
#include "platform/wide_text.h"
#include "text/encoding.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <cstdlib>
#include <cstring>

namespace cenlu {

#ifdef _WIN32
using platform_internal::TextOfWide;

static std::string EnvText(const char* name) {
  // Widening char by char is right only for ASCII variable names. A variable set to nothing counts
  // as unset.
  std::wstring wideName(name, name + std::strlen(name));
  const wchar_t* v = _wgetenv(wideName.c_str());
  return v && *v ? TextOfWide(v, std::wcslen(v)) : std::string();
}

static std::string HomeDir() {
  std::string home = EnvText("USERPROFILE");
  return home.empty() ? std::string("c:") : home;
}

bool DriveUsable(char letter) {
  // GetDriveTypeW wants a root path with its trailing backslash, such as d:\.
  wchar_t root[] = {wchar_t(letter), L':', L'\\', L'\0'};
  switch (GetDriveTypeW(root)) {
    case DRIVE_FIXED:
    case DRIVE_REMOVABLE:
    case DRIVE_REMOTE:
    case DRIVE_RAMDISK:
      return true;
    default:  // missing, or a disc drive
      return false;
  }
}

// Where the working folder and the settings file live by default: d:\ as the sellers know it;
// a machine without a usable d: drive keeps them in the user's profile folder.
static std::string DataRoot() {
  // Decided once per process, so a drive that appears or goes later does not move the default root
  // in the middle of a run.
  static const std::string root = DriveUsable('d') ? std::string("d:") : HomeDir();
  return root;
}
#else
static std::string EnvText(const char* name) {
  const char* v = std::getenv(name);
  return v && *v ? Utf8ToGbk(v) : std::string();
}

static std::string HomeDir() {
  std::string home = EnvText("HOME");
  return home.empty() ? std::string("/tmp") : home;
}

bool DriveUsable(char) { return false; }
#endif

// "/data/work//" becomes "/data/work"; the size check keeps a lone "/" from becoming empty.
static std::string WithoutTrailingSeparator(std::string p) {
  while (p.size() > 1 && (p.back() == kPathSeparator || p.back() == '/')) p.pop_back();
  return p;
}

std::string WorkDir() {
  std::string dir = EnvText("CENLU_WORK_DIR");
  if (dir.empty()) {
    // The config file lives in the working folder by default, so only an explicit
    // CENLU_CONFIG can name another working folder.
    if (!EnvText("CENLU_CONFIG").empty()) dir = Config::Current().Get("paths", "work_dir");
  }
  if (dir.empty()) {
#ifdef _WIN32
    dir = DataRoot() + "\\岑鹭数据包";
#else
    dir = HomeDir() + "/岑鹭数据包";
#endif
  }
  return WithoutTrailingSeparator(dir);
}

std::string SettingsFile() {
  std::string file = EnvText("CENLU_SETTINGS");
  if (!file.empty()) return file;
#ifdef _WIN32
  return DataRoot() + "\\senlu.ini";
#else
  return HomeDir() + "/senlu.ini";
#endif
}

std::string ConfigFile() {
  std::string file = EnvText("CENLU_CONFIG");
  if (!file.empty()) return file;
  return WorkDir() + kPathSeparator + "cenlu.ini";
}

std::string DiagnosticFile() { return WorkDir() + kPathSeparator + "新建文本文档0.txt"; }

std::string FallbackNotice() {
#ifdef _WIN32
  if (DriveUsable('d')) return {};
  bool ownWorkDir = !EnvText("CENLU_WORK_DIR").empty();
  bool ownSettings = !EnvText("CENLU_SETTINGS").empty();
  if (ownWorkDir && ownSettings) return {};
  return "本机没有D盘，工作文件夹和设置文件放在 " + HomeDir() + " 下。";
#else
  return {};
#endif
}

std::string ProgramFolderOrWorkDir(const std::string& executableFolder) {
  // The program never needs to write into its install folder.
  return CanCreateFileIn(executableFolder) ? executableFolder : WorkDir();
}

#ifdef _WIN32
std::string ProgramFolder() {
  // A working folder chosen on purpose takes the program's lists too.
  if (!EnvText("CENLU_WORK_DIR").empty()) return WorkDir();
  std::string exe = ExecutablePath();
  std::size_t cut = exe.empty() ? std::string::npos : FileNameOf(exe).size();
  if (cut == std::string::npos || cut >= exe.size()) return WorkDir();
  return ProgramFolderOrWorkDir(exe.substr(0, exe.size() - cut - 1));
}

std::string ExecutablePath() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, buffer.data(), DWORD(buffer.size()));
    if (n == 0) return "";
    // A result that fills the whole buffer means the path was cut, so only a smaller count is
    // accepted; otherwise the buffer doubles and the call is repeated.
    if (n < buffer.size()) return TextOfWide(buffer.data(), n);
    buffer.resize(buffer.size() * 2);
  }
}
#else
std::string ProgramFolder() { return WorkDir(); }

std::string ExecutablePath() {
  char buffer[4096];
  // readlink writes no terminating zero; the string is built from the returned length.
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return "";
  return Utf8ToGbk(std::string(buffer, std::size_t(n)));
}
#endif

}  // namespace cenlu

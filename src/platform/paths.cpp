#include "platform/paths.h"

#include "platform/config.h"
#include "platform/files.h"
#include "text/encoding.h"

#include <unistd.h>

#include <cstdlib>

namespace cenlu {

static std::string EnvText(const char* name) {
  const char* v = std::getenv(name);
  return v && *v ? Utf8ToGbk(v) : std::string();
}

static std::string HomeDir() {
  std::string home = EnvText("HOME");
  return home.empty() ? std::string("/tmp") : home;
}

static std::string WithoutTrailingSeparator(std::string p) {
  while (p.size() > 1 && p.back() == kPathSeparator) p.pop_back();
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
    dir = "d:\\岑鹭数据包";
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
  return "d:\\senlu.ini";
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

std::string ProgramFolder() { return WorkDir(); }

std::string ExecutablePath() {
  char buffer[4096];
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return "";
  return Utf8ToGbk(std::string(buffer, std::size_t(n)));
}

}  // namespace cenlu

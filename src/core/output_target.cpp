#include "core/output_target.h"

#include "core/package_format.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "text/encoding.h"

namespace cenlu {

std::string FolderMissingMessage() { return "亲选择的保存文件夹不存在哦，么么哒"; }

std::string NameTakenMessage(const std::string& name) { return name + "已存在，请换一个"; }

bool FolderTest(const std::string& path) {
  std::string p = path;
  if (!p.empty() && (p.back() == kPathSeparator || p.back() == '\\')) p.pop_back();
  if (p.empty()) return false;
  return FileExists(p) || FolderExists(p);
}

TargetCheck CheckOutputTarget(const std::string& folder, const std::string& name) {
  if (!FolderTest(folder)) return TargetCheck::kFolderMissing;
  std::string target = folder + kPathSeparator + name;
  if (FolderTest(target) || FileExists(target + ".csv")) return TargetCheck::kNameTaken;
  return TargetCheck::kOk;
}

OutputPaths PrepareOutputPackage(const std::string& outputFolder, const std::string& name) {
  std::string folder = outputFolder;
  // Windows takes "/" as a separator too ("D:/out/").
  if (!folder.empty() &&
      (folder.back() == kPathSeparator || folder.back() == '\\' || folder.back() == '/'))
    folder.pop_back();
  OutputPaths paths;
  paths.csvPath = folder + kPathSeparator + name + ".csv";
  paths.packageFolder = WithTrailingBackslash(folder + kPathSeparator + name);
  paths.workFolder = WithTrailingBackslash(paths.packageFolder + "images");
  CreateFolderPath(paths.packageFolder);
  CreateFolderPath(paths.workFolder);
  if (!FileExists(paths.packageFolder + "cenlu.tbi"))
    WriteFileBytes(paths.packageFolder + "cenlu.tbi", MarkerPicture());
  return paths;
}

std::string DefaultPackageName(const std::tm& t) {
  std::string name =
      std::to_string(t.tm_year + 1900) + std::to_string(t.tm_mon + 1) + std::to_string(t.tm_mday);
  if (t.tm_sec != 0)
    name += std::to_string(t.tm_hour) + std::to_string(t.tm_min) + std::to_string(t.tm_sec);
  else if (t.tm_min != 0)
    name += std::to_string(t.tm_hour) + std::to_string(t.tm_min);
  else if (t.tm_hour != 0)
    name += std::to_string(t.tm_hour);
  return name;
}

std::string DefaultPackageName() { return DefaultPackageName(LocalTime(std::time(nullptr))); }

}  // namespace cenlu

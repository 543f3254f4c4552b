/*
 * Tests, claims and prepares the place a package is written to. CheckOutputTarget only looks, so
 * its answer can go stale; ClaimPackageName settles the name by creating the folder.
 * PrepareOutputPackage then expects the claimed name and fills that folder with the images folder
 * and the marker picture.
 */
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
  // An empty path, or one that was a lone separator, counts as missing.
  if (p.empty()) return false;
  return FileExists(p) || FolderExists(p);
}

TargetCheck CheckOutputTarget(const std::string& folder, const std::string& name) {
  if (!FolderTest(folder)) return TargetCheck::kFolderMissing;
  std::string target = folder + kPathSeparator + name;
  if (FolderTest(target) || FileExists(target + ".csv")) return TargetCheck::kNameTaken;
  return TargetCheck::kOk;
}

namespace {
std::string WithoutTrailingSeparator(std::string folder) {
  // Windows takes "/" as a separator too ("D:/out/").
  if (!folder.empty() &&
      (folder.back() == kPathSeparator || folder.back() == '\\' || folder.back() == '/'))
    folder.pop_back();
  return folder;
}
}  // namespace

std::string ClaimPackageName(const std::string& outputFolder, const std::string& name,
                             bool generated, bool* taken) {
  const std::string folder = WithoutTrailingSeparator(outputFolder);
  const int tries = generated ? 1000 : 1;
  // Starts as true and is cleared only when the folder cannot be made, so it has meaning only when
  // the returned name is empty.
  if (taken) *taken = true;
  for (int k = 1; k <= tries; ++k) {
    const std::string candidate = k == 1 ? name : name + "_" + std::to_string(k);
    const std::string base = folder + kPathSeparator + candidate;
    // A leftover F/N.csv without its folder also blocks the name; a generated name moves on to
    // "_2", up to "_1000".
    if (FileExists(base + ".csv")) continue;
    // Creating the folder is the claim itself: of two runs trying the same name, the one that
    // fails here finds the folder present below and goes on.
    if (CreateNewFolder(base)) return candidate;
    if (!FolderTest(base)) {  // not taken, but it cannot be made: no suffix helps
      if (taken) *taken = false;
      return {};
    }
  }
  return {};
}

OutputPaths PrepareOutputPackage(const std::string& outputFolder, const std::string& name,
                                 bool* ok) {
  const std::string folder = WithoutTrailingSeparator(outputFolder);
  OutputPaths paths;
  paths.csvPath = folder + kPathSeparator + name + ".csv";
  paths.packageFolder = WithTrailingBackslash(folder + kPathSeparator + name);
  paths.workFolder = WithTrailingBackslash(paths.packageFolder + "images");
  // Whether the folders could be made is what the test below finds.
  CreateFolderPath(paths.packageFolder);
  CreateFolderPath(paths.workFolder);
  bool written = FolderExists(paths.workFolder);
  // The write stands before `&& written` so that it is tried even when the images folder is
  // absent; either failure makes the result false.
  if (!FileExists(paths.packageFolder + "cenlu.tbi"))
    written = WriteFileBytes(paths.packageFolder + "cenlu.tbi", MarkerPicture()) && written;
  if (ok) *ok = written;
  return paths;
}

std::string DefaultPackageName(const std::tm& t) {
  std::string name =
      std::to_string(t.tm_year + 1900) + std::to_string(t.tm_mon + 1) + std::to_string(t.tm_mday);
  // Trailing zero parts are dropped, inner ones stay: 10:00:05 adds "1005", 10:00:00 adds "10".
  // Without padding 1:11:00 and 11:01:00 both add "111", which the claim's suffix keeps apart.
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

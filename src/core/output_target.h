#pragma once
// The checks of the output folder and package name that every job front end makes before a
// job starts, and the generated default package name.

#include <ctime>
#include <string>

namespace cenlu {

// "亲选择的保存文件夹不存在哦，么么哒"
std::string FolderMissingMessage();
// NAME + "已存在，请换一个"
std::string NameTakenMessage(const std::string& name);

// True when a file or folder exists at the path (one trailing separator ignored).
[[nodiscard]] bool FolderTest(const std::string& path);

enum class TargetCheck { kOk, kFolderMissing, kNameTaken };
// Folder must exist; F/N must not (nor F/N.csv, whose rows would otherwise be cut).
TargetCheck CheckOutputTarget(const std::string& folder, const std::string& name);

// F/N.csv, F/N/ and F/N/images/ of a job's output (one trailing separator of F ignored).
struct OutputPaths {
  std::string csvPath;
  std::string packageFolder;  // ends with a separator
  std::string workFolder;     // ends with a separator
};
// Claims the name N in F for this run by creating the package folder F/N/ itself, so two
// runs never share one and never write over an earlier package: a name whose folder or
// F/N.csv exists is taken. A generated name that is taken gets "_2", "_3", ... (two runs in
// the same second); a typed one is refused. Returns the name claimed, "" when refused;
// `taken` tells a name taken from a folder that cannot be written.
[[nodiscard]] std::string ClaimPackageName(const std::string& outputFolder, const std::string& name,
                                           bool generated, bool* taken = nullptr);
// The paths of a claimed name; creates F/N/images/ and writes the marker picture unless the
// package folder has one. `ok` is false when one of them could not be written.
[[nodiscard]] OutputPaths PrepareOutputPackage(const std::string& outputFolder,
                                               const std::string& name, bool* ok = nullptr);

// Year 年 month 月 day 日 and the time part, digits only: 2015-07-28 10:23:53 gives
// 2015728102353, 10:23:00 gives 20157281023, midnight gives 2015728.
std::string DefaultPackageName(const std::tm& local);
std::string DefaultPackageName();  // now, local time

}  // namespace cenlu

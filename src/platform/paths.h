#pragma once
#include <string>

namespace cenlu {

// The working folder: env CENLU_WORK_DIR, else the config ([paths] work_dir), else
// $HOME/岑鹭数据包 (d:\岑鹭数据包 on Windows, or the user's profile folder when the machine
// has no usable d: drive). Byte text, no trailing separator.
std::string WorkDir();
// The settings file of the settings window: env CENLU_SETTINGS, else $HOME/senlu.ini
// (d:\senlu.ini on Windows, with the same fallback as the working folder).
std::string SettingsFile();
// The configuration file: env CENLU_CONFIG, else WorkDir()/cenlu.ini.
std::string ConfigFile();
// Where a row with too many fields is written for support.
std::string DiagnosticFile();
// One line telling that the working folder and settings file moved to the user's profile
// folder because there is no d: drive; empty when nothing moved (always, outside Windows).
std::string FallbackNotice();
// True when the drive letter names a disk that can hold files (Windows; false elsewhere).
[[nodiscard]] bool DriveUsable(char letter);
// Folder of the link list and failure list: WorkDir() here; on Windows the executable's
// folder unless CENLU_WORK_DIR names the working folder, or the working folder when the
// executable's folder takes no new file (an install under Program Files).
std::string ProgramFolder();
// That choice for a given executable folder: the folder when a new file can be created in
// it, else WorkDir().
std::string ProgramFolderOrWorkDir(const std::string& executableFolder);
// The running executable's path.
std::string ExecutablePath();

}  // namespace cenlu

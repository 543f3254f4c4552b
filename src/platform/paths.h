#pragma once
#include <string>

namespace cenlu {

// The working folder: env CENLU_WORK_DIR, else the config ([paths] work_dir), else
// $HOME/岑鹭数据包 (d:\岑鹭数据包 on Windows). Byte text, no trailing separator.
std::string WorkDir();
// The settings file of the settings window: env CENLU_SETTINGS, else $HOME/senlu.ini.
std::string SettingsFile();
// The configuration file: env CENLU_CONFIG, else WorkDir()/cenlu.ini.
std::string ConfigFile();
// Where a row with too many fields is written for support.
std::string DiagnosticFile();
// Folder of the link list and failure list: WorkDir() here.
std::string ProgramFolder();
// The running executable's path.
std::string ExecutablePath();

}  // namespace cenlu

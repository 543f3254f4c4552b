#pragma once
// The settings window's remembered output folder: one key of an INI file that may already
// exist in another encoding (an ANSI file written on Windows, UTF-8 or UTF-16 with a mark).
// The file is written back in the encoding it was found in, so it stays readable for
// whatever else reads it.

#include <string>

namespace cenlu {

// The remembered output folder from the settings file (byte text), "" when missing.
std::string ReadSavedFolder(const std::string& settingsFile);
// Writes the folder into the settings file; false when the file cannot be written.
bool WriteSavedFolder(const std::string& settingsFile, const std::string& folder);

}  // namespace cenlu

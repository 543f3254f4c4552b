#pragma once
// The settings window's remembered output folder: one key of an INI file that may already
// exist in another encoding (an ANSI file written on Windows, UTF-8 or UTF-16 with a mark).
// The file is written back in the encoding it was found in, so it stays readable for
// whatever else reads it.

#include <string>

namespace cenlu {

enum class IniEncoding { kGb18030, kUtf8, kUtf8Bom, kUtf16LeBom };

// Decodes the file's bytes to byte text and tells which encoding they were in. Files
// without a byte-order mark are UTF-8 when they are valid UTF-8 with some non-ASCII byte,
// else GB18030.
std::string DecodeIniBytes(const std::string& bytes, IniEncoding* encoding);
std::string EncodeIniText(const std::string& text, IniEncoding encoding);

// The value of `key` in `[section]` of INI text (byte text), spaces trimmed; "" if absent.
std::string IniValue(const std::string& text, const std::string& section, const std::string& key);
// The text with `key` in `[section]` set to `value`; the section or key is added when
// missing. Other lines and the line ending in use are kept.
std::string WithIniValue(const std::string& text, const std::string& section,
                         const std::string& key, const std::string& value);

// The remembered output folder from the settings file (byte text), "" when missing.
std::string ReadSavedFolder(const std::string& settingsFile);
// Writes the folder into the settings file; false when the file cannot be written.
bool WriteSavedFolder(const std::string& settingsFile, const std::string& folder);

}  // namespace cenlu

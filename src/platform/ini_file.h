#pragma once
// INI text: "[section]" lines, "key=value" lines, ';' or '#' comment lines. The one reader
// behind cenlu.ini and the settings window's settings file.

#include <functional>
#include <string>
#include <string_view>

namespace cenlu {

// One line of INI text, classified. Names and values are trimmed views into the line.
struct IniLine {
  enum class Kind { kBlank, kComment, kSection, kKey, kOther };
  Kind kind = Kind::kBlank;
  std::string_view name;   // section or key name
  std::string_view value;  // kKey only
};
IniLine ParseIniLine(std::string_view line);

// Every "key=value" line in order, with the section it stands in ("" before the first).
void ForEachIniEntry(std::string_view text,
                     const std::function<void(std::string_view section, std::string_view key,
                                              std::string_view value)>& visit);

// The lookup rule of both INI files the program reads (cenlu.ini and the settings file):
// section and key names compare without the case of ASCII letters, every other character
// exactly; the first of two equal keys wins, for reading and for rewriting. Settings files
// written by Windows' own INI functions are read the way those functions read them.
//
// The text a name is in: byte text (GB18030, where a trail byte may look like a letter) or
// UTF-8 (cenlu.ini).
enum class IniText { kByteText, kUtf8 };
// The name in the form names are compared in: ASCII letters that stand as characters of
// their own in small letters.
std::string IniNameKey(std::string_view name, IniText text = IniText::kByteText);
// Equal names by that rule (byte text).
bool SameIniName(std::string_view a, std::string_view b);

// The value of the first `key` in `[section]` of INI text, trimmed; "" if absent.
std::string IniValue(std::string_view text, std::string_view section, std::string_view key);
// The text with `key` in `[section]` set to `value`; the section or key is added when
// missing. Other lines and the line ending in use are kept.
std::string WithIniValue(std::string_view text, std::string_view section, std::string_view key,
                         std::string_view value);

// The encodings an INI file may arrive in: an ANSI file written on Windows (GB18030), UTF-8
// with or without a mark, UTF-16LE with a mark.
enum class IniEncoding { kGb18030, kUtf8, kUtf8Bom, kUtf16LeBom };

// Decodes a file's bytes to byte text and tells which encoding they were in. Files without a
// byte-order mark are UTF-8 when they are valid UTF-8 with some non-ASCII byte, else GB18030.
std::string DecodeIniBytes(std::string_view bytes, IniEncoding* encoding);
// Byte text back into the encoding the file was found in.
std::string EncodeIniText(std::string_view text, IniEncoding encoding);

}  // namespace cenlu

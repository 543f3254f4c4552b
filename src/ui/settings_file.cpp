#include "ui/settings_file.h"

#include "platform/files.h"
#include "text/encoding.h"

#include <vector>

namespace cenlu {

namespace {

// The section and key names, as byte text (this file is compiled with UTF-8 literals).
const std::string& SectionName() {
  static const std::string name = Utf8ToGbk("成人数据包处理");
  return name;
}
const std::string& KeyName() {
  static const std::string name = Utf8ToGbk("保存文件夹");
  return name;
}

std::string Trimmed(std::string_view text) {
  const char* blanks = " \t\r\n";
  std::size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  std::size_t last = text.find_last_not_of(blanks);
  return std::string(text.substr(first, last - first + 1));
}

bool HasHighByte(const std::string& bytes) {
  for (unsigned char c : bytes)
    if (c >= 0x80) return true;
  return false;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// "[name]" with blanks around allowed; compared without ASCII case, as INI readers do.
bool IsSectionLine(const std::string& line, std::string* name) {
  std::string t = Trimmed(line);
  if (t.size() < 2 || t.front() != '[' || t.back() != ']') return false;
  if (name) *name = Trimmed(std::string_view(t).substr(1, t.size() - 2));
  return true;
}

bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    unsigned char x = a[i], y = b[i];
    if (x < 0x80 && y < 0x80) {
      if (std::tolower(x) != std::tolower(y)) return false;
    } else if (x != y) {
      return false;
    }
  }
  return true;
}

// Position of `key=` in the line, or false when the line sets another key.
bool IsKeyLine(const std::string& line, const std::string& key, std::string* value) {
  std::size_t eq = line.find('=');
  if (eq == std::string::npos) return false;
  if (!SameName(Trimmed(std::string_view(line).substr(0, eq)), key)) return false;
  if (value) *value = Trimmed(std::string_view(line).substr(eq + 1));
  return true;
}

}  // namespace

std::string DecodeIniBytes(const std::string& bytes, IniEncoding* encoding) {
  IniEncoding found = IniEncoding::kGb18030;
  std::string text;
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
      static_cast<unsigned char>(bytes[1]) == 0xFE) {
    found = IniEncoding::kUtf16LeBom;
    text = Utf16ToGbk(std::string_view(bytes).substr(2));
  } else if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    found = IniEncoding::kUtf8Bom;
    text = Utf8ToGbk(std::string_view(bytes).substr(3));
  } else if (HasHighByte(bytes) && IsValidUtf8(bytes)) {
    found = IniEncoding::kUtf8;
    text = Utf8ToGbk(bytes);
  } else {
    text = bytes;
  }
  if (encoding) *encoding = found;
  return text;
}

std::string EncodeIniText(const std::string& text, IniEncoding encoding) {
  switch (encoding) {
    case IniEncoding::kUtf16LeBom:
      return "\xFF\xFE" + GbkToUtf16(text, false);
    case IniEncoding::kUtf8Bom:
      return "\xEF\xBB\xBF" + GbkToUtf8(text);
    case IniEncoding::kUtf8:
      return GbkToUtf8(text);
    case IniEncoding::kGb18030:
      break;
  }
  return text;
}

std::string IniValue(const std::string& text, const std::string& section, const std::string& key) {
  bool inSection = false;
  for (const std::string& line : SplitLines(text)) {
    std::string name, value;
    if (IsSectionLine(line, &name)) {
      inSection = SameName(name, section);
    } else if (inSection && IsKeyLine(line, key, &value)) {
      return value;
    }
  }
  return {};
}

std::string WithIniValue(const std::string& text, const std::string& section,
                         const std::string& key, const std::string& value) {
  const std::string eol = text.find("\r\n") != std::string::npos ? "\r\n" : "\n";
  std::vector<std::string> lines = SplitLines(text);
  const std::string setting = key + "=" + value;
  bool inSection = false, done = false;
  long sectionEnd = -1;  // index after the last line of the matching section
  for (std::size_t i = 0; i < lines.size() && !done; ++i) {
    std::string name;
    if (IsSectionLine(lines[i], &name)) {
      if (inSection) break;
      inSection = SameName(name, section);
      if (inSection) sectionEnd = static_cast<long>(i) + 1;
      continue;
    }
    if (!inSection) continue;
    if (IsKeyLine(lines[i], key, nullptr)) {
      lines[i] = setting;
      done = true;
    } else if (!Trimmed(lines[i]).empty()) {
      sectionEnd = static_cast<long>(i) + 1;
    }
  }
  if (!done) {
    if (sectionEnd >= 0) {
      lines.insert(lines.begin() + sectionEnd, setting);
    } else {
      if (!lines.empty() && !Trimmed(lines.back()).empty()) lines.push_back("");
      lines.push_back("[" + section + "]");
      lines.push_back(setting);
    }
  }
  std::string out;
  for (const std::string& line : lines) out += line + eol;
  return out;
}

std::string ReadSavedFolder(const std::string& settingsFile) {
  std::string bytes;
  if (!ReadFileBytes(settingsFile, bytes)) return {};
  return IniValue(DecodeIniBytes(bytes, nullptr), SectionName(), KeyName());
}

bool WriteSavedFolder(const std::string& settingsFile, const std::string& folder) {
  std::string bytes;
  IniEncoding encoding = IniEncoding::kGb18030;
  std::string text;
  if (ReadFileBytes(settingsFile, bytes)) text = DecodeIniBytes(bytes, &encoding);
  text = WithIniValue(text, SectionName(), KeyName(), folder);
  return WriteFileBytes(settingsFile, EncodeIniText(text, encoding));
}

}  // namespace cenlu

/*
 * Reads and edits INI text held in memory, with ParseIniLine as the one place that decides what a
 * line means. Lookups go through ForEachIniEntry, which carries the current section from line to
 * line, while WithIniValue walks the lines itself because it must know where to put a new one.
 * Names are compared through IniNameKey, which ignores ASCII case only. Bytes are expected to pass
 * through DecodeIniBytes first and EncodeIniText last, with the encoding reported by the first
 * handed to the second so the result keeps its form.
 */
#include "platform/ini_file.h"

#include "text/encoding.h"
#include "text/text_patterns.h"

#include <algorithm>
#include <vector>

namespace cenlu {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeBom = "\xFF\xFE";

bool HasHighByte(std::string_view bytes) {
  for (unsigned char c : bytes)
    if (c >= 0x80) return true;
  return false;
}

// Lines without their "\n" or "\r\n"; a last line without a break counts, an empty text has
// none.
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    // With no break left, `end` is the text's size, so this steps past it and ends the loop.
    start = end + 1;
  }
  return lines;
}

bool IsKeyLine(std::string_view line, std::string_view key) {
  IniLine parsed = ParseIniLine(line);
  return parsed.kind == IniLine::Kind::kKey && SameIniName(parsed.name, key);
}

}  // namespace

IniLine ParseIniLine(std::string_view line) {
  IniLine result;
  std::string_view t = Trim(line);
  if (t.empty()) return result;
  if (t.front() == ';' || t.front() == '#') {
    result.kind = IniLine::Kind::kComment;
  } else if (t.size() >= 2 && t.front() == '[' && t.back() == ']') {
    // Tested before "=", so "[a=b]" is a section named "a=b", while "[a]=1" does not end in "]"
    // and is a key.
    result.kind = IniLine::Kind::kSection;
    result.name = Trim(t.substr(1, t.size() - 2));
  } else if (std::size_t eq = t.find('='); eq != std::string_view::npos) {
    // Splits at the first "=", so "a = b=c" gives the name "a" and the value "b=c".
    result.kind = IniLine::Kind::kKey;
    result.name = Trim(t.substr(0, eq));
    result.value = Trim(t.substr(eq + 1));
  } else {
    result.kind = IniLine::Kind::kOther;
  }
  return result;
}

void ForEachIniEntry(std::string_view text,
                     const std::function<void(std::string_view section, std::string_view key,
                                              std::string_view value)>& visit) {
  // Stays empty until the first header, so keys above it are visited with an empty section name.
  std::string_view section;
  for (std::string_view line : SplitLines(text)) {
    IniLine parsed = ParseIniLine(line);
    if (parsed.kind == IniLine::Kind::kSection) {
      section = parsed.name;
    } else if (parsed.kind == IniLine::Kind::kKey) {
      visit(section, parsed.name, parsed.value);
    }
  }
}

std::string IniNameKey(std::string_view name, IniText text) {
  std::string key(name);
  for (std::size_t i = 0; i < key.size();) {
    // In UTF-8 every byte below 0x80 is a character of its own.
    const std::size_t length =
        text == IniText::kUtf8 ? 1 : std::max<std::size_t>(1, CharLength(key, i));
    // Only single-byte characters are lowered: the second byte of a GB18030 character can lie in
    // A-Z, and changing it would make another character.
    if (length == 1 && key[i] >= 'A' && key[i] <= 'Z')
      key[i] = static_cast<char>(key[i] - 'A' + 'a');
    i += length;
  }
  return key;
}

bool SameIniName(std::string_view a, std::string_view b) {
  // Lowering never changes the length, so names of different sizes cannot match.
  return a.size() == b.size() && IniNameKey(a) == IniNameKey(b);
}

std::string IniValue(std::string_view text, std::string_view section, std::string_view key) {
  bool found = false;
  std::string value;
  ForEachIniEntry(text, [&](std::string_view s, std::string_view k, std::string_view v) {
    // The first match wins; later duplicates are ignored.
    if (!found && SameIniName(s, section) && SameIniName(k, key)) {
      found = true;
      value = v;
    }
  });
  return value;
}

std::string WithIniValue(std::string_view text, std::string_view section, std::string_view key,
                         std::string_view value) {
  // One "\r\n" anywhere makes every line of the result end that way.
  const std::string_view eol = text.find("\r\n") != std::string_view::npos ? "\r\n" : "\n";
  std::vector<std::string_view> lines = SplitLines(text);
  const std::string setting = std::string(key) + "=" + std::string(value);
  const std::string header = "[" + std::string(section) + "]";
  bool inSection = false, done = false;
  long sectionEnd = -1;  // index after the last line of the matching section
  for (std::size_t i = 0; i < lines.size() && !done; ++i) {
    IniLine parsed = ParseIniLine(lines[i]);
    if (parsed.kind == IniLine::Kind::kSection) {
      // Only the first section of that name is edited. A key added there still wins, since
      // IniValue takes the first match.
      if (inSection) break;
      inSection = SameIniName(parsed.name, section);
      if (inSection) sectionEnd = static_cast<long>(i) + 1;
      continue;
    }
    if (!inSection) continue;
    if (IsKeyLine(lines[i], key)) {
      // Stores a view, so `setting` must live until the lines are joined below.
      lines[i] = setting;
      done = true;
    } else if (parsed.kind != IniLine::Kind::kBlank) {
      // Blank lines don't move the insertion point: adding y=2 to "[a]", "x=1", "", "[b]" leaves
      // it at 2, right after "x=1" and before the blank line.
      sectionEnd = static_cast<long>(i) + 1;
    }
  }
  if (!done) {
    if (sectionEnd >= 0) {
      lines.insert(lines.begin() + sectionEnd, setting);
    } else {
      // Separates the new section from the text above with one blank line, unless there already is
      // one.
      if (!lines.empty() && !Trim(lines.back()).empty()) lines.emplace_back();
      lines.push_back(header);
      lines.push_back(setting);
    }
  }
  std::string out;
  for (std::string_view line : lines) {
    out += line;
    out += eol;
  }
  return out;
}

std::string DecodeIniBytes(std::string_view bytes, IniEncoding* encoding) {
  IniEncoding found = IniEncoding::kGb18030;
  std::string text;
  if (bytes.starts_with(kUtf16LeBom)) {
    found = IniEncoding::kUtf16LeBom;
    text = Utf16ToGbk(bytes.substr(kUtf16LeBom.size()));
  } else if (bytes.starts_with(kUtf8Bom)) {
    found = IniEncoding::kUtf8Bom;
    // The mark is cut off here and put back by EncodeIniText.
    text = Utf8ToGbk(bytes.substr(kUtf8Bom.size()));
  } else if (HasHighByte(bytes) && IsValidUtf8(bytes)) {
    // Pure ASCII fails the high-byte test and is reported as kGb18030, its bytes unchanged.
    found = IniEncoding::kUtf8;
    text = Utf8ToGbk(bytes);
  } else {
    text = bytes;
  }
  if (encoding) *encoding = found;
  return text;
}

std::string EncodeIniText(std::string_view text, IniEncoding encoding) {
  switch (encoding) {
    case IniEncoding::kUtf16LeBom:
      return std::string(kUtf16LeBom) + GbkToUtf16(text, Utf16End::kNoTerminator);
    case IniEncoding::kUtf8Bom:
      return std::string(kUtf8Bom) + GbkToUtf8(text);
    case IniEncoding::kUtf8:
      return GbkToUtf8(text);
    case IniEncoding::kGb18030:
      break;
  }
  return std::string(text);
}

}  // namespace cenlu

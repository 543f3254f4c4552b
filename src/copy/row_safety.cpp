/*
 * Cleans the values of a row so that page text cannot disturb its separators or quoting.
 * MakeRowSafe sends each value through WithoutControls first and then through one of three quote
 * treatments, picked by the column's rule. Text is walked in whole characters with CharLength, so
 * a byte inside a longer character is not taken for a quote or a control.
 */
#include "copy/row_safety.h"

#include "core/package_format.h"
#include "text/encoding.h"

namespace cenlu {

namespace {

// U+0080 to U+009F are the first 32 four-byte characters of GB18030: 81 30 81 30 onwards.
bool IsC1Control(std::string_view ch) {
  if (ch.size() != 4 || static_cast<unsigned char>(ch[0]) != 0x81 || ch[1] != 0x30) return false;
  const int third = static_cast<unsigned char>(ch[2]) - 0x81;
  const int fourth = static_cast<unsigned char>(ch[3]) - 0x30;
  // The last two bytes count as tens and ones: 84 31 gives 3 * 10 + 1 = 31, which is U+009F and
  // still a control, while 84 32 gives 32 and is kept.
  return third >= 0 && third <= 9 && fourth >= 0 && fourth <= 9 && third * 10 + fourth < 32;
}

std::string DoubledQuotes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t len = CharLength(text, pos);
    out.append(text.substr(pos, len));
    if (len == 1 && text[pos] == '"') out += '"';
    pos += len;
  }
  return out;
}

// A run of quotes of odd length gets one more quote, so the run reads back as whole quotes.
std::string EvenQuotes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    if (text[pos] != '"') {
      const std::size_t len = CharLength(text, pos);
      out.append(text.substr(pos, len));
      pos += len;
      continue;
    }
    // A run of 3 becomes 4 and a run of 2 stays 2, so quotes that are already doubled are not
    // doubled again.
    std::size_t run = 0;
    while (pos < text.size() && text[pos] == '"') ++run, ++pos;
    out.append(run % 2 ? run + 1 : run, '"');
  }
  return out;
}

std::string WithoutQuotes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t len = CharLength(text, pos);
    if (!(len == 1 && text[pos] == '"')) out.append(text.substr(pos, len));
    pos += len;
  }
  return out;
}

}  // namespace

std::string WithoutControls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t len = CharLength(text, pos);
    const std::string_view ch = text.substr(pos, len);
    // Moved on before the checks, because the CR case looks at the byte after this character.
    pos += len;
    if (len == 1) {
      const unsigned char c = static_cast<unsigned char>(ch[0]);
      if (c == '\r' && pos < text.size() && text[pos] == '\n') continue;  // its LF gives the blank
      if (c == '\t' || c == '\r' || c == '\n') {
        out += ' ';
        continue;
      }
      if (c < 0x20 || c == 0x7F) continue;
    } else if (IsC1Control(ch)) {
      continue;
    }
    out.append(ch);
  }
  return out;
}

// Run this once per row: a second pass would turn the two quotes made from one in a quoted column
// into four.
void MakeRowSafe(RowValues& values) {
  const int description = ColumnIndex("description");
  for (int i = 0; i < kColumnCount; ++i) {
    std::string text = WithoutControls(values[i]);
    switch (kColumns[i].rule) {
      case ColumnRule::kQuoted:
      case ColumnRule::kQuotedElse:
        text = i == description ? EvenQuotes(text) : DoubledQuotes(text);
        break;
      case ColumnRule::kDefault:
      case ColumnRule::kAsIs:
        // BuildRow writes these columns without quotes around them. A value of nothing but quotes
        // ends up empty here, so a kDefault column then gets its fallback.
        text = WithoutQuotes(text);
        break;
    }
    values[i] = std::move(text);
  }
}

}  // namespace cenlu

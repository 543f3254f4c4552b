/*
 * Makes the text of a run's package comparable with a stored one, and builds packages for tests
 * from named columns. NormaliseRunText decodes the bytes and puts placeholders where the output
 * folder and time stamp stood; FirstDifference then compares such texts line by line and field by
 * field. Both work on byte text, and only the message about a difference is turned into UTF-8.
 */
#include "support/golden.h"

#include "core/field_rules.h"
#include "core/package_format.h"
#include "text/encoding.h"
#include "text/regex_matcher.h"
#include "text/text_patterns.h"

#include <gtest/gtest.h>

#include <vector>

namespace cenlu::test {

std::string NormaliseRunText(const std::string& packageBytes, const std::string& outFolder) {
  // Bytes without the FF FE mark are taken to be byte text already and are not decoded.
  std::string text = packageBytes.size() >= 2 && packageBytes.compare(0, 2, "\xFF\xFE") == 0
                         ? Utf16ToGbk(packageBytes.substr(2))
                         : packageBytes;
  text = ReplaceAll(text, outFolder, "{OUT}", true);
  // FILE:/// references carry a Windows folder with forward slashes.
  text = ReplaceAll(text, ReplaceAll(outFolder, "\\", "/", true), "{OUT}", true);
  // Time stamps are the 13-digit millisecond texts in picture file names.
  RegexMatcher m;
  // The first stamp found is taken as the run's own. The leading group keeps the tail of a longer
  // number from matching: 1700000000000_ after a letter is found, but not after another digit.
  if (m.Execute("(^|[^0-9])(1[0-9]{12})_", text) && m.Count() > 0)
    text = ReplaceAll(text, m.SubMatchText(1, 2) + "_", "{T}_", true);
  return text;
}

// Empty parts are kept so that later columns hold their place: a, two tabs and b give three parts,
// and an empty text gives one empty part.
static std::vector<std::string> Split(const std::string& s, const std::string& sep) {
  std::vector<std::string> parts;
  std::size_t pos = 0;
  while (true) {
    std::size_t p = s.find(sep, pos);
    parts.push_back(s.substr(pos, p == std::string::npos ? p : p - pos));
    if (p == std::string::npos) break;
    pos = p + sep.size();
  }
  return parts;
}

std::string FirstDifference(const std::string& expectedText, const std::string& actualText) {
  if (expectedText == actualText) return "";
  auto expectedLines = Split(expectedText, "\n"), actualLines = Split(actualText, "\n");
  // Runs to the end of the longer text, so a missing or extra line is reported against the marker
  // text.
  for (std::size_t i = 0; i < std::max(expectedLines.size(), actualLines.size()); ++i) {
    std::string e = i < expectedLines.size() ? expectedLines[i] : "<missing line>";
    std::string a = i < actualLines.size() ? actualLines[i] : "<missing line>";
    if (e == a) continue;
    auto ef = Split(e, "\t"), af = Split(a, "\t");
    for (std::size_t c = 0; c < std::max(ef.size(), af.size()); ++c) {
      std::string ev = c < ef.size() ? ef[c] : "<missing field>";
      std::string av = c < af.size() ? af[c] : "<missing field>";
      if (ev == av) continue;
      std::string column = c < std::size_t(kColumnCount) ? kColumns[c].english : "?";
      return "line " + std::to_string(i + 1) + ", column " + std::to_string(c + 1) + " (" + column +
             "):\n  expected: " + GbkToUtf8(ev) + "\n  actual:   " + GbkToUtf8(av);
    }
    return "line " + std::to_string(i + 1) + " differs in its line ending";
  }
  return "texts differ";
}

// A failed ASSERT_TRUE marks the test as failed but leaves only this function; the caller's next
// lines still run.
void WritePackageRows(const std::string& path, const std::vector<PackageRow>& rows) {
  PackageWriter writer;
  ASSERT_TRUE(writer.Open(path));
  ASSERT_TRUE(writer.WriteHeader());
  for (const PackageRow& row : rows) {
    RowValues v;
    for (const auto& [column, value] : row) v[ColumnIndex(column)] = value;
    ASSERT_TRUE(writer.AppendRow(BuildRow(v), "\r\n"));
  }
}

}  // namespace cenlu::test

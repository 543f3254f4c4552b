#include "core/field_rules.h"

#include "text/encoding.h"
#include "text/text_patterns.h"

#include <chrono>
#include <random>

namespace cenlu {

namespace {

enum class Rule { kQuoted, kQuotedElse, kDefault, kAsIs };
struct ColumnRule {
  Rule rule;
  const char* fallback;
};

// In template order.
constexpr ColumnRule kRules[kColumnCount] = {{Rule::kQuoted, ""},
                                             {Rule::kAsIs, ""},
                                             {Rule::kQuoted, ""},
                                             {Rule::kDefault, "0"},
                                             {Rule::kQuoted, ""},
                                             {Rule::kQuoted, ""},
                                             {Rule::kDefault, "1"},
                                             {Rule::kAsIs, ""},
                                             {Rule::kDefault, "0"},
                                             {Rule::kDefault, "9999"},
                                             {Rule::kDefault, "7"},
                                             {Rule::kDefault, "1"},
                                             {Rule::kDefault, "20"},
                                             {Rule::kDefault, "30"},
                                             {Rule::kDefault, "12"},
                                             {Rule::kDefault, "0"},
                                             {Rule::kDefault, "0"},
                                             {Rule::kDefault, "0"},
                                             {Rule::kDefault, "1"},
                                             {Rule::kQuotedElse, "\"1980-01-01 00:00:00\""},
                                             {Rule::kQuoted, ""},
                                             {Rule::kQuoted, ""},
                                             {Rule::kDefault, "0"},
                                             {Rule::kDefault, "0"},
                                             {Rule::kQuoted, ""},
                                             {Rule::kQuotedElse, "\"200\""},
                                             {Rule::kQuotedElse, "\"1;\""},
                                             {Rule::kDefault, "0"},
                                             {Rule::kQuoted, ""},
                                             {Rule::kQuoted, ""},
                                             {Rule::kQuoted, ""},
                                             {Rule::kQuoted, ""},
                                             {Rule::kQuoted, ""},
                                             {Rule::kQuoted, ""},
                                             {Rule::kQuoted, ""},
                                             {Rule::kDefault, "0"},
                                             {Rule::kDefault, "0"},
                                             {Rule::kDefault, "0"},
                                             {Rule::kDefault, "2"},
                                             {Rule::kAsIs, ""},
                                             {Rule::kAsIs, ""},
                                             {Rule::kDefault, "116"},
                                             {Rule::kDefault, "248"},
                                             {Rule::kQuoted, ""},
                                             {Rule::kAsIs, ""},
                                             {Rule::kDefault, "0"},
                                             {Rule::kDefault, "-1"},
                                             {Rule::kAsIs, ""},
                                             {Rule::kDefault, "2"},
                                             {Rule::kAsIs, ""},
                                             {Rule::kAsIs, ""},
                                             {Rule::kDefault, "1"},
                                             {Rule::kAsIs, ""},
                                             {Rule::kQuoted, ""},
                                             {Rule::kAsIs, ""},
                                             {Rule::kAsIs, ""},
                                             {Rule::kAsIs, ""},
                                             {Rule::kQuoted, ""},
                                             {Rule::kQuoted, ""},
                                             {Rule::kQuoted, ""},
                                             {Rule::kQuoted, ""},
                                             {Rule::kDefault, "0"},
                                             {Rule::kAsIs, ""}};

}  // namespace

std::string BuildRow(const RowValues& values) {
  std::string row;
  std::size_t total = 0;
  for (const auto& v : values) total += v.size() + 3;
  row.reserve(total);
  for (int i = 0; i < kColumnCount; ++i) {
    if (i) row += '\t';
    const std::string& v = values[i];
    switch (kRules[i].rule) {
      case Rule::kQuoted:
        row.append("\"").append(v).append("\"");
        break;
      case Rule::kQuotedElse:
        if (v.empty())
          row += kRules[i].fallback;
        else
          row.append("\"").append(v).append("\"");
        break;
      case Rule::kDefault:
        row += v.empty() ? std::string(kRules[i].fallback) : v;
        break;
      case Rule::kAsIs:
        row += v;
        break;
    }
  }
  return row;
}

int ColumnIndex(std::string_view name) {
  for (int i = 0; i < kColumnCount; ++i)
    if (name == kEnglishColumns[i] || name == kChineseColumns[i]) return i;
  return -1;
}

std::string ShuffleTitleWith(std::string_view title, int n) {
  if (n < 0) n = 0;
  // The cut moves behind a character it would split.
  std::size_t cut = 0;
  while (cut < title.size() && cut < std::size_t(n)) cut += CharLength(title, cut);
  if (cut >= title.size()) return std::string(title);
  std::string head(title.substr(0, cut));
  std::string rest = ReplaceAll(title, head, "", true);
  return rest + head;
}

std::string ShuffleTitle(std::string_view title) {
  static thread_local std::mt19937 generator(
      static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));
  std::uniform_int_distribution<int> draw(10, 20);
  return ShuffleTitleWith(title, draw(generator));
}

}  // namespace cenlu

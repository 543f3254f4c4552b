#include "core/field_rules.h"

#include "text/encoding.h"
#include "text/text_patterns.h"

#include <chrono>
#include <random>
#include <type_traits>

namespace cenlu {

std::string BuildRow(const RowValues& values) {
  std::string row;
  std::size_t total = 0;
  // Room for two quotes and a TAB per value; a longer fallback only makes the string grow.
  for (const auto& v : values) total += v.size() + 3;
  row.reserve(total);
  for (int i = 0; i < kColumnCount; ++i) {
    if (i) row += '\t';
    const std::string& v = values[i];
    switch (kColumns[i].rule) {
      case ColumnRule::kQuoted:
        row.append("\"").append(v).append("\"");
        break;
      // The fallback goes in without quotes, whereas an empty kQuoted value is written as two
      // quotes.
      case ColumnRule::kQuotedElse:
        if (v.empty())
          row += kColumns[i].fallback;
        else
          row.append("\"").append(v).append("\"");
        break;
      case ColumnRule::kDefault:
        row += v.empty() ? std::string(kColumns[i].fallback) : v;
        break;
      case ColumnRule::kAsIs:
        row += v;
        break;
    }
  }
  return row;
}

int ColumnIndex(std::string_view name) {
  for (int i = 0; i < kColumnCount; ++i)
    if (name == kColumns[i].english || name == kColumns[i].chinese) return i;
  return -1;
}

// `n` counts bytes: with two-byte characters, 3 cuts at 4. "ABCDEF" with 2 gives "CDEFAB".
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
  // A plain value: a thread-local value with a destructor would run it on freed memory in
  // the Windows build (see job_stop.cpp).
  static_assert(std::is_trivially_destructible_v<std::mt19937>);
  static thread_local std::mt19937 generator(
      static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));
  std::uniform_int_distribution<int> draw(10, 20);
  return ShuffleTitleWith(title, draw(generator));
}

}  // namespace cenlu

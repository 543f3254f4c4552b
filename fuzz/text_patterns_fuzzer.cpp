// The marker searches and the regular-expression matcher with fuzzed markers, patterns and
// subjects: every parser of outside input is built on them.
#include "fuzz_support.h"
#include "text/regex_matcher.h"
#include "text/text_patterns.h"

#include <vector>

using namespace cenlu;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  std::string left = in.ConsumeRandomLengthString(32);
  std::string right = in.ConsumeRandomLengthString(32);
  std::string pattern = in.ConsumeRandomLengthString(128);
  bool caseSensitive = in.ConsumeBool();
  long start = in.ConsumeIntegralInRange<long>(-2, 64);
  std::string text = in.ConsumeRemainingBytesAsString();

  long at = FindText(text, left, start, caseSensitive);
  // A found marker lies wholly inside the text.
  if (at != -1 && (at < 1 || std::size_t(at) - 1 + left.size() > text.size())) std::abort();
  ContainsText(text, left, caseSensitive);
  StartsWithText(text, left, caseSensitive);
  TextBetween(text, left, right);
  ReplaceAll(text, left, right);
  ReplaceMany(text, {{left, right}, {right, left}});
  std::vector<std::string> found;
  try {
    CollectMatches(text, left, right, found);
  } catch (const TextTooComplex&) {
    // The engine stopped at its limit (markers keep ".", "|" and "\\" as pattern): reported,
    // and nothing handed out.
    if (!found.empty()) std::abort();
  }
  // Entries are cut from the text: the caller finds each there again, whatever the bytes.
  for (const std::string& entry : found)
    if (text.find(entry) == std::string::npos) std::abort();
  CollectBetween(text, left, right, found);

  RegexMatcher matcher;
  if (matcher.Execute(pattern, text, caseSensitive)) {
    if (matcher.HitLimit()) std::abort();
    for (int m = 1; m <= matcher.Count() && m <= 16; ++m) {
      if (text.find(matcher.MatchText(m)) == std::string::npos) std::abort();
      matcher.SubMatchText(m, 1);
    }
  } else if (matcher.Count() != 0) {
    std::abort();  // no list, also when the engine stopped at its limit
  }
  // Markers as the collecting operations turn them into patterns.
  matcher.Execute(MarkerToPattern(left), text, caseSensitive);
  return 0;
}

#pragma once
// Marker searches on plain byte text. Positions are 1-based bytes; "not found" is -1.
// Every search moves by characters (CharLength), so a match never starts inside a
// double-byte character. Case-insensitive comparison folds ASCII letters only; every function
// here compares that way unless `caseSensitive` is set.

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace cenlu {

// Position (1-based) of `what` in `text` at or after `start` (below 1 counts as 1), or -1.
// An empty `what` is never found. A `start` inside a double-byte character moves on to the
// character after it.
long FindText(std::string_view text, std::string_view what, long start = 1,
              bool caseSensitive = false);
// True when `what` occurs in the text (character-wise; an empty `what` never does).
bool ContainsText(std::string_view text, std::string_view what, bool caseSensitive = false);
// True when the text begins with `prefix` (ASCII letters folded unless asked otherwise).
bool StartsWithText(std::string_view text, std::string_view prefix, bool caseSensitive = false);

// The characters Trim removes at both ends: single-byte characters from `ascii`, and the
// full-width space "　" when `fullWidthSpace` is set.
struct TrimSet {
  std::string_view ascii;
  bool fullWidthSpace = false;
};
// Header lines, INI lines, cookie items, addresses.
inline constexpr TrimSet kLineBlanks{" \t\r\n"};
// Number cells of the product database.
inline constexpr TrimSet kSpacesAndTabs{" \t"};
// Typed or pasted input: links, item ids, file paths.
inline constexpr TrimSet kTypedBlanks{" \t\v\f", true};
// Values collected between markers.
inline constexpr TrimSet kSpaces{" ", true};
// The text without the set's characters at both ends; a view into `text`.
std::string_view Trim(std::string_view text, TrimSet blanks = kLineBlanks);

// Equal apart from the case of ASCII letters.
bool EqualsNoCase(std::string_view a, std::string_view b);

// Plain replace of every occurrence, character-wise; the normalisation of packages and many
// small rewrites use it.
std::string ReplaceAll(std::string_view text, std::string_view find, std::string_view with,
                       bool caseSensitive = false);

// Text between the left and right marker (both searched case-insensitively). `next` receives
// the first position after the right marker, or -1 when a marker is missing.
std::string TextBetween(std::string_view text, std::string_view left, std::string_view right,
                        long start = 1, long* next = nullptr);

struct ReplacePair {
  std::string_view find;
  std::string_view replacement;
};
// Applies the pairs one after the other. count < 0 means every occurrence.
std::string ReplaceMany(std::string_view text, std::initializer_list<ReplacePair> pairs,
                        long start = 1, long count = -1, bool caseSensitive = false);
std::string ReplaceMany(std::string_view text, const std::vector<ReplacePair>& pairs,
                        long start = 1, long count = -1, bool caseSensitive = false);

// A pattern that matches the marker literally, except ".", "^", "$", "|" and "\" which keep
// their pattern meaning; "#引号" stands for a double quote.
std::string MarkerToPattern(std::string_view marker);

// How a collection builds its entries: prefix + value + suffix, with the markers around when
// asked.
struct CollectOptions {
  std::size_t maxLength = 0;  // values longer than this (0 = no limit) are not collected
  std::string_view prefix{};
  std::string_view suffix{};
  bool withLeft = false;       // the entry starts with the left marker
  bool withRight = false;      // the entry ends with the right marker
  bool caseSensitive = false;  // CollectBetween only: markers compared exactly
  long start = 1;              // CollectBetween only: where the scan starts
};

// The regular-expression engine stopped at its limit on a text: the text is too complex to
// search. A list cut short would read as "nothing more to find" and a row would lose pictures
// or links without a word, so the collection throws this instead; the row stages let the row
// stay as it was and say so.
class TextTooComplex : public std::runtime_error {
 public:
  TextTooComplex();
};

// Regular-expression collection: every lazy match left ... right, case-insensitive; too long
// values are skipped. Throws TextTooComplex when the engine stops at its limit.
int CollectMatches(std::string_view text, std::string_view left, std::string_view right,
                   std::vector<std::string>& out, const CollectOptions& options = {});

// Plain-search collection; the scan stops at the first blank or too long entry.
int CollectBetween(std::string_view text, std::string_view left, std::string_view right,
                   std::vector<std::string>& out, const CollectOptions& options = {});

}  // namespace cenlu

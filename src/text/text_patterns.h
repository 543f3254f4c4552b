#pragma once
// Marker searches on plain byte text. Positions are 1-based bytes; "not found" is -1.
// Every search moves by characters (CharLength), so a match never starts inside a
// double-byte character. Case-insensitive comparison folds ASCII letters only.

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
bool ContainsText(std::string_view text, std::string_view what, bool caseSensitive = true);
// True when the text begins with `prefix` (ASCII letters folded unless asked otherwise).
bool StartsWithText(std::string_view text, std::string_view prefix, bool caseSensitive = false);

// Plain replace of every occurrence (case-sensitive), character-wise; the normalisation of
// packages and many small rewrites use it.
std::string ReplaceAll(std::string_view text, std::string_view find, std::string_view with,
                       bool caseSensitive = true);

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

// Regular-expression collection: every lazy match left ... right, case-insensitive.
int CollectMatches(std::string_view text, std::string_view left, std::string_view right,
                   std::vector<std::string>& out, std::size_t maxLength = 0,
                   std::string_view prefix = {}, std::string_view suffix = {},
                   bool withLeft = false, bool withRight = false);

// Plain-search collection; the scan stops at the first blank or too long entry.
int CollectBetween(std::string_view text, std::string_view left, std::string_view right,
                   std::vector<std::string>& out, bool caseSensitive = false,
                   std::size_t maxLength = 0, std::string_view prefix = {},
                   std::string_view suffix = {}, bool withLeft = false, bool withRight = false,
                   long start = 1);

}  // namespace cenlu

/*
 * Finds, replaces, collects and trims pieces of double-byte text by whole characters. Plain
 * searches run through Searcher, which works with 0-based offsets, while the public functions take
 * and return 1-based positions. CollectMatches goes another way: it joins two markers into one
 * pattern and runs it through RegexMatcher, where CollectBetween alternates between two Searcher
 * objects. A Searcher holds views and remembers where its last search stood, so its texts must
 * outlive it and it works best with rising start offsets.
 */
#include "text/text_patterns.h"

#include "text/encoding.h"
#include "text/regex_matcher.h"

#include <algorithm>
#include <cstring>

namespace cenlu {

namespace {

constexpr std::size_t kNone = std::string_view::npos;

bool IsAsciiLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// A byte that can never continue a character, so the next byte always starts one.
bool EndsCharacter(unsigned char c) { return c < 0x30 || (c >= 0x3A && c < 0x40) || c == 0xFF; }

// Finds `what` in `text` at character starts only. Candidates come from memchr/memmem; each is
// checked against character boundaries walked forward from the last boundary known, so a whole
// scan over the text stays linear however many candidates fall inside double-byte characters.
class Searcher {
 public:
  // Prepares the comparison once. fold_ stays empty when every byte has to match exactly, and then
  // lowered_ and anchor_ are not used. For "<IMG" the flags are 0,1,1,1, lowered_ is "<img" and
  // anchor_ is 0; for "img" no byte compares exactly and anchor_ stays kNone.
  Searcher(std::string_view text, std::string_view what, bool caseSensitive)
      : text_(text), what_(what) {
    if (!caseSensitive) {
      // Fold ASCII letters that stand as characters of their own; trail bytes compare exactly.
      for (std::size_t i = 0; i < what.size(); i += std::max<std::size_t>(1, CharLength(what, i))) {
        if (IsAsciiLetter(static_cast<unsigned char>(what[i]))) {
          if (fold_.empty()) fold_.assign(what.size(), false);
          fold_[i] = true;
        }
      }
    }
    if (!fold_.empty()) {
      lowered_.assign(what);
      for (std::size_t i = 0; i < what.size(); ++i)
        if (fold_[i]) lowered_[i] = static_cast<char>(lowered_[i] | 0x20);
      anchor_ = kNone;
      for (std::size_t i = 0; i < what.size(); ++i) {
        if (!fold_[i]) {
          anchor_ = i;
          break;
        }
      }
    }
  }

  // First match at or after `from` (0-based), or kNone.
  std::size_t Find(std::size_t from) {
    std::size_t n = text_.size();
    std::size_t m = what_.size();
    if (m == 0 || from > n || n - from < m) return kNone;
    // The cached letter positions hold only while searches move forward; after a step back they
    // could hide a nearer letter, so they are dropped.
    if (from < lastFrom_) nextLower_ = nextUpper_ = kNone;
    lastFrom_ = from;
    std::size_t pos = StartOfSearch(from);
    if (n - pos < m) return kNone;
    while (true) {
      std::size_t candidate = fold_.empty() ? ExactCandidate(pos) : FoldedCandidate(pos);
      if (candidate == kNone) return kNone;
      if (IsCharacterStart(candidate)) return candidate;
      // One byte further, not what_.size(), because a real match may overlap the rejected one. In
      // the bytes 81 41 41 a search for "A" rejects offset 1, the second half of a double-byte
      // character, and accepts offset 2.
      pos = candidate + 1;
    }
  }

 private:
  std::size_t ExactCandidate(std::size_t pos) const {
#ifdef __GLIBC__
    const void* hit = memmem(text_.data() + pos, text_.size() - pos, what_.data(), what_.size());
    return hit == nullptr ? kNone : static_cast<const char*>(hit) - text_.data();
#else
    // The Windows C library has no memmem.
    std::size_t hit = text_.find(what_, pos);
    return hit == std::string_view::npos ? kNone : hit;
#endif
  }

  // The caller makes sure that what_.size() bytes are left from `at`. Setting bit 0x20 maps the
  // two cases of a letter to the lower one and no other byte to it, so a folded position accepts
  // just that letter.
  bool FoldedMatchAt(std::size_t at) const {
    const unsigned char* t = reinterpret_cast<const unsigned char*>(text_.data()) + at;
    for (std::size_t i = 0; i < what_.size(); ++i) {
      unsigned char c = fold_[i] ? (t[i] | 0x20) : t[i];
      if (c != static_cast<unsigned char>(lowered_[i])) return false;
    }
    return true;
  }

  std::size_t FoldedCandidate(std::size_t pos) {
    std::size_t n = text_.size();
    std::size_t m = what_.size();
    const char* base = text_.data();
    if (anchor_ != kNone) {
      // A byte that compares exactly lets memchr do the scanning.
      char key = what_[anchor_];
      for (std::size_t at = pos; at + m <= n;) {
        // The length covers the anchor's place for each start that still fits. With n = 10, m = 3
        // and at = 2 it is 6 bytes, for starts 2 to 7, so FoldedMatchAt stays inside the text.
        const void* hit = std::memchr(base + at + anchor_, key, n - m + 1 - at);
        if (hit == nullptr) return kNone;
        std::size_t start = static_cast<const char*>(hit) - base - anchor_;
        if (FoldedMatchAt(start)) return start;
        at = start + 1;
      }
      return kNone;
    }
    // Letters only: scan for the first letter in either case.
    char lower = lowered_[0];
    char upper = static_cast<char>(lower & ~0x20);
    for (std::size_t at = pos; at + m <= n;) {
      // Each case is searched again only after `at` has passed its last hit. A case that no longer
      // occurs is stored as the text size, which saves repeated scans to the end.
      if (nextLower_ == kNone || nextLower_ < at) nextLower_ = Next(lower, at);
      if (nextUpper_ == kNone || nextUpper_ < at) nextUpper_ = Next(upper, at);
      std::size_t start = std::min(nextLower_, nextUpper_);
      if (start == n || start + m > n) return kNone;
      if (FoldedMatchAt(start)) return start;
      at = start + 1;
    }
    return kNone;
  }

  // Position of `c` at or after `at`, or the text's size.
  std::size_t Next(char c, std::size_t at) const {
    const void* hit = std::memchr(text_.data() + at, c, text_.size() - at);
    return hit == nullptr ? text_.size() : static_cast<const char*>(hit) - text_.data();
  }

  // A start in the middle of a character moves on to the next one, as far as a byte that
  // always ends a character nearby can tell; without one the start is trusted.
  std::size_t StartOfSearch(std::size_t from) {
    boundary_ = from;
    if (from == 0 || from >= text_.size()) return from;
    std::size_t low = from > kResyncDistance ? from - kResyncDistance : 0;
    std::size_t known = low == 0 ? 0 : kNone;
    for (std::size_t i = from; i > low; --i) {
      if (EndsCharacter(static_cast<unsigned char>(text_[i - 1]))) {
        known = i;
        break;
      }
    }
    if (known == kNone) return from;
    // The walk can end past `from` by part of a character; that is how a start inside a
    // double-byte character moves to the next one.
    boundary_ = known;
    while (boundary_ < from) boundary_ += CharLength(text_, boundary_);
    return boundary_;
  }

  // Walks boundary_ up to the candidate or just past it; landing past it means the candidate lies
  // inside a character. Candidates must therefore rise within one Find, which pos = candidate + 1
  // ensures.
  bool IsCharacterStart(std::size_t candidate) {
    if (candidate < boundary_) return false;  // stepped over already: inside a character
    if (candidate - boundary_ > kResyncDistance) {
      // Far behind: a byte that always ends a character nearby gives a closer boundary.
      std::size_t low = candidate - kResyncDistance;
      for (std::size_t i = candidate; i > low; --i) {
        if (EndsCharacter(static_cast<unsigned char>(text_[i - 1]))) {
          boundary_ = i;
          break;
        }
      }
    }
    while (boundary_ < candidate) boundary_ += CharLength(text_, boundary_);
    return boundary_ == candidate;
  }

  // Limits the backward look for a byte that ends a character, so a long run without one costs
  // little per try.
  static constexpr std::size_t kResyncDistance = 64;

  std::string_view text_;
  std::string_view what_;
  std::vector<bool> fold_;
  std::string lowered_;
  std::size_t anchor_ = kNone;
  std::size_t boundary_ = 0;
  // Next places of what_'s first letter in lower and upper case: kNone means not searched yet, the
  // text size means no more.
  std::size_t nextLower_ = kNone;
  std::size_t nextUpper_ = kNone;
  std::size_t lastFrom_ = 0;
};

std::size_t FromStart(long start) { return start < 1 ? 0 : static_cast<std::size_t>(start - 1); }

std::string ReplaceFrom(std::string_view text, std::string_view find, std::string_view with,
                        std::size_t from, long count, bool caseSensitive) {
  if (find.empty() || from >= text.size() || count == 0) return std::string(text);
  Searcher searcher(text, find, caseSensitive);
  std::string out;
  out.reserve(text.size());
  out.append(text.substr(0, from));
  std::size_t pos = from;
  long replaced = 0;
  while (count < 0 || replaced < count) {
    std::size_t hit = searcher.Find(pos);
    if (hit == kNone) break;
    out.append(text.substr(pos, hit - pos));
    out.append(with);
    // Going on behind the match keeps matches from overlapping and leaves the inserted text
    // unsearched: replacing "aa" by "b" in "aaa" gives "ba".
    pos = hit + find.size();
    ++replaced;
  }
  out.append(text.substr(pos));
  return out;
}

// Each pair works on the result of the one before, so order counts: "a" to "b" followed by "b" to
// "c" turns "a" into "c". `start` and `count` apply afresh to each pair, with `start` measured in
// the text as changed so far.
template <typename Pairs>
std::string ReplacePairs(std::string_view text, const Pairs& pairs, long start, long count,
                         bool caseSensitive) {
  std::string current(text);
  for (const ReplacePair& pair : pairs) {
    if (pair.find.empty()) continue;
    current =
        ReplaceFrom(current, pair.find, pair.replacement, FromStart(start), count, caseSensitive);
  }
  return current;
}

bool IsBlankAt(std::string_view text, std::size_t pos, std::size_t length, TrimSet blanks) {
  static constexpr std::string_view kFullWidthSpace = "\xA1\xA1";
  if (length == 1) return blanks.ascii.find(text[pos]) != std::string_view::npos;
  return blanks.fullWidthSpace && length == 2 && text.substr(pos, 2) == kFullWidthSpace;
}

// The markers are added as the caller wrote them, not as they stood in the text: a match of "<IMG"
// for the marker "<img" yields "<img".
std::string MakeEntry(std::string_view value, std::string_view left, std::string_view right,
                      const CollectOptions& options) {
  std::string entry;
  entry.reserve(value.size() + options.prefix.size() + options.suffix.size() + left.size() +
                right.size());
  if (options.withLeft) entry.append(left);
  entry.append(options.prefix);
  entry.append(value);
  entry.append(options.suffix);
  if (options.withRight) entry.append(right);
  return entry;
}

// A bare "|" in a marker would split the whole collecting pattern into alternatives that
// match empty text everywhere; inside the pattern built from two markers it stays literal.
std::string PipesLiteral(std::string_view pattern) {
  std::string out;
  out.reserve(pattern.size() + 4);
  for (std::size_t i = 0; i < pattern.size();) {
    // Stepping by characters matters since the second byte of a GBK character can equal '\' or
    // '|'. "a|b" becomes "a\|b", while "a\|b" stays unchanged.
    std::size_t length = CharLength(pattern, i);
    if (length == 1 && pattern[i] == '\\' && i + 1 < pattern.size()) {
      length = 1 + CharLength(pattern, i + 1);  // an escape pair stays as it is
    } else if (length == 1 && pattern[i] == '|') {
      out.push_back('\\');
    }
    out.append(pattern.substr(i, length));
    i += length;
  }
  return out;
}

}  // namespace

long FindText(std::string_view text, std::string_view what, long start, bool caseSensitive) {
  Searcher searcher(text, what, caseSensitive);
  std::size_t hit = searcher.Find(FromStart(start));
  return hit == kNone ? -1 : static_cast<long>(hit) + 1;
}

std::string ReplaceAll(std::string_view text, std::string_view find, std::string_view with,
                       bool caseSensitive) {
  return ReplaceFrom(text, find, with, 0, -1, caseSensitive);
}

// For "a[bc]d" with "[" and "]", p is 2, afterLeft 3 and q 5, so substr(2, 2) gives "bc" and
// `next` is 6. Adjacent markers also give an empty result; only `next` tells that from a missing
// marker.
std::string TextBetween(std::string_view text, std::string_view left, std::string_view right,
                        long start, long* next) {
  if (next != nullptr) *next = -1;
  long p = FindText(text, left, start, false);
  if (p < 0) return {};
  long afterLeft = p + static_cast<long>(left.size());
  long q = FindText(text, right, afterLeft, false);
  if (q < 0) return {};
  if (next != nullptr) *next = q + static_cast<long>(right.size());
  return std::string(text.substr(afterLeft - 1, q - afterLeft));
}

std::string ReplaceMany(std::string_view text, std::initializer_list<ReplacePair> pairs, long start,
                        long count, bool caseSensitive) {
  return ReplacePairs(text, pairs, start, count, caseSensitive);
}

std::string ReplaceMany(std::string_view text, const std::vector<ReplacePair>& pairs, long start,
                        long count, bool caseSensitive) {
  return ReplacePairs(text, pairs, start, count, caseSensitive);
}

std::string MarkerToPattern(std::string_view marker) {
  static constexpr std::string_view kQuoteToken = "#引号";
  static constexpr std::string_view kEscaped = "?*+[](){}";
  std::string pattern;
  pattern.reserve(marker.size() + 8);
  for (std::size_t i = 0; i < marker.size();) {
    std::size_t length = CharLength(marker, i);
    char c = marker[i];
    if (length == 1 && kEscaped.find(c) != std::string_view::npos) {
      pattern.push_back('\\');
      pattern.push_back(c);
    } else if (marker.substr(i, kQuoteToken.size()) == kQuoteToken) {
      pattern.push_back('"');
      length = kQuoteToken.size();
    } else if (marker.substr(i, 2) == "\r\n") {
      pattern.append("\\n");
      length = 2;
    } else {
      pattern.append(marker.substr(i, length));
    }
    i += length;
  }
  return pattern;
}

TextTooComplex::TextTooComplex() : std::runtime_error("亲，宝贝的内容太复杂了，无法查找哦！") {}

int CollectMatches(std::string_view text, std::string_view left, std::string_view right,
                   std::vector<std::string>& out, const CollectOptions& options) {
  out.clear();
  // The middle group takes any character, line breaks included, and is lazy, so each value ends at
  // the nearest right marker.
  std::string pattern =
      PipesLiteral(MarkerToPattern(left)) + "([\\s\\S]*?)" + PipesLiteral(MarkerToPattern(right));
  RegexMatcher matcher;
  if (!matcher.Execute(pattern, text)) {
    // `out` is already empty here, so a caller that catches the exception sees no partial list. A
    // pattern that fails to compile or run counts as no match.
    if (matcher.HitLimit()) throw TextTooComplex();
    return 0;
  }
  int count = matcher.Count();
  out.reserve(count);
  for (int i = 1; i <= count; ++i) {
    std::string value = matcher.SubMatchText(i, 1);
    // Sizes count bytes, not characters, and a long value does not end the loop as it does in
    // CollectBetween.
    if (options.maxLength > 0 && value.size() > options.maxLength) continue;
    out.push_back(MakeEntry(value, left, right, options));
  }
  return static_cast<int>(out.size());
}

int CollectBetween(std::string_view text, std::string_view left, std::string_view right,
                   std::vector<std::string>& out, const CollectOptions& options) {
  out.clear();
  if (left.empty() || right.empty()) return 0;
  Searcher leftSearch(text, left, options.caseSensitive);
  Searcher rightSearch(text, right, options.caseSensitive);
  std::size_t pos = FromStart(options.start);
  while (true) {
    std::size_t a = leftSearch.Find(pos);
    if (a == kNone) break;
    std::size_t afterLeft = a + left.size();
    std::size_t b = rightSearch.Find(afterLeft);
    if (b == kNone) break;
    std::string_view value = Trim(text.substr(afterLeft, b - afterLeft), kSpaces);
    if (value.empty()) break;
    if (options.maxLength > 0 && value.size() > options.maxLength) break;
    out.push_back(MakeEntry(value, left, right, options));
    // Resumes at the right marker itself, so that it can serve as the next left one: "|a|b|" with
    // "|" on both sides collects "a" and "b". The loop still advances, as b lies past a by at
    // least the left marker's length.
    pos = b;
  }
  return static_cast<int>(out.size());
}

std::string_view Trim(std::string_view text, TrimSet blanks) {
  if (!blanks.fullWidthSpace) {
    // Blank bytes below 0x30 never continue a character, so bytes can be trimmed directly.
    std::size_t first = text.find_first_not_of(blanks.ascii);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks.ascii) - first + 1);
  }
  // A full-width space is found only at a character start, so walk forward once.
  std::size_t begin = 0;
  std::size_t end = 0;
  bool seenContent = false;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t length = CharLength(text, i);
    if (!IsBlankAt(text, i, length, blanks)) {
      if (!seenContent) begin = i;
      seenContent = true;
      // `end` moves on with each non-blank character, so blanks inside the text are kept and those
      // after the last one fall away.
      end = i + length;
    }
    i += length;
  }
  return seenContent ? text.substr(begin, end - begin) : std::string_view();
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto fold = [](unsigned char c) {
             return static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c | 0x20 : c);
           };
           return fold(static_cast<unsigned char>(x)) == fold(static_cast<unsigned char>(y));
         });
}

bool ContainsText(std::string_view text, std::string_view what, bool caseSensitive) {
  return FindText(text, what, 1, caseSensitive) > 0;
}

// Cutting the text to the prefix's length leaves offset 0 as the one possible match and avoids a
// search through the rest. An empty prefix gives false, as FindText never finds it.
bool StartsWithText(std::string_view text, std::string_view prefix, bool caseSensitive) {
  return text.size() >= prefix.size() &&
         FindText(text.substr(0, prefix.size()), prefix, 1, caseSensitive) == 1;
}

}  // namespace cenlu

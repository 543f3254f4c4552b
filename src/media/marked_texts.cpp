/*
 * Replaces or removes many marker-delimited texts in one scan, looking up each span from a left
 * marker to its first right marker in a hash table of folded keys. Edits of another shape follow,
 * one ReplaceMany pass each. TagEditor builds on this: removals wait in pending_, and its
 * replacing calls and Finish flush them first, so edits take effect in the order they were made.
 */
#include "media/marked_texts.h"

#include "media/description_markup.h"
#include "text/encoding.h"
#include "text/text_patterns.h"

#include <set>
#include <unordered_map>

namespace cenlu {

namespace {

// ASCII letters that stand as characters of their own folded to small letters, within the
// first `limit` bytes; bytes inside double-byte characters stay as they are.
std::string FoldKey(std::string_view text, std::size_t limit) {
  // Steps by whole characters because the second byte of a double-byte character can equal a
  // capital letter, and folding it would change the character. With limit 4, "IMG(A.JPG)" becomes
  // "img(A.JPG)".
  std::string key(text);
  for (std::size_t i = 0; i < key.size() && i < limit;) {
    std::size_t length = CharLength(key, i);
    if (length == 1 && key[i] >= 'A' && key[i] <= 'Z') key[i] = static_cast<char>(key[i] + 32);
    i += length;
  }
  return key;
}

// left + body + right, where the first right marker after the left marker is the last one.
bool IsMarkedText(std::string_view entry, std::string_view left, std::string_view right) {
  if (entry.size() < left.size() + right.size() || !StartsWithText(entry, left)) return false;
  // Positions count from 1. With markers "(" and ")", "(a)" finds 3 and needs 3 - 1 + 1 = 3, so it
  // passes; "(a)b)" also finds 3 but needs 5, so it is left to the one-by-one edits.
  long q = FindText(entry, right, static_cast<long>(left.size()) + 1, true);
  return q > 0 && static_cast<std::size_t>(q) == entry.size() - right.size() + 1;
}

}  // namespace

std::string ReplaceMarkedTexts(std::string_view text, std::string_view left, std::string_view right,
                               const std::vector<std::pair<std::string, std::string>>& edits,
                               bool wholeCaseSensitive) {
  if (edits.empty() || left.empty() || right.empty()) return std::string(text);
  const std::size_t foldLimit = wholeCaseSensitive ? left.size() : std::string::npos;
  std::unordered_map<std::string, const std::string*> byKey;
  std::set<std::size_t> lengths;
  std::vector<const std::pair<std::string, std::string>*> others;
  for (const auto& edit : edits) {
    if (!IsMarkedText(edit.first, left, right)) {
      others.push_back(&edit);
      continue;
    }
    // emplace leaves an existing key alone, which lets the earlier pair win. The map points into
    // `edits`, which outlives it.
    byKey.emplace(FoldKey(edit.first, foldLimit), &edit.second);
    lengths.insert(edit.first.size());
  }

  std::string out;
  if (!byKey.empty()) {
    out.reserve(text.size());
    std::size_t copied = 0;  // bytes of `text` already in `out`
    long pos = 1;
    long q = 0;  // the first right marker at or after the last place it was looked for
    while (true) {
      long p = FindText(text, left, pos, false);
      if (p < 0) break;
      long afterLeft = p + static_cast<long>(left.size());
      // A right marker found earlier is still the first one while it lies at or after afterLeft,
      // so it is looked for again just when passed. In "(x(a)" the one at 5 serves both left
      // markers, at 1 and 3.
      if (q < afterLeft) q = FindText(text, right, afterLeft, true);
      if (q < 0) break;  // no later left marker can be closed either
      std::size_t start = static_cast<std::size_t>(p - 1);
      std::size_t end = static_cast<std::size_t>(q - 1) + right.size();
      const std::string* replacement = nullptr;
      // Folding keeps the length, so a span as long as no edit is passed over without building a
      // key.
      if (lengths.count(end - start) != 0) {
        auto hit = byKey.find(FoldKey(text.substr(start, end - start), foldLimit));
        if (hit != byKey.end()) replacement = hit->second;
      }
      if (replacement != nullptr) {
        out.append(text.substr(copied, start - copied));
        out.append(*replacement);
        copied = end;
        pos = static_cast<long>(end) + 1;
      } else {
        // Moves on by one character, since another left marker inside this span may begin a text
        // that does match.
        pos = p + static_cast<long>(CharLength(text, start));
      }
    }
    out.append(text.substr(copied));
  } else {
    out.assign(text);
  }

  // These passes work on the result of the scan, replacements included, and each sees what the one
  // before it left.
  for (const auto* edit : others)
    out = ReplaceMany(out, {{edit->first, edit->second}}, 1, -1, wholeCaseSensitive);
  return out;
}

std::string RemoveMarkedTexts(std::string_view text, std::string_view left, std::string_view right,
                              const std::vector<std::string>& entries) {
  std::vector<std::pair<std::string, std::string>> edits;
  edits.reserve(entries.size());
  for (const std::string& entry : entries) edits.emplace_back(entry, std::string());
  return ReplaceMarkedTexts(text, left, right, edits, false);
}

void TagEditor::Replace(std::string_view find, std::string_view with, bool caseSensitive) {
  Flush();
  text_ = ReplaceMany(text_, {{find, with}}, 1, -1, caseSensitive);
}

void TagEditor::ReplaceTag(const std::string& from, const std::string& to) {
  Flush();
  std::vector<std::pair<std::string, std::string>> edit{{from, to}};
  if (StartsWithText(from, kBackgroundOpen))
    text_ = ReplaceMarkedTexts(text_, kBackgroundOpen, kBackgroundClose, edit, true);
  else
    text_ = ReplaceMarkedTexts(text_, kImgTagOpen, kTagEnd, edit, true);
}

std::string TagEditor::Finish() {
  Flush();
  return std::move(text_);
}

void TagEditor::Flush() {
  // Consecutive removals of one kind of tag go in one pass, kinds in the order they came.
  std::size_t i = 0;
  while (i < pending_.size()) {
    bool background = StartsWithText(pending_[i], kBackgroundOpen);
    std::vector<std::pair<std::string, std::string>> edits;
    while (i < pending_.size() && StartsWithText(pending_[i], kBackgroundOpen) == background)
      edits.emplace_back(std::move(pending_[i++]), std::string());
    if (background)
      text_ = ReplaceMarkedTexts(text_, kBackgroundOpen, kBackgroundClose, edits, exactRemovals_);
    else
      text_ = ReplaceMarkedTexts(text_, kImgTagOpen, kTagEnd, edits, exactRemovals_);
  }
  pending_.clear();
}

// `currentTag` must already carry any rewritten address, because ReplaceTag finds it byte for byte
// apart from the marker. The counter rises before the comparison: coming in as 2, it matches n =
// 3.
void CountKeptPicture(int& counter, const NthPictureOption& nth, const std::string& currentTag,
                      TagEditor& editor) {
  ++counter;
  if (!nth.on || counter != nth.n) return;
  std::string hidden = ReplaceMany(currentTag, {{">", " height=1  width=1>"}});
  if (hidden != currentTag) editor.ReplaceTag(currentTag, hidden);
}

}  // namespace cenlu

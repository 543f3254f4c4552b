#include "media/related_blocks.h"

#include "text/encoding.h"
#include "text/text_patterns.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace cenlu {

bool CarriesBeginMarker(std::string_view tag) {
  return ContainsText(tag, "_begin", true) || ContainsText(tag, "_start", true) ||
         ContainsText(tag, "_BEGIN", true) || ContainsText(tag, "_START", true);
}

bool CarriesEndMarker(std::string_view tag) {
  return ContainsText(tag, "_end", true) || ContainsText(tag, "_END", true);
}

namespace {

constexpr std::size_t kNone = std::string_view::npos;

// Polynomial hashes over 64 bits. Texts with equal hashes are always compared before they
// count, so a collision costs time, never a result.
constexpr std::uint64_t kBase = 0x100000001B3ULL;

std::uint64_t Extend(std::uint64_t hash, std::string_view text) {
  for (unsigned char c : text) hash = hash * kBase + c + 1;
  return hash;
}

std::uint64_t PowerOfBase(std::size_t n) {
  std::uint64_t result = 1;
  std::uint64_t base = kBase;
  for (; n > 0; n >>= 1, base *= base)
    if (n & 1) result *= base;
  return result;
}

std::uint64_t Key(std::size_t length, std::uint64_t hash) {
  return hash ^ (static_cast<std::uint64_t>(length) * 0x9E3779B97F4A7C15ULL);
}

// What a case-insensitive search compares: ASCII letters that stand as characters of their
// own in small letters, everything else as it is. A text that begins with "<" has the same
// characters wherever it stands, since "<" is never part of another character.
std::string Folded(std::string_view text) {
  std::string out(text);
  for (std::size_t i = 0; i < out.size();) {
    const std::size_t length = CharLength(out, i);
    if (length == 1 && out[i] >= 'A' && out[i] <= 'Z') out[i] = static_cast<char>(out[i] + 32);
    i += length;
  }
  return out;
}

// The listing's form of a tag: "<", the inside without blanks at either end, ">".
std::string ListedEntry(std::string_view raw) {
  std::string entry = "<";
  entry.append(Trim(raw.substr(1, raw.size() - 2), kSpaces));
  entry.push_back('>');
  return entry;
}

// Where the last begin tag before the block's first end tag starts in the block, when that
// end tag closes the block; kNone when it does not (the block then ends elsewhere).
std::size_t LastBeginBeforeClosingTag(std::string_view block) {
  std::size_t lastBegin = kNone;
  for (std::size_t pos = 0;;) {
    const std::size_t open = block.find('<', pos);
    if (open == std::string_view::npos) return kNone;
    const std::size_t close = block.find('>', open + 1);
    if (close == std::string_view::npos) return kNone;
    const std::string entry = ListedEntry(block.substr(open, close + 1 - open));
    if (CarriesBeginMarker(entry))
      lastBegin = open;
    else if (CarriesEndMarker(entry))
      return close + 1 == block.size() ? lastBegin : kNone;
    pos = close + 1;
  }
}

// True when a tag's text can matter to the passes: it holds a marker in some case (so it, or
// a tag written from its "<" on, can be a begin or end tag, or stand where one is looked for),
// or it is a tag with nothing but blanks inside (where the listing ends). Every marker holds
// "_"; blanks are " " and the two bytes of a full-width space.
bool MayMatter(std::string_view raw) {
  if (raw.find('_') != std::string_view::npos) {
    std::string small(raw);
    for (char& c : small)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    for (std::string_view marker : {"_begin", "_start", "_end"})
      if (small.find(marker) != std::string::npos) return true;
  }
  return raw.find_first_not_of(" \xA1", 1) == raw.size() - 1;
}

// The description as the passes leave it, with the tags that matter, the places every such
// tag text stands and the blocks that could be removed, all kept up to date where a pass cuts.
// Positions are those of the original description; cut text is skipped. A tag that does not
// matter is not kept: the listing around it is what it was, since every "<" after a ">" starts
// a tag whatever stands before.
class Passes {
 public:
  explicit Passes(std::string_view description) : text_(description), size_(description.size()) {
    if (size_ > 0) kept_.emplace(0, size_);
    for (std::size_t open = text_.find('<'); open != std::string_view::npos;) {
      const std::size_t close = text_.find('>', open + 1);
      if (close == std::string_view::npos) break;
      if (MayMatter(text_.substr(open, close + 1 - open))) {
        Tag tag;
        Read(open, tag);
        Add(std::move(tag));
      }
      open = text_.find('<', close + 1);
    }
    for (std::size_t start : begins_) IndexBlockStart(start);
  }

  std::string Run() {
    while (Pass()) {
    }
    std::string out;
    out.reserve(size_);
    Append(out, 0, size_);
    return out;
  }

 private:
  // What the reading of a tag knows after some of its characters: enough to read on from
  // there when a cut joins the tag to the text behind the cut.
  struct Reading {
    std::size_t next = 0;              // position of the next byte to read
    std::size_t offset = 0;            // bytes of the tag read so far
    std::uint64_t exact = 0;           // hash of them
    std::uint64_t folded = 0;          // hash of Folded(them)
    std::uint8_t matched[6] = {};      // characters of each marker matched so far
    bool begin = false;                // a begin marker was read
    bool end = false;                  // an end marker was read
    std::size_t firstContent = kNone;  // position of the first character that is no blank
    std::size_t lastContent = kNone;   // position of the last byte of the last such character
  };
  // One "<" of a tag.
  struct Open {
    std::size_t at = 0;
    std::size_t offset = 0;    // bytes of the tag before it
    std::uint64_t before = 0;  // hash of those bytes
    std::uint64_t beforeFolded = 0;
    // The text from it through the tag's ">": length and hashes.
    std::size_t length = 0;
    std::uint64_t exact = 0;
    std::uint64_t folded = 0;
  };
  struct Tag {
    std::size_t start = 0;             // "<"
    std::size_t end = 0;               // ">"
    std::size_t firstContent = kNone;  // the listing's entry: "<", these bytes, ">"
    std::size_t lastContent = kNone;
    bool begin = false;    // carries a begin marker
    bool endOnly = false;  // carries an end marker and no begin marker
    bool empty = false;    // nothing inside: the listing ends before it
    std::vector<Open> opens;
    // For opens[k + 1], the reading at the last character before it whose length does not
    // depend on the "<" (a lone lead byte before a "<" may pair with the text behind a cut).
    std::vector<Reading> resumes;
    // Keys under which its opens stand as the starts of blocks (see IndexBlockStart).
    std::vector<std::uint64_t> blockKeys;
  };
  using TagIt = std::map<std::size_t, Tag>::iterator;

  // --- the text that is left -------------------------------------------------------------

  // The first position at or after `at` that is not cut, or size_.
  std::size_t Kept(std::size_t at) const {
    auto it = kept_.upper_bound(at);
    if (it != kept_.begin() && at < std::prev(it)->second) return at;
    return it == kept_.end() ? size_ : it->first;
  }

  // Calls `piece(from, to)` for each stretch of text that is left within [from, to), in order,
  // until it returns false.
  template <typename Piece>
  void Stretches(std::size_t from, std::size_t to, Piece piece) const {
    auto it = kept_.upper_bound(from);
    if (it != kept_.begin() && from < std::prev(it)->second) --it;
    for (; it != kept_.end() && it->first < to; ++it) {
      const std::size_t lo = std::max(from, it->first);
      const std::size_t hi = std::min(to, it->second);
      if (lo < hi && !piece(lo, hi)) return;
    }
  }

  // The first `c` left at or after `from`, or size_.
  std::size_t Find(std::size_t from, char c) const {
    std::size_t found = size_;
    Stretches(from, size_, [&](std::size_t lo, std::size_t hi) {
      const void* hit = std::memchr(text_.data() + lo, c, hi - lo);
      if (hit == nullptr) return true;
      found = static_cast<std::size_t>(static_cast<const char*>(hit) - text_.data());
      return false;
    });
    return found;
  }

  void Append(std::string& out, std::size_t from, std::size_t to) const {
    Stretches(from, to, [&](std::size_t lo, std::size_t hi) {
      out.append(text_.substr(lo, hi - lo));
      return true;
    });
  }

  // The next `count` bytes left from `from` (fewer at the end).
  std::string Take(std::size_t from, std::size_t count) const {
    std::string out;
    Stretches(from, size_, [&](std::size_t lo, std::size_t hi) {
      out.append(text_.substr(lo, std::min(hi - lo, count - out.size())));
      return out.size() < count;
    });
    return out;
  }

  // Where the text left from `at` starts with `what` byte for byte: the position of its last
  // byte; kNone otherwise.
  std::size_t MatchAt(std::size_t at, std::string_view what) const {
    std::size_t done = 0;
    std::size_t last = kNone;
    bool same = true;
    Stretches(at, size_, [&](std::size_t lo, std::size_t hi) {
      const std::size_t n = std::min(hi - lo, what.size() - done);
      same = std::memcmp(text_.data() + lo, what.data() + done, n) == 0;
      done += n;
      last = lo + n - 1;
      return same && done < what.size();
    });
    return same && done == what.size() ? last : kNone;
  }

  // Cuts [from, through].
  void Cut(std::size_t from, std::size_t through) {
    std::vector<std::pair<std::size_t, std::size_t>> rest;
    auto it = kept_.upper_bound(from);
    if (it != kept_.begin()) --it;
    while (it != kept_.end() && it->first <= through) {
      const auto [lo, hi] = *it;
      it = kept_.erase(it);
      if (lo < from) rest.emplace_back(lo, std::min(hi, from));
      if (hi > through + 1) rest.emplace_back(through + 1, hi);
    }
    kept_.insert(rest.begin(), rest.end());
  }

  // --- the tag listing -------------------------------------------------------------------

  // The listing's entry of a tag.
  std::string Entry(const Tag& tag) const {
    std::string entry = "<";
    if (tag.firstContent != kNone) Append(entry, tag.firstContent, tag.lastContent + 1);
    entry.push_back('>');
    return entry;
  }

  // Reads the tag from the "<" at `open` to the next ">"; false when no ">" follows. With
  // `joined`, the tag is what is left of `joined` after a cut at its "<" `cut`, joined to the
  // text behind the cut: its opens before the cut stand as they were, and the reading goes on
  // from the cut's resume point, so a long tag is not read again for every block cut out of it.
  bool Read(std::size_t open, Tag& tag, const Tag* joined = nullptr, std::size_t cut = kNone) {
    Reading reading;
    if (joined != nullptr) {
      std::size_t k = 1;
      while (k < joined->opens.size() && joined->opens[k].at != cut) ++k;
      if (k == joined->opens.size()) return false;
      reading = joined->resumes[k - 1];
      tag.opens.push_back(joined->opens[0]);
      for (k = 1; k < joined->opens.size() && joined->opens[k].offset < reading.offset; ++k) {
        tag.opens.push_back(joined->opens[k]);
        tag.resumes.push_back(joined->resumes[k - 1]);
      }
    } else {
      reading.next = Kept(open + 1);
      reading.offset = 1;
      reading.exact = reading.folded = Extend(0, "<");
      Open first;
      first.at = open;
      tag.opens.push_back(first);
    }
    const std::size_t close = Find(reading.next, '>');
    if (close == size_) return false;
    tag.start = open;
    tag.end = close;
    // The bytes to read, through the ">" (which ends every character before it), and where
    // each stretch of them stands.
    std::string& bytes = readBytes_;
    auto& stretches = readStretches_;  // (first byte, its position)
    bytes.clear();
    stretches.clear();
    Stretches(reading.next, close + 1, [&](std::size_t lo, std::size_t hi) {
      stretches.emplace_back(bytes.size(), lo);
      bytes.append(text_.substr(lo, hi - lo));
      return true;
    });
    std::size_t stretch = 0;
    auto place = [&](std::size_t i) {  // called with growing i
      while (stretch + 1 < stretches.size() && stretches[stretch + 1].first <= i) ++stretch;
      return stretches[stretch].second + (i - stretches[stretch].first);
    };
    static constexpr std::string_view kMarkers[6] = {"_begin", "_start", "_BEGIN",
                                                     "_START", "_end",   "_END"};
    // Readings at the last few character starts, for the opens' resume points.
    constexpr std::size_t kRecent = 5;
    Reading recent[kRecent];
    std::size_t remembered = 0;
    auto remember = [&] { recent[remembered++ % kRecent] = reading; };
    remember();
    const std::size_t last = bytes.size() - 1;  // the ">"
    for (std::size_t i = 0; i < last;) {
      const std::size_t length = CharLength(bytes, i);
      const auto c = static_cast<unsigned char>(bytes[i]);
      if (length == 1 && c == '<') {
        Open o;
        o.at = place(i);
        o.offset = reading.offset;
        o.before = reading.exact;
        o.beforeFolded = reading.folded;
        // The newest one at least four bytes back, else the oldest kept.
        const std::size_t oldest = remembered > kRecent ? remembered - kRecent : 0;
        std::size_t k = remembered;
        while (k - 1 > oldest && recent[(k - 1) % kRecent].offset + 4 > reading.offset) --k;
        tag.opens.push_back(o);
        tag.resumes.push_back(recent[(k - 1) % kRecent]);
      }
      for (std::size_t k = 0; k < length; ++k) {
        const auto b = static_cast<unsigned char>(bytes[i + k]);
        reading.exact = reading.exact * kBase + b + 1;
        const bool fold = length == 1 && b >= 'A' && b <= 'Z';
        reading.folded = reading.folded * kBase + (fold ? b + 32 : b) + 1;
      }
      for (std::size_t m = 0; m < 6; ++m) {
        std::uint8_t& matched = reading.matched[m];
        if (length == 1 && kMarkers[m][matched] == static_cast<char>(c))
          ++matched;
        else
          matched = length == 1 && c == '_' ? 1 : 0;
        if (matched == kMarkers[m].size()) {
          (m < 4 ? reading.begin : reading.end) = true;
          matched = 0;
        }
      }
      const bool blank =
          (length == 1 && c == ' ') || (length == 2 && bytes.compare(i, 2, "\xA1\xA1") == 0);
      if (!blank) {
        if (reading.firstContent == kNone) reading.firstContent = place(i);
        reading.lastContent = place(i + length - 1);
      }
      reading.offset += length;
      i += length;
      reading.next = place(i);
      remember();
    }
    tag.firstContent = reading.firstContent;
    tag.lastContent = reading.lastContent;
    tag.empty = reading.firstContent == kNone;
    tag.begin = reading.begin;
    tag.endOnly = !reading.begin && reading.end;
    // Hashes of the text from each "<" through the ">".
    const std::uint64_t exact = reading.exact * kBase + '>' + 1;
    const std::uint64_t folded = reading.folded * kBase + '>' + 1;
    const std::size_t size = reading.offset + 1;
    for (Open& o : tag.opens) {
      o.length = size - o.offset;
      const std::uint64_t shift = PowerOfBase(o.length);
      o.exact = exact - o.before * shift;
      o.folded = folded - o.beforeFolded * shift;
    }
    return true;
  }

  void Add(Tag tag) {
    for (const Open& open : tag.opens) folded_.emplace(Key(open.length, open.folded), open.at);
    if (tag.begin) begins_.insert(tag.start);
    if (tag.endOnly) endOnlys_.insert(tag.start);
    if (tag.empty) empties_.insert(tag.start);
    const std::size_t start = tag.start;
    tags_.emplace(start, std::move(tag));
  }

  TagIt Remove(TagIt it) {
    Tag& tag = it->second;
    for (std::size_t k = 0; k < tag.opens.size(); ++k) {
      const Open& open = tag.opens[k];
      folded_.erase({Key(open.length, open.folded), open.at});
      if (k < tag.blockKeys.size()) blockStarts_.erase({tag.blockKeys[k], open.at});
    }
    begins_.erase(tag.start);
    endOnlys_.erase(tag.start);
    empties_.erase(tag.start);
    return tags_.erase(it);
  }

  // A begin tag with no other begin tag before the next end tag starts a block there: each of
  // its "<" is filed under the hash of the text from it through that end tag, so the copies of
  // a block are found by that text's hash. While the tag stands, nothing between it and the
  // end tag can be cut (a cut starts at a begin tag's text), so the entry stays true.
  void IndexBlockStart(std::size_t start) {
    auto it = tags_.find(start);
    if (it == tags_.end()) return;
    Tag& tag = it->second;
    if (!tag.begin || !tag.blockKeys.empty()) return;
    auto end = endOnlys_.upper_bound(start);
    if (end == endOnlys_.end()) return;
    auto nextBegin = begins_.upper_bound(start);
    if (nextBegin != begins_.end() && *nextBegin < *end) return;
    std::string rest;
    Append(rest, tag.end + 1, tags_.at(*end).end + 1);
    const std::uint64_t restHash = Extend(0, rest);
    const std::uint64_t shift = PowerOfBase(rest.size());
    for (const Open& open : tag.opens) {
      const std::uint64_t key = Key(open.length + rest.size(), open.exact * shift + restHash);
      blockStarts_.emplace(key, open.at);
      tag.blockKeys.push_back(key);
    }
  }

  // --- the passes ------------------------------------------------------------------------

  // The first place at or after `from` where `entry` stands in any case, or kNone.
  std::size_t FirstInAnyCase(std::string_view entry, std::size_t from) const {
    const std::string folded = Folded(entry);
    const std::uint64_t key = Key(entry.size(), Extend(0, folded));
    for (auto at = folded_.lower_bound({key, from}); at != folded_.end() && at->first == key; ++at)
      if (Folded(Take(at->second, entry.size())) == folded) return at->second;
    return kNone;
  }

  // The position `count` bytes of the text left before `at`, or kNone.
  std::size_t Back(std::size_t at, std::size_t count) const {
    auto it = std::prev(kept_.upper_bound(at));
    for (std::size_t pos = at;;) {
      if (count <= pos - it->first) return pos - count;
      count -= pos - it->first;
      if (it == kept_.begin()) return kNone;
      pos = (--it)->second;
    }
  }

  // Every place where `block` stands exactly, left to right without overlapping.
  std::vector<std::pair<std::size_t, std::size_t>> Copies(const std::string& block,
                                                          const std::string& beginEntry) const {
    // In a copy of a block that its first end tag closes, the last begin tag before that end
    // tag stands where IndexBlockStart filed it, under the rest of the block. Any other block
    // is looked for wherever its begin tag stands.
    const std::size_t lastBegin = LastBeginBeforeClosingTag(block);
    std::vector<std::pair<std::size_t, std::size_t>> copies;
    auto tryAt = [&](std::size_t at) {
      if (at == kNone || (!copies.empty() && at <= copies.back().second)) return;
      const std::size_t last = MatchAt(at, block);
      if (last != kNone) copies.emplace_back(at, last);
    };
    if (lastBegin != kNone) {
      const std::string_view rest = std::string_view(block).substr(lastBegin);
      const std::uint64_t key = Key(rest.size(), Extend(0, rest));
      for (auto at = blockStarts_.lower_bound({key, 0});
           at != blockStarts_.end() && at->first == key; ++at)
        tryAt(Back(at->second, lastBegin));
    } else {
      const std::uint64_t key = Key(beginEntry.size(), Extend(0, Folded(beginEntry)));
      for (auto at = folded_.lower_bound({key, 0}); at != folded_.end() && at->first == key; ++at)
        tryAt(at->second);
    }
    return copies;
  }

  // Cuts [from, through] (a "<" through a ">"). The text behind the cut is listed as before
  // (the cut ends with a ">"), unless the cut starts inside a tag: that tag then reaches on to
  // the next ">" behind the cut, taking in the tag that ended there.
  void CutBlock(std::size_t from, std::size_t through) {
    std::optional<Tag> joined;
    auto it = std::prev(tags_.upper_bound(from));  // the cut's "<" stands in a kept tag
    if (it->first < from) joined = it->second;
    while (it != tags_.end() && it->first <= through) it = Remove(it);
    Cut(from, through);
    std::size_t before = from;
    if (joined) {
      Tag tag;
      if (Read(joined->start, tag, &*joined, from)) {
        for (auto swallowed = tags_.upper_bound(through);
             swallowed != tags_.end() && swallowed->first <= tag.end;)
          swallowed = Remove(swallowed);
        const std::size_t start = tag.start;
        Add(std::move(tag));
        IndexBlockStart(start);
      }
      before = joined->start;
    }
    // The begin tag before the cut may now be the last one before an end tag.
    auto previous = begins_.lower_bound(before);
    if (previous != begins_.begin()) IndexBlockStart(*std::prev(previous));
  }

  // One pass; false when it removes nothing.
  bool Pass() {
    if (begins_.empty()) return false;
    auto end = endOnlys_.upper_bound(*begins_.begin());
    if (end == endOnlys_.end()) return false;
    if (!empties_.empty() && *empties_.begin() < *end) return false;  // not listed
    const std::string beginEntry = Entry(tags_.at(*std::prev(begins_.lower_bound(*end))));
    const std::string endEntry = Entry(tags_.at(*end));
    // The text between the first place of the begin tag and the first end tag after it.
    std::string middle;
    const std::size_t first = FirstInAnyCase(beginEntry, 0);
    if (first != kNone) {
      const std::size_t after = Kept(std::prev(tags_.upper_bound(first))->second.end + 1);
      const std::size_t close = FirstInAnyCase(endEntry, after);
      if (close != kNone) Append(middle, after, close);
    }
    const std::string block = beginEntry + middle + endEntry;
    const auto copies = Copies(block, beginEntry);
    if (copies.empty()) return false;
    for (const auto& [from, through] : copies) CutBlock(from, through);
    return true;
  }

  std::string_view text_;
  std::size_t size_;
  std::string readBytes_;  // Read's buffers, kept between calls
  std::vector<std::pair<std::size_t, std::size_t>> readStretches_;
  std::map<std::size_t, std::size_t> kept_;  // stretches left: start -> end (exclusive)
  std::map<std::size_t, Tag> tags_;          // every tag of the text, also behind an empty one
  std::set<std::size_t> begins_, endOnlys_, empties_;
  // Every "<" by the hash of Folded(the text from it to the next ">"), in text order.
  std::set<std::pair<std::uint64_t, std::size_t>> folded_;
  // Block starts by the hash of the text from them through their end tag, in text order.
  std::set<std::pair<std::uint64_t, std::size_t>> blockStarts_;
};

}  // namespace

std::string RemoveRelatedBlocksPassByPass(std::string_view description) {
  return Passes(description).Run();
}

}  // namespace cenlu

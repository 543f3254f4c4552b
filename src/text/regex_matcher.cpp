#include "text/regex_matcher.h"

#include "text/charset_convert.h"
#include "text/encoding.h"
#include "text/text_patterns.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace cenlu {

namespace {

// A lazy "[\s\S]*?" costs about one step per character, so 50 million steps carry a match
// across a 16 MB description three times over, while a runaway pattern (nested quantifiers)
// gives up within a second instead of hanging a job.
constexpr std::uint32_t kMatchLimit = 50'000'000;
constexpr std::uint32_t kDepthLimit = 1'000'000;
constexpr std::uint32_t kHeapLimitKib = 512 * 1024;
constexpr std::size_t kJitStackStart = 32 * 1024;
constexpr std::size_t kJitStackMax = 16 * 1024 * 1024;

template <typename T, void (*Free)(T*)>
struct Owned {
  T* p = nullptr;
  Owned() = default;
  explicit Owned(T* value) : p(value) {}
  ~Owned() {
    if (p != nullptr) Free(p);
  }
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
};

using Code = Owned<pcre2_code, pcre2_code_free>;
using CompileContext = Owned<pcre2_compile_context, pcre2_compile_context_free>;
using MatchContext = Owned<pcre2_match_context, pcre2_match_context_free>;
using MatchData = Owned<pcre2_match_data, pcre2_match_data_free>;
using JitStack = Owned<pcre2_jit_stack, pcre2_jit_stack_free>;

std::size_t Utf8Length(unsigned char lead) {
  if (lead < 0xC0) return 1;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  return 4;
}

// Where a place in the UTF-8 subject the engine sees stands in the subject's own bytes. The
// conversion turns every character (CharLength) into one character, a byte that starts none
// into "?", so the two texts are walked in step. Results are cut from the subject itself: a
// converted result would hold "?" for such a byte, and the caller would then not find the text
// it collected (a hidden table that is never taken out again, a tag that is never replaced).
// A subject that converted without a "?" converts back byte for byte, so its results are
// converted back instead of walking the subject.
class SubjectPlaces {
 public:
  SubjectPlaces(std::string_view bytes, std::string_view utf8, bool convertedWhole)
      : bytes_(bytes), utf8_(utf8), convertBack_(convertedWhole) {
    ascii_ = bytes.size() == utf8.size() && text_internal::IsAscii(bytes);
  }

  // The byte offset of UTF-8 offset `u` (a character start), or npos when the texts do not
  // walk in step (a conversion that is not one character for one).
  std::size_t ByteOffset(std::size_t u) {
    if (ascii_) return u;
    if (broken_ || u > utf8_.size()) return kUnknown;
    if (u == utf8_.size()) return bytes_.size();  // a cut unit at the end is one "?"
    if (u < u_) {
      // Behind the walk (a group before the match): from the last place kept at or before it.
      auto back = std::upper_bound(kept_.begin(), kept_.end(), std::make_pair(u, kUnknown));
      std::tie(u_, b_) =
          back == kept_.begin() ? std::make_pair(std::size_t(0), std::size_t(0)) : *std::prev(back);
    }
    while (u_ < u) {
      if (b_ >= bytes_.size()) return Broken();
      const auto c = static_cast<unsigned char>(utf8_[u_]);
      if (c < 0x80 && static_cast<unsigned char>(bytes_[b_]) < 0x80) {
        // A run of ASCII stands the same in both.
        std::size_t run = 0;
        std::size_t most = std::min(u - u_, bytes_.size() - b_);
        while (run < most && static_cast<unsigned char>(bytes_[b_ + run]) < 0x80 &&
               bytes_[b_ + run] == utf8_[u_ + run])
          ++run;
        if (run == 0) return Broken();
        u_ += run;
        b_ += run;
      } else {
        const std::size_t unit = CharLength(bytes_, b_);
        // A character of several bytes is one non-ASCII character or "?"; a single high byte
        // is "?".
        if (c < 0x80 ? c != '?' : unit == 1) return Broken();
        u_ += Utf8Length(c);
        b_ += unit;
      }
      if (u_ >= (kept_.empty() ? 0 : kept_.back().first) + kKeepEvery) kept_.emplace_back(u_, b_);
    }
    return u_ == u ? b_ : Broken();
  }

  // The texts of the `pairs` offset pairs of a match (unset pairs give ""). The offsets are
  // looked up in ascending order, so the walk goes over each stretch of the subject once.
  std::vector<std::string> Texts(const PCRE2_SIZE* ovector, std::size_t pairs) {
    if (convertBack_ && !ascii_) {
      std::vector<std::string> texts(pairs);
      for (std::size_t i = 0; i < pairs; ++i) {
        const PCRE2_SIZE begin = ovector[2 * i];
        const PCRE2_SIZE end = ovector[2 * i + 1];
        if (begin != PCRE2_UNSET && end != PCRE2_UNSET && end > begin)
          texts[i] = text_internal::Utf8ToByteTextExact(utf8_.substr(begin, end - begin));
      }
      return texts;
    }
    std::vector<std::size_t> offsets;
    offsets.reserve(2 * pairs);
    for (std::size_t i = 0; i < 2 * pairs; ++i)
      if (ovector[i] != PCRE2_UNSET) offsets.push_back(ovector[i]);
    std::sort(offsets.begin(), offsets.end());
    offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
    std::vector<std::size_t> places(offsets.size());
    for (std::size_t i = 0; i < offsets.size(); ++i) places[i] = ByteOffset(offsets[i]);
    auto place = [&](std::size_t u) {
      return places[std::lower_bound(offsets.begin(), offsets.end(), u) - offsets.begin()];
    };
    std::vector<std::string> texts(pairs);
    for (std::size_t i = 0; i < pairs; ++i) {
      const PCRE2_SIZE begin = ovector[2 * i];
      const PCRE2_SIZE end = ovector[2 * i + 1];
      if (begin == PCRE2_UNSET || end == PCRE2_UNSET || end <= begin) continue;
      const std::size_t from = place(begin);
      const std::size_t to = place(end);
      if (from == kUnknown || to == kUnknown || to < from)
        texts[i] = text_internal::Utf8ToByteTextExact(utf8_.substr(begin, end - begin));
      else
        texts[i] = std::string(bytes_.substr(from, to - from));
    }
    return texts;
  }

 private:
  static constexpr std::size_t kUnknown = std::string_view::npos;
  static constexpr std::size_t kKeepEvery = 64 * 1024;

  std::size_t Broken() {
    broken_ = true;
    return kUnknown;
  }

  std::string_view bytes_;
  std::string_view utf8_;
  bool convertBack_;
  bool ascii_ = false;
  bool broken_ = false;
  std::size_t u_ = 0;
  std::size_t b_ = 0;
  std::vector<std::pair<std::size_t, std::size_t>> kept_;  // places passed, for going back
};

bool IsLimit(int rc) {
  return rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT ||
         rc == PCRE2_ERROR_HEAPLIMIT || rc == PCRE2_ERROR_JIT_STACKLIMIT ||
         rc == PCRE2_ERROR_NOMEMORY;
}

}  // namespace

RegexMatcher::RegexMatcher() = default;
RegexMatcher::~RegexMatcher() = default;

bool RegexMatcher::Execute(std::string_view pattern, std::string_view subject, bool caseSensitive,
                           bool multiline, bool global, bool quoteToken) {
  matches_.clear();
  haveList_ = false;
  hitLimit_ = false;

  std::string bytePattern(pattern);
  if (quoteToken) bytePattern = ReplaceAll(bytePattern, "#引号", "\"", true);
  std::string utf8Pattern = GbkToUtf8(bytePattern);
  std::string utf8Subject;
  const bool convertedWhole =
      text_internal::Convert(text_internal::Direction::kByteTextToUtf8, subject, utf8Subject);

  CompileContext compileContext(pcre2_compile_context_create(nullptr));
  if (compileContext.p == nullptr) return false;
  // Line breaks as the ECMAScript family knows them: "." stops at CR and LF.
  pcre2_set_newline(compileContext.p, PCRE2_NEWLINE_ANYCRLF);
  std::uint32_t options = PCRE2_UTF | PCRE2_ALT_BSUX | PCRE2_ALLOW_EMPTY_CLASS |
                          PCRE2_MATCH_UNSET_BACKREF | PCRE2_DOLLAR_ENDONLY |
                          PCRE2_NEVER_BACKSLASH_C;
  if (!caseSensitive) options |= PCRE2_CASELESS;
  if (multiline) options |= PCRE2_MULTILINE;
  int errorCode = 0;
  PCRE2_SIZE errorOffset = 0;
  Code code(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(utf8Pattern.data()), utf8Pattern.size(),
                          options, &errorCode, &errorOffset, compileContext.p));
  if (code.p == nullptr) return false;

  MatchContext matchContext(pcre2_match_context_create(nullptr));
  if (matchContext.p == nullptr) return false;
  pcre2_set_match_limit(matchContext.p, kMatchLimit);
  pcre2_set_depth_limit(matchContext.p, kDepthLimit);
  pcre2_set_heap_limit(matchContext.p, kHeapLimitKib);
  const bool jit = pcre2_jit_compile(code.p, PCRE2_JIT_COMPLETE) == 0;
  // Compiled code runs on 32 KB of the thread's own stack; a match that needs more gets a
  // larger stack for the rest of this call. No stack is kept per thread: the Windows build's
  // thread-local objects are destroyed after their storage is gone, and a row worker crashed
  // on its way out.
  JitStack largeStack;

  MatchData matchData(pcre2_match_data_create_from_pattern(code.p, nullptr));
  if (matchData.p == nullptr) return false;
  std::uint32_t groupCount = 0;
  pcre2_pattern_info(code.p, PCRE2_INFO_CAPTURECOUNT, &groupCount);

  auto subjectPtr = reinterpret_cast<PCRE2_SPTR>(utf8Subject.data());
  std::size_t length = utf8Subject.size();
  // The converter writes valid UTF-8; the first match call checks it once, the rest skip it.
  std::uint32_t matchOptions = 0;
  std::size_t offset = 0;
  std::vector<Match> found;
  SubjectPlaces places(subject, utf8Subject, convertedWhole);
  while (offset <= length) {
    int rc =
        pcre2_match(code.p, subjectPtr, length, offset, matchOptions, matchData.p, matchContext.p);
    if (rc == PCRE2_ERROR_JIT_STACKLIMIT && jit && largeStack.p == nullptr) {
      largeStack.p = pcre2_jit_stack_create(kJitStackStart, kJitStackMax, nullptr);
      if (largeStack.p != nullptr) {
        pcre2_jit_stack_assign(matchContext.p, nullptr, largeStack.p);
        continue;  // the same search again
      }
    }
    matchOptions |= PCRE2_NO_UTF_CHECK;
    if (rc == PCRE2_ERROR_NOMATCH) break;
    if (rc < 0) {
      // The matches so far are dropped: a caller would take them for the whole list.
      hitLimit_ = IsLimit(rc);
      return false;
    }
    PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(matchData.p);
    // rc - 1 is the highest group that took part; the groups above it are empty.
    std::vector<std::string> texts = places.Texts(ovector, static_cast<std::size_t>(rc));
    texts.resize(std::size_t(groupCount) + 1);
    Match match;
    match.whole = std::move(texts[0]);
    match.groups.assign(std::make_move_iterator(texts.begin() + 1),
                        std::make_move_iterator(texts.end()));
    found.push_back(std::move(match));
    if (!global) break;
    std::size_t end = ovector[1];
    if (end <= ovector[0] || end <= offset) {
      // An empty match (or one that ends where the search began) moves on by one character,
      // as lastIndex does in the ECMAScript family.
      std::size_t at = std::max(end, offset);
      if (at >= length) break;
      offset = at + Utf8Length(static_cast<unsigned char>(utf8Subject[at]));
    } else {
      offset = end;
    }
  }
  matches_ = std::move(found);
  haveList_ = true;
  return true;
}

int RegexMatcher::Count() const { return haveList_ ? static_cast<int>(matches_.size()) : 0; }

std::string RegexMatcher::MatchText(int match) const {
  if (match < 1 || match > Count()) return {};
  return matches_[match - 1].whole;
}

std::string RegexMatcher::SubMatchText(int match, int group) const {
  if (match < 1 || match > Count()) return {};
  const Match& m = matches_[match - 1];
  if (group < 1 || group > static_cast<int>(m.groups.size())) return {};
  return m.groups[group - 1];
}

}  // namespace cenlu

#include "text/regex_matcher.h"

#include "text/charset_convert.h"
#include "text/encoding.h"
#include "text/text_patterns.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <cstdint>
#include <string>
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

std::string ToByteText(const std::string& subject, PCRE2_SIZE begin, PCRE2_SIZE end) {
  if (begin == PCRE2_UNSET || end == PCRE2_UNSET || end <= begin) return {};
  return text_internal::Utf8ToByteTextExact(std::string_view(subject).substr(begin, end - begin));
}

}  // namespace

RegexMatcher::RegexMatcher() = default;
RegexMatcher::~RegexMatcher() = default;

bool RegexMatcher::Execute(std::string_view pattern, std::string_view subject, bool caseSensitive,
                           bool multiline, bool global, bool quoteToken) {
  matches_.clear();
  haveList_ = false;

  std::string bytePattern(pattern);
  if (quoteToken) bytePattern = ReplaceAll(bytePattern, "#引号", "\"", true);
  std::string utf8Pattern = GbkToUtf8(bytePattern);
  std::string utf8Subject = GbkToUtf8(subject);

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
    if (rc < 0) return false;  // limits hit or invalid subject: no match list
    PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(matchData.p);
    Match match;
    match.whole = ToByteText(utf8Subject, ovector[0], ovector[1]);
    match.groups.reserve(groupCount);
    for (std::uint32_t g = 1; g <= groupCount; ++g) {
      if (static_cast<int>(g) < rc) {
        match.groups.push_back(ToByteText(utf8Subject, ovector[2 * g], ovector[2 * g + 1]));
      } else {
        match.groups.emplace_back();
      }
    }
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

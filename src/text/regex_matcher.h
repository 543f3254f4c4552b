#pragma once
// A regular-expression object in an ECMAScript-family dialect (the dialect the item page and
// description patterns are written in), on PCRE2 (UTF mode, JIT). Subjects and results are
// byte text.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace cenlu {

class RegexMatcher {
 public:
  RegexMatcher();
  ~RegexMatcher();
  RegexMatcher(const RegexMatcher&) = delete;
  RegexMatcher& operator=(const RegexMatcher&) = delete;

  // True when the engine produced a match list (also an empty one); false when the pattern
  // cannot be compiled or run, or when the engine stopped at one of its limits (HitLimit).
  bool Execute(std::string_view pattern, std::string_view subject, bool caseSensitive = false,
               bool multiline = true, bool global = true, bool quoteToken = false);
  // True when the last Execute stopped at the engine's match, depth or memory limit: the
  // subject is too complex to search. No list is kept then, not even the matches before the
  // limit, since a list cut short would read as "nothing more to find".
  bool HitLimit() const { return hitLimit_; }
  int Count() const;
  // Match and group numbers count from 1; out of range gives "". The texts are the subject's
  // own bytes, also where a byte starts no character.
  std::string MatchText(int match) const;
  std::string SubMatchText(int match, int group) const;

 private:
  struct Match {
    std::string whole;
    std::vector<std::string> groups;
  };
  std::vector<Match> matches_;
  bool haveList_ = false;
  bool hitLimit_ = false;
};

}  // namespace cenlu

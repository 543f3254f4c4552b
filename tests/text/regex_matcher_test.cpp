/*
 * Checks which patterns RegexMatcher accepts, which matches and groups it hands out, and what is
 * left after a search that fails. A test calls Execute and then reads Count, MatchText and
 * SubMatchText, which number matches and groups from 1. Patterns and subjects are GB18030 byte
 * text, so some cases hold characters whose second byte is an ASCII character. The later tests use
 * large subjects to reach the match limit and to make matches run long or deep.
 */
#include "text/regex_matcher.h"

#include "support/test_support.h"
#include "text/encoding.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace cenlu {
namespace {

using List = std::vector<std::string>;

// After a search that failed or found nothing Count is 0, so the list is simply empty.
List Matches(const RegexMatcher& matcher) {
  List out;
  for (int i = 1; i <= matcher.Count(); ++i) out.push_back(matcher.MatchText(i));
  return out;
}

// The three flags stand in the order in which Execute takes them.
struct DialectCase {
  const char* name;
  std::string pattern;
  std::string subject;
  bool caseSensitive;
  bool multiline;
  bool global;
  List expected;
};

TEST(RegexMatcherTest, Dialect) {
  // The rows fix rules in which regular expression dialects differ. With multiline off, $ matches
  // only at the very end and not before a last line break. An empty class is allowed and matches
  // nothing. Empty matches move on by one character: x* on ab gives three, before a, before b and
  // at the end. In the row with 亅倈| three bytes equal |, but only the last is a character.
  const std::vector<DialectCase> cases = {
      {"lazy across lines",
       "<p>[\\s\\S]*?</p>",
       "<p>a\r\nb</p><p>c</p>",
       false,
       true,
       true,
       {"<p>a\r\nb</p>", "<p>c</p>"}},
      {"dot stops at LF", "a.b", "a\nb a-b", false, true, true, {"a-b"}},
      {"dot stops at CR", "a.b", "a\rb", false, true, true, {}},
      {"ignore case", "abc", "ABC abc", false, true, true, {"ABC", "abc"}},
      {"case-sensitive", "abc", "ABC abc", true, true, true, {"abc"}},
      {"multiline anchors",
       "^\\w+$",
       "one\r\ntwo\nthree",
       false,
       true,
       true,
       {"one", "two", "three"}},
      {"single-line anchors", "^\\w+$", "one\r\ntwo", false, false, true, {}},
      {"dollar only at the very end", "a$", "a\n", false, false, true, {}},
      {"non-global takes the first", "\\d+", "a1b22c333", false, true, false, {"1"}},
      {"global takes all", "\\d+", "a1b22c333", false, true, true, {"1", "22", "333"}},
      {"chinese characters", "宝贝+", "宝贝贝x宝贝", false, true, true, {"宝贝贝", "宝贝"}},
      {"class of chinese", "[贝宝]+", "x宝贝y", false, true, true, {"宝贝"}},
      {"dot takes a whole character", "a.c", "a😀c a宝c", false, true, true, {"a😀c", "a宝c"}},
      {"no match inside a character", "\\|", "亅倈|", false, true, true, {"|"}},
      {"ecmascript unicode escape", "\\u5B9D", "宝", false, true, true, {"宝"}},
      {"empty class matches nothing", "a[]", "a[]", false, true, true, {}},
      {"empty matches advance", "x*", "ab", false, true, true, {"", "", ""}},
      {"empty matches over characters", "", "宝贝", false, true, true, {"", "", ""}},
      {"empty and non-empty", "a*", "baa", false, true, true, {"", "aa", ""}},
  };
  for (const auto& c : cases) {
    if (test::SkipFourByteCase(c.subject)) continue;  // no code page 54936 on this host
    RegexMatcher matcher;
    ASSERT_TRUE(matcher.Execute(c.pattern, c.subject, c.caseSensitive, c.multiline, c.global))
        << c.name;
    EXPECT_EQ(Matches(matcher), c.expected) << c.name;
  }
}

// A group that took no part, a group number too high and a match number out of range all read as
// an empty string. A caller who must tell them apart has to compare with Count first.
TEST(RegexMatcherTest, Groups) {
  RegexMatcher matcher;
  ASSERT_TRUE(matcher.Execute("(\\w)(x)?(宝)", "a宝 bx宝"));
  ASSERT_EQ(matcher.Count(), 2);
  EXPECT_EQ(matcher.SubMatchText(1, 1), "a");
  EXPECT_EQ(matcher.SubMatchText(1, 2), "");  // took no part
  EXPECT_EQ(matcher.SubMatchText(1, 3), "宝");
  EXPECT_EQ(matcher.SubMatchText(2, 2), "x");
  EXPECT_EQ(matcher.SubMatchText(2, 4), "");
  EXPECT_EQ(matcher.SubMatchText(3, 1), "");
  EXPECT_EQ(matcher.SubMatchText(0, 1), "");
  EXPECT_EQ(matcher.MatchText(2), "bx宝");
  EXPECT_EQ(matcher.MatchText(0), "");
  EXPECT_EQ(matcher.MatchText(3), "");
}

// The text in the group has no GBK form, so a result that passed through GBK would come back as
// question marks.
TEST(RegexMatcherTest, ResultsKeepCharactersOutsideGbk) {
  if (!FourByteCharactersSupported()) GTEST_SKIP() << "no code page 54936 on this host";
  RegexMatcher matcher;
  ASSERT_TRUE(matcher.Execute("<b>(.*?)</b>", "<b>™❤😀</b>"));
  ASSERT_EQ(matcher.Count(), 1);
  EXPECT_EQ(matcher.SubMatchText(1, 1), "™❤😀");
}

// The sixth argument makes #引号 in the pattern stand for a double quote. Without it the token is
// searched for as written, which the subject does not contain, so the call succeeds with no match.
TEST(RegexMatcherTest, QuoteToken) {
  RegexMatcher matcher;
  ASSERT_TRUE(
      matcher.Execute("src=#引号(.*?)#引号", "<img src=\"a.jpg\">", false, true, true, true));
  ASSERT_EQ(matcher.Count(), 1);
  EXPECT_EQ(matcher.SubMatchText(1, 1), "a.jpg");
  ASSERT_TRUE(matcher.Execute("src=#引号(.*?)#引号", "<img src=\"a.jpg\">"));
  EXPECT_EQ(matcher.Count(), 0);
}

TEST(RegexMatcherTest, PatternThatDoesNotCompile) {
  RegexMatcher matcher;
  // The first search leaves three matches on purpose: the loop then shows that a pattern that does
  // not compile clears them instead of leaving old results readable.
  ASSERT_TRUE(matcher.Execute("a", "aaa"));
  EXPECT_EQ(matcher.Count(), 3);
  for (const char* pattern : {"(", "a)", "[a", "*a", "a{2,1}"}) {
    EXPECT_FALSE(matcher.Execute(pattern, "aaa")) << pattern;
    EXPECT_EQ(matcher.Count(), 0) << pattern;
    EXPECT_EQ(matcher.MatchText(1), "") << pattern;
  }
}

// Finding nothing is a success. Execute returns false only in the tests where the pattern does not
// compile or the search hits its limit.
TEST(RegexMatcherTest, NoMatchIsAnEmptyList) {
  RegexMatcher matcher;
  EXPECT_TRUE(matcher.Execute("z", "aaa"));
  EXPECT_EQ(matcher.Count(), 0);
  EXPECT_TRUE(matcher.Execute("a", ""));
  EXPECT_EQ(matcher.Count(), 0);
}

TEST(RegexMatcherTest, RunawayPatternStopsWithoutList) {
  RegexMatcher matcher;
  std::string subject(32, 'a');
  subject += "!";
  // (a+)+ can divide 32 letters in 2^31 ways, and each fails at the exclamation mark. Execute
  // returns false here as it does for a bad pattern; HitLimit tells the two apart.
  EXPECT_FALSE(matcher.Execute("(a+)+$", subject));
  EXPECT_TRUE(matcher.HitLimit());
  EXPECT_EQ(matcher.Count(), 0);
  // The next search starts afresh.
  EXPECT_TRUE(matcher.Execute("a", subject));
  EXPECT_FALSE(matcher.HitLimit());
  EXPECT_FALSE(matcher.Execute("(", subject));
  EXPECT_FALSE(matcher.HitLimit());
}

// A lazy picture-tag match longer than the match limit: the matches before it are not handed
// out as if they were all.
TEST(RegexMatcherTest, LimitAfterEarlierMatchesKeepsNoList) {
  std::string subject = "<img src=1><img src=2><img ";
  // This is 52,428,800 bytes. The lazy group grows by one character at a time, so this one tag
  // uses up the limit after two tags have already matched.
  subject.append(50u << 20, 'x');
  subject += ">";
  RegexMatcher matcher;
  EXPECT_FALSE(matcher.Execute("<img([\\s\\S]*?)>", subject));
  EXPECT_TRUE(matcher.HitLimit());
  EXPECT_EQ(matcher.Count(), 0);
  EXPECT_EQ(matcher.MatchText(1), "");
}

TEST(RegexMatcherTest, ResultsAreTheSubjectsOwnBytes) {
  struct Case {
    const char* name;
    std::string pattern;
    std::string subject;
    std::string whole;
    std::string group;
  };
  const std::vector<Case> cases = {
      {"byte that starts no character", "<b>(.*?)</b>", "\xF7<b>x\xF7</b>", "<b>x\xF7</b>",
       "x\xF7"},
      {"among characters", "<b>([\\s\\S]*?)</b>", "宝\x81<b>贝\xFF说\x80</b>",
       "<b>贝\xFF说\x80</b>", "贝\xFF说\x80"},
      {"lead byte cut at the end", "<b>([\\s\\S]*)", "<b>宝\x81", "<b>宝\x81", "宝\x81"},
      {"four-byte start cut at the end", "<b>([\\s\\S]*)", "<b>\x81\x30", "<b>\x81\x30",
       "\x81\x30"},
      {"question mark of its own", "<b>(.*?)</b>", "<b>?\xF7?</b>", "<b>?\xF7?</b>", "?\xF7?"},
  };
  for (const Case& c : cases) {
    RegexMatcher matcher;
    ASSERT_TRUE(matcher.Execute(c.pattern, c.subject)) << c.name;
    ASSERT_EQ(matcher.Count(), 1) << c.name;
    EXPECT_EQ(matcher.MatchText(1), c.whole) << c.name;
    EXPECT_EQ(matcher.SubMatchText(1, 1), c.group) << c.name;
  }
}

// Groups stand before their match's end; on a long subject each is found without walking the
// subject again from its start.
TEST(RegexMatcherTest, ManyGroupsOverALongSubjectWithStrayBytes) {
  std::string subject;
  // F7 cannot pair with the < after it, since 0x3C is neither a digit nor at least 0x40. Each
  // round thus adds one stray byte before its match, and an error in counting such bytes would
  // grow along the subject.
  for (int i = 0; i < 20000; ++i) subject += "宝\xF7<p>" + std::to_string(i) + "贝</p>";
  RegexMatcher matcher;
  ASSERT_TRUE(matcher.Execute("<p>(\\d+)(贝)</p>", subject));
  ASSERT_EQ(matcher.Count(), 20000);
  // The numbers in the text start at 0 and matches at 1, so match 19999 holds 19998.
  EXPECT_EQ(matcher.SubMatchText(19999, 1), "19998");
  EXPECT_EQ(matcher.SubMatchText(20000, 2), "贝");
  EXPECT_EQ(matcher.MatchText(20000), "<p>19999贝</p>");
}

// This lazy group covers 16 MiB and must stay under the match limit that the 50 MiB tag goes over.
// Together the two tests bound the limit from both sides.
TEST(RegexMatcherTest, LazyMatchOverLargeText) {
  std::string subject = "<div>";
  subject.append(16 * 1024 * 1024, 'x');
  subject += "\r\n宝</div>";
  RegexMatcher matcher;
  ASSERT_TRUE(matcher.Execute("<div>([\\s\\S]*?)</div>", subject));
  ASSERT_EQ(matcher.Count(), 1);
  // The 4 extra bytes are CR, LF and the two bytes of 宝.
  EXPECT_EQ(matcher.SubMatchText(1, 1).size(), 16u * 1024 * 1024 + 4);
}

// A match deeper than the thread's own stack area gets a larger one, on any thread, and the
// threads end cleanly (the program's row workers come and go with every run).
TEST(RegexMatcherTest, DeepMatchesOnThreadsThatEnd) {
  std::string subject;
  // The repeated group is entered once for each of the 100,000 letters, which is what makes the
  // match deep.
  for (int i = 0; i < 100000; ++i) subject += (i % 2) ? "b" : "a";
  subject += "c";
  std::vector<std::size_t> lengths(4);
  std::vector<std::thread> workers;
  for (std::size_t t = 0; t < lengths.size(); ++t) {
    // Each thread has its own matcher and writes its own element of lengths, so no lock is needed.
    // t is captured by value because the loop goes on changing it while the threads run.
    workers.emplace_back([&, t] {
      RegexMatcher matcher;
      // A failed search leaves the length at 0, and the comparison after the joins reports it from
      // the main thread.
      if (matcher.Execute("((a|b))*c", subject) && matcher.Count() == 1)
        lengths[t] = matcher.MatchText(1).size();
    });
  }
  for (std::thread& w : workers) w.join();
  for (std::size_t length : lengths) EXPECT_EQ(length, subject.size());
}

}  // namespace
}  // namespace cenlu

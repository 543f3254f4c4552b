/*
 * Checks searching, replacing, cutting out and trimming in GB18030 byte text, where the second
 * byte of a character can equal an ASCII character such as |. Positions count bytes from 1, and -1
 * means not found. FindText and ReplaceMany are also compared with ReferenceFind, a slow and
 * simple search, on random text from fixed seeds. CollectMatches builds a regular expression from
 * its markers while CollectBetween takes them as plain text, and their tests show where the
 * results differ.
 */
#include "text/text_patterns.h"

#include "text/encoding.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace cenlu {
namespace {

using List = std::vector<std::string>;

std::string Bytes(std::initializer_list<unsigned char> bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// Characters whose second byte is an ASCII character the searches look for.
TEST(TextPatternsTest, TrailByteCharactersAreWhatTheTestsAssume) {
  // 丄 and 乤 differ only in the second bytes A and a, so a search that folds case byte by byte
  // would take one for the other.
  EXPECT_EQ(std::string("亅"), Bytes({0x81, '|'}));
  EXPECT_EQ(std::string("倈"), Bytes({0x82, '|'}));
  EXPECT_EQ(std::string("乗"), Bytes({0x81, '\\'}));
  EXPECT_EQ(std::string("丄"), Bytes({0x81, 'A'}));
  EXPECT_EQ(std::string("乤"), Bytes({0x81, 'a'}));
  EXPECT_EQ(std::string("乕"), Bytes({0x81, '['}));
  EXPECT_EQ(std::string("亇"), Bytes({0x81, '}'}));
  EXPECT_EQ(std::string("😀"), Bytes({0x94, '9', 0xFC, '6'}));
}

struct FindCase {
  const char* name;
  std::string text;
  std::string what;
  long start;
  bool caseSensitive;
  long expected;
};

// A hit must start on a character, and a start inside one moves on to the next. In a宝贝 position 3
// is the second byte of 宝, so 贝 is found at 4, while the byte pair A6 B1 that spans the two
// characters is not found at all.
TEST(TextPatternsTest, FindText) {
  // The last two rows put the hit far from any byte that clearly ends a character. 200 letters,
  // four characters, a space and 亅 take 211 bytes, so the pipe is at 212. The 100 bytes B1 form 50
  // pairs and leave the pipe at 251 on its own; with an odd number of them it would be a second
  // byte.
  const std::vector<FindCase> cases = {
      {"first occurrence", "a<b>c<", "<", 1, false, 2},
      {"from start", "abcabc", "bc", 3, false, 5},
      {"start on the match", "abcabc", "bc", 5, false, 5},
      {"start below 1", "abc", "a", -7, false, 1},
      {"start past the end", "abc", "c", 4, false, -1},
      {"missing", "abc", "x", 1, false, -1},
      {"empty what", "abc", "", 1, false, -1},
      {"folds ascii", "xSRC=1", "src=", 1, false, 2},
      {"case-sensitive", "xSRC=1", "src=", 1, true, -1},
      {"case-sensitive later hit", "xSRC=src=", "src=", 1, true, 6},
      {"letters only, folded", "xyzABC", "abc", 1, false, 4},
      {"after chinese", "宝贝a", "a", 1, false, 5},
      {"chinese", "a宝贝宝", "贝宝", 1, false, 4},
      {"pipe inside a character", "亅倈", "|", 1, false, -1},
      {"pipe after characters", "亅倈|", "|", 1, false, 5},
      {"backslash inside a character", "乗", "\\", 1, false, -1},
      {"backslash after one", "乗乗\\", "\\", 1, false, 5},
      {"letter trail byte is not a letter", "丄乤", "a", 1, false, -1},
      {"letter trail byte, case-sensitive", "乤", "a", 1, true, -1},
      {"bracket trail byte", "乕亇[}", "[", 1, false, 5},
      {"digits inside a four-byte character", "😀", "9", 1, false, -1},
      {"digit after one", "😀6", "6", 1, false, 5},
      {"trail and lead look like the pattern", "\xB1\xA6\xB1\xB4", "\xA6\xB1", 1, false, -1},
      {"folded trail bytes compare exactly", "丄", Bytes({0x81, 'a'}), 1, false, -1},
      {"start inside a character", "a宝贝", "\xA6\xB1", 3, true, -1},
      {"start inside a character, next one found", "a宝贝", "贝", 3, true, 4},
      {"start inside the first character", "宝贝", "\xA6\xB1", 2, true, -1},
      {"space far behind the candidate", std::string(200, 'x') + "宝宝宝宝 亅|", "|", 1, false,
       212},
      {"long run without a space", std::string(150, ' ') + std::string(100, '\xB1') + "|", "|", 1,
       false, 251},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FindText(c.text, c.what, c.start, c.caseSensitive), c.expected) << c.name;
}

// The plain definition: try every character start in turn.
long ReferenceFind(const std::string& text, const std::string& what, long start,
                   bool caseSensitive) {
  auto fold = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
  // start counts from 1 and from counts from 0; a start below 1 means the beginning.
  std::size_t from = start < 1 ? 0 : start - 1;
  for (std::size_t i = 0; i < text.size(); i += CharLength(text, i)) {
    // Earlier characters are stepped over instead of jumped past, because the walk knows where
    // characters begin only when it starts at byte 0. The size test also keeps the comparison
    // below inside the text.
    if (i < from || what.empty() || text.size() - i < what.size()) continue;
    bool same = true;
    for (std::size_t k = 0; k < what.size() && same;) {
      // The pattern is walked by its own characters, so only single bytes are folded. The bytes of
      // longer characters must be equal: 81 41 does not match 81 61 even when case is ignored.
      std::size_t length = CharLength(what, k);
      for (std::size_t b = 0; b < length; ++b) {
        unsigned char t = text[i + k + b];
        unsigned char w = what[k + b];
        if (length == 1 && !caseSensitive ? fold(t) != fold(w) : t != w) same = false;
      }
      k += length;
    }
    if (same) return static_cast<long>(i) + 1;
  }
  return -1;
}

TEST(TextPatternsTest, FindTextAgreesWithCharacterByCharacterSearch) {
  // The single byte \x81 takes the piece behind it as its second byte when it can: followed by a
  // it becomes 乤. Text and pattern then divide into characters in ways the list does not show.
  const std::vector<std::string> pieces = {"a",  "A",  "|",  "\\", " ",    "宝", "贝",  "亅",
                                           "乗", "丄", "乤", "😀",  "\x81", "9",  "<img"};
  std::mt19937 random(20261213);
  auto pick = [&](int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += pieces[random() % pieces.size()];
    return out;
  };
  for (int round = 0; round < 3000; ++round) {
    std::string text = pick(1 + random() % 120);
    // One or two pieces keep the pattern short enough to occur often in the text.
    std::string what = pick(1 + random() % 2);
    bool caseSensitive = random() % 2 == 0;
    std::vector<long> starts;
    // Only positions where a character begins are offered as a start. The text has at least one
    // piece, so the list is not empty and the modulo below does not divide by zero.
    for (std::size_t i = 0; i < text.size(); i += CharLength(text, i)) starts.push_back(i + 1);
    long start = starts[random() % starts.size()];
    ASSERT_EQ(FindText(text, what, start, caseSensitive),
              ReferenceFind(text, what, start, caseSensitive))
        << "text " << text << " what " << what << " start " << start;
  }
}

TEST(TextPatternsTest, ReplaceManyAgreesWithRepeatedReferenceSearch) {
  // There is no lone lead byte among these pieces, so the position behind a hit is again the
  // beginning of a character.
  const std::vector<std::string> pieces = {"a", "A", "|", "\\", "宝", "亅", "乗", "乤", "😀", "9"};
  std::mt19937 random(7);
  auto pick = [&](int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += pieces[random() % pieces.size()];
    return out;
  };
  for (int round = 0; round < 2000; ++round) {
    std::string text = pick(random() % 80);
    std::string what = pick(1 + random() % 2);
    bool caseSensitive = random() % 2 == 0;
    std::string expected;
    long pos = 1;
    // Builds the expected text by copying what lies before each hit, adding # and going on behind
    // the hit. For a|a and the pattern | the hit is at 2, which gives a#, and the rest from
    // position 3 completes a#a.
    for (long at = ReferenceFind(text, what, pos, caseSensitive); at > 0;
         at = ReferenceFind(text, what, pos, caseSensitive)) {
      expected += text.substr(pos - 1, at - pos) + "#";
      pos = at + static_cast<long>(what.size());
    }
    // After a hit at the very end pos - 1 equals the text's size, for which substr gives an empty
    // string.
    expected += text.substr(pos - 1);
    ASSERT_EQ(ReplaceMany(text, {{what, "#"}}, 1, -1, caseSensitive), expected)
        << "text " << text << " what " << what;
  }
}

TEST(TextPatternsTest, FindTextFarIntoLongChineseText) {
  // Many candidates inside characters before the real one, far from any boundary hint.
  std::string text;
  // Both characters end in the byte |, which makes 40,000 false candidates. A round adds 4 bytes,
  // so the real pipe stands at 80,001.
  for (int i = 0; i < 20000; ++i) text += "亅倈";
  text += "|end";
  EXPECT_EQ(FindText(text, "|"), static_cast<long>(20000 * 4 + 1));
  EXPECT_EQ(FindText(text, "|E", 1, false), static_cast<long>(20000 * 4 + 1));
  EXPECT_EQ(FindText(text, "|E", 1, true), -1);
}

struct ReplaceCase {
  const char* name;
  std::string text;
  std::string find;
  std::string with;
  bool caseSensitive;
  std::string expected;
};

// The search goes on behind each replaced piece. In aaa the pattern aa is replaced once and the
// last a stays, giving ba. Replacing a by aa gives six letters and ends, because inserted text is
// not looked at again.
TEST(TextPatternsTest, ReplaceAll) {
  const std::vector<ReplaceCase> cases = {
      {"every occurrence", "a-b-c", "-", "+", true, "a+b+c"},
      {"no overlap", "aaa", "aa", "b", true, "ba"},
      {"inserted text not searched again", "aaa", "a", "aa", true, "aaaaaa"},
      {"case-sensitive when asked", "aAa", "a", "x", true, "xAx"},
      {"folded otherwise", "aAa", "a", "x", false, "xxx"},
      {"empty find changes nothing", "abc", "", "x", true, "abc"},
      {"not inside characters", "亅|倈", "|", "/", true, "亅/倈"},
      {"backslash", "乗\\乗", "\\", "/", true, "乗/乗"},
      {"chinese", "宝贝宝贝", "贝", "物", true, "宝物宝物"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ReplaceAll(c.text, c.find, c.with, c.caseSensitive), c.expected) << c.name;
}

struct BetweenCase {
  const char* name;
  std::string text;
  std::string left;
  std::string right;
  long start;
  std::string expected;
  long next;
};

// next is the position behind the right marker: in a<b>c the > is at 4, so next is 5. One pipe
// cannot be both markers of a pair, so |a| gives a and next 4. Touching markers give an empty
// value with a valid next.
TEST(TextPatternsTest, TextBetween) {
  const std::vector<BetweenCase> cases = {
      {"basic", "a<b>c", "<", ">", 1, "b", 5},
      {"right missing", "a<b>c", "<", "x", 1, "", -1},
      {"left missing", "a<b>c", "[", ">", 1, "", -1},
      {"folds case", "<img SRC=x.jpg>", "src=", ">", 1, "x.jpg", 16},
      {"markers touch", "a<>c", "<", ">", 1, "", 4},
      {"markers never overlap", "|a|", "|", "|", 1, "a", 4},
      {"from start", "<1><2>", "<", ">", 4, "2", 7},
      {"start below 1", "<1>", "<", ">", 0, "1", 4},
      {"start past the end", "<1>", "<", ">", 9, "", -1},
      {"chinese markers", "名称：宝贝；", "：", "；", 1, "宝贝", 13},
      {"marker byte inside a character", "亅x|y|", "|", "|", 1, "y", 7},
  };
  for (const auto& c : cases) {
    // No row expects 123, so a call that leaves next untouched fails.
    long next = 123;
    EXPECT_EQ(TextBetween(c.text, c.left, c.right, c.start, &next), c.expected) << c.name;
    EXPECT_EQ(next, c.next) << c.name;
  }
  EXPECT_EQ(TextBetween("a<b>c", "<", ">"), "b");
}

TEST(TextPatternsTest, TextBetweenLoopsWithNext) {
  std::string text = "<a><b><c>";
  List got;
  long next = 1;
  while (true) {
    // next goes in as the start and comes back as the position behind the right marker: 1, 4, 7,
    // 10 and then -1.
    std::string value = TextBetween(text, "<", ">", next, &next);
    // The loop ends on next and not on an empty value, since markers that touch give an empty
    // value too.
    if (next < 0) break;
    got.push_back(value);
  }
  EXPECT_EQ(got, (List{"a", "b", "c"}));
}

// Each pair works on the result of the pair before it, so the order matters. With a to b first, a
// ends as c; with b to c first, ab becomes ac and then bc. In the last check two line breaks
// appear only after the first pair, and the second pair joins them. A pair with nothing to find is
// passed over.
TEST(TextPatternsTest, ReplaceManyChainsPairs) {
  EXPECT_EQ(ReplaceMany("a", {{"a", "b"}, {"b", "c"}}), "c");
  EXPECT_EQ(ReplaceMany("ab", {{"b", "c"}, {"a", "b"}}), "bc");
  EXPECT_EQ(ReplaceMany("A-a", {{"a", "x"}}), "x-x");
  EXPECT_EQ(ReplaceMany("A-a", {{"a", "x"}}, 1, -1, true), "A-x");
  EXPECT_EQ(ReplaceMany("abc", {{"", "x"}, {"b", ""}}), "ac");
  EXPECT_EQ(ReplaceMany("a|亅|", {{"|", "｜"}}), "a｜亅｜");
  std::vector<ReplacePair> pairs = {{"<br>", "\r\n"}, {"\r\n\r\n", "\r\n"}};
  EXPECT_EQ(ReplaceMany("x<BR><br>y", pairs), "x\r\ny");
}

TEST(TextPatternsTest, ReplaceManyCountAndStart) {
  struct Case {
    const char* name;
    long start;
    long count;
    std::string expected;
  };
  // A count of -1 sets no limit and 0 changes nothing. With start 3 the first two bytes are copied
  // unchanged, so aaaa gives aabb.
  const std::vector<Case> cases = {
      {"all", 1, -1, "bbbb"},
      {"first only", 1, 1, "baaa"},
      {"two", 1, 2, "bbaa"},
      {"zero", 1, 0, "aaaa"},
      {"bytes before start kept", 3, -1, "aabb"},
      {"start and count", 2, 1, "abaa"},
      {"start below 1", -3, 1, "baaa"},
      {"start past the end", 9, -1, "aaaa"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ReplaceMany("aaaa", {{"a", "b"}}, c.start, c.count), c.expected) << c.name;
  // The count holds for each pair on its own.
  EXPECT_EQ(ReplaceMany("aabb", {{"a", "x"}, {"b", "y"}}, 1, 1), "xayb");
}

TEST(TextPatternsTest, MarkerToPattern) {
  struct Case {
    std::string marker;
    std::string pattern;
  };
  // Question mark, star, plus and all brackets are escaped, while dot, caret, dollar, pipe and
  // backslash keep their pattern meaning. A CR LF pair becomes a backslash and an n; a CR or LF on
  // its own stays as it is.
  const std::vector<Case> cases = {
      {"a.b", "a.b"},
      {"x}", "x\\}"},
      {"#引号", "\""},
      {"src=#引号http", "src=\"http"},
      {"?*+[](){}", "\\?\\*\\+\\[\\]\\(\\)\\{\\}"},
      {"a\r\nb", "a\\nb"},
      {"a\nb\r", "a\nb\r"},
      {"^$|\\.", "^$|\\."},
      {"乕亇", "乕亇"},  // brackets as second bytes stay as they are
  };
  for (const auto& c : cases) EXPECT_EQ(MarkerToPattern(c.marker), c.pattern) << c.marker;
}

TEST(TextPatternsTest, CollectMatches) {
  // The old entry shows that the list is emptied first and not added to.
  List out{"old"};
  EXPECT_EQ(CollectMatches("<IMG src=1><img src=2>", "<img", ">", out,
                           {.withLeft = true, .withRight = true}),
            2);
  EXPECT_EQ(out, (List{"<img src=1>", "<img src=2>"}));

  // The pipe that closes a is used up by that match, so b has no left marker any more.
  // CollectBetween gives two entries for the same text.
  EXPECT_EQ(CollectMatches("|a|b|", "|", "|", out), 1);
  EXPECT_EQ(out, (List{"a"}));
  // A bare pipe in a marker is matched as a character here, although MarkerToPattern leaves it
  // unescaped.
  EXPECT_EQ(CollectMatches("x|1;x|2;", "x|", ";", out), 2);
  EXPECT_EQ(out, (List{"1", "2"}));
  EXPECT_EQ(CollectMatches("x|1;", "x\\|", ";", out), 1);  // already escaped by the caller
  EXPECT_EQ(out, (List{"1"}));

  // An entry over maxLength is left out, not shortened, and the search goes on to 12.
  EXPECT_EQ(CollectMatches("<1234><12>", "<", ">", out, {.maxLength = 3}), 1);
  EXPECT_EQ(out, (List{"12"}));

  // The value between the markers may run across line breaks, and the breaks inside it are kept.
  EXPECT_EQ(CollectMatches("<a>\r\n<b\r\nc>", "<", ">", out, {.prefix = "[", .suffix = "]"}), 2);
  EXPECT_EQ(out, (List{"[a]", "[b\r\nc]"}));

  // "." in a marker keeps its pattern meaning.
  EXPECT_EQ(CollectMatches("axb1;", "a.b", ";", out), 1);
  EXPECT_EQ(out, (List{"1"}));

  // The marker text as given goes into the entry, not what matched.
  EXPECT_EQ(
      CollectMatches("SRC=\"x.jpg\" src=\"y.jpg\"", "src=#引号", "#引号", out, {.withRight = true}),
      2);
  EXPECT_EQ(out, (List{"x.jpg#引号", "y.jpg#引号"}));

  EXPECT_EQ(CollectMatches("http://a/宝贝.jpg\"", "http", "\"", out, {.withLeft = true}), 1);
  EXPECT_EQ(out, (List{"http://a/宝贝.jpg"}));
}

TEST(TextPatternsTest, CollectMatchesDoesNotStartInsideCharacters) {
  List out;
  // The pipe inside 亅 must not open a match, or the first entry would be x.
  EXPECT_EQ(CollectMatches("亅x|y|", "|", "|", out), 1);
  EXPECT_EQ(out, (List{"y"}));
  // A byte-wise search would start at the second byte of 乤 and collect "".
  EXPECT_EQ(CollectMatches("乤;a1;", "a", ";", out), 1);
  EXPECT_EQ(out, (List{"1"}));
}

// Entries are cut from the text itself, so the caller finds them there again: a byte that
// starts no character stays that byte.
TEST(TextPatternsTest, CollectMatchesKeepsBytesThatStartNoCharacter) {
  List out;
  // The byte 81 before the dot stands alone, since 0x2E cannot be a second byte, and FF starts no
  // character anywhere.
  const std::string text = "<p>\xF7</p><img src=\"\"a\x81.jpg\"\"><IMG src=\xFF宝>";
  EXPECT_EQ(CollectMatches(text, "<img", ">", out, {.withLeft = true, .withRight = true}), 2);
  EXPECT_EQ(out, (List{"<img src=\"\"a\x81.jpg\"\">", "<img src=\xFF宝>"}));
  // The second entry begins with the marker's <img although the text has <IMG. FindText folds
  // letters by default, so it is found all the same.
  for (const std::string& entry : out)
    EXPECT_NE(FindText(text, entry), -1) << testing::PrintToString(entry);
}

// The engine stops at its match limit on a picture tag of 50 MB: the two tags before it must
// not come back as the whole list.
TEST(TextPatternsTest, CollectMatchesThrowsWhenTheTextIsTooComplex) {
  std::string text = "<img src=1><img src=2><img ";
  text.append(50u << 20, 'x');
  text += ">";
  List out{"old"};
  EXPECT_THROW(CollectMatches(text, "<img", ">", out), TextTooComplex);
  // The list is emptied even when the call throws, so a caller who catches the exception finds
  // neither old nor partial entries.
  EXPECT_TRUE(out.empty());
  // A shorter tag is an ordinary list.
  text.resize(1u << 20);
  text += ">";
  EXPECT_EQ(CollectMatches(text, "<img", ">", out), 3);
}

TEST(TextPatternsTest, CollectMatchesWithBrokenPatternGivesNothing) {
  List out{"old"};
  // A backslash at the end of a marker escapes the group's opening parenthesis.
  EXPECT_EQ(CollectMatches("x(y)y", "x\\", "y", out), 0);
  EXPECT_TRUE(out.empty());
}

TEST(TextPatternsTest, CollectBetween) {
  List out;
  // Here the pipe that closes a also opens b.
  EXPECT_EQ(CollectBetween("|a|b|", "|", "|", out), 2);
  EXPECT_EQ(out, (List{"a", "b"}));

  // A blank entry ends the collecting, so b is not reached.
  EXPECT_EQ(CollectBetween("|a;|  ;|b;", "|", ";", out), 1);
  EXPECT_EQ(out, (List{"a"}));

  EXPECT_EQ(CollectBetween("|a;|　;|b;", "|", ";", out), 1);  // full-width space is blank too
  EXPECT_EQ(out, (List{"a"}));

  // An entry over maxLength ends the collecting as well, so 12 is lost. CollectMatches goes on in
  // the same case.
  EXPECT_EQ(CollectBetween("<1234><12>", "<", ">", out, {.maxLength = 3}), 0);
  EXPECT_TRUE(out.empty());

  // Blanks around a value are trimmed, full-width ones included.
  EXPECT_EQ(CollectBetween("<img> a.jpg　</img><IMG>b.jpg</IMG>", "<img>", "</img>", out), 2);
  EXPECT_EQ(out, (List{"a.jpg", "b.jpg"}));

  EXPECT_EQ(
      CollectBetween("<img>a</img><IMG>b</IMG>", "<img>", "</img>", out, {.caseSensitive = true}),
      1);
  EXPECT_EQ(out, (List{"a"}));

  // The parts are joined as left marker, prefix, value, suffix, right marker. The markers come
  // from the arguments, so <A> in the text appears as <a>.
  EXPECT_EQ(CollectBetween("<A>x</A>", "<a>", "</a>", out,
                           {.prefix = "p", .suffix = "s", .withLeft = true, .withRight = true}),
            1);
  EXPECT_EQ(out, (List{"<a>pxs</a>"}));

  // Position 3 is the second pipe, which then opens the first entry.
  EXPECT_EQ(CollectBetween("|a|b|c|", "|", "|", out, {.start = 3}), 2);
  EXPECT_EQ(out, (List{"b", "c"}));

  EXPECT_EQ(CollectBetween("亅|倈|x|亅|", "|", "|", out), 3);
  EXPECT_EQ(out, (List{"倈", "x", "亅"}));

  // Trailing bytes 0xA1 0xA1 that are not one character are not a full-width space.
  EXPECT_EQ(CollectBetween("<x\xB0\xA1\xA1;", "<", ";", out), 1);
  EXPECT_EQ(out, (List{"x\xB0\xA1\xA1"}));
  // With one more A1 the bytes divide into B0 A1 and A1 A1. The second pair is a full-width space
  // and is trimmed.
  EXPECT_EQ(CollectBetween("<x\xB0\xA1\xA1\xA1;", "<", ";", out), 1);
  EXPECT_EQ(out, (List{"x\xB0\xA1"}));
}

// Both collectors empty the list even when they find nothing, so entries of an earlier call cannot
// pass for new ones.
TEST(TextPatternsTest, CollectBetweenEmptiesTheListEveryCall) {
  List out;
  EXPECT_EQ(CollectBetween("<a><b>", "<", ">", out), 2);
  EXPECT_EQ(CollectBetween("<c>", "<", ">", out), 1);
  EXPECT_EQ(out, (List{"c"}));
  EXPECT_EQ(CollectBetween("nothing", "<", ">", out), 0);
  EXPECT_TRUE(out.empty());
  out = {"stale"};
  EXPECT_EQ(CollectMatches("nothing", "<", ">", out), 0);
  EXPECT_TRUE(out.empty());
}

TEST(TextPatternsTest, CollectingManyTagsStaysInOrder) {
  std::string text;
  for (int i = 0; i < 3000; ++i) text += "宝贝<img src=\"" + std::to_string(i) + ".jpg\">亅|";
  List regex;
  List plain;
  // Two different searches must agree on the same text. CollectMatches gets the quote as the token
  // #引号, CollectBetween as the character itself. The characters between the tags include one with
  // a pipe as its second byte.
  ASSERT_EQ(CollectMatches(text, "src=#引号", "#引号", regex), 3000);
  ASSERT_EQ(CollectBetween(text, "src=\"", "\"", plain), 3000);
  EXPECT_EQ(regex, plain);
  EXPECT_EQ(regex[2999], "2999.jpg");
}

}  // namespace
}  // namespace cenlu

namespace cenlu {
namespace {

TEST(TextTests, ContainsAndStartsWith) {
  struct Case {
    std::string text, what;
    bool contains, startsNoCase;
  } cases[] = {
      {"HTTP://a", "http://", false, true},
      {"http://a", "http://", true, true},
      {"xhttp://", "http://", true, false},
      {"ht", "http://", false, false},
      {"亅", "|", false, false},  // "|" as the second byte of a character is no "|"
      {"a", "", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ContainsText(c.text, c.what, true), c.contains) << c.text;
    EXPECT_EQ(StartsWithText(c.text, c.what), c.startsNoCase) << c.text;
  }
  EXPECT_FALSE(StartsWithText("HTTP://a", "http://", true));
}

}  // namespace
}  // namespace cenlu

namespace cenlu {
namespace {

TEST(TextTests, TrimBySet) {
  struct Case {
    const char* what;
    std::string text;
    TrimSet blanks;
    std::string trimmed;
  } cases[] = {
      {"line blanks", " \t\r\n a b \r\n", kLineBlanks, "a b"},
      {"line blanks keep a full-width space", "　a　\r\n", kLineBlanks, "　a　"},
      {"nothing left", " \r\n\t", kLineBlanks, ""},
      {"empty", "", kLineBlanks, ""},
      {"spaces and tabs keep line breaks", " \t12\n", kSpacesAndTabs, "12\n"},
      {"typed blanks", "\v\f 　http://a 　\t", kTypedBlanks, "http://a"},
      {"typed blanks keep line breaks", "\r\nx\r\n", kTypedBlanks, "\r\nx\r\n"},
      {"spaces only", "　 a\t 　", kSpaces, "a\t"},
      // "\xB0\xA1" is a character; the "\xA1\xA1" behind its first byte is no space.
      {"no space inside a character", "x\xB0\xA1\xA1", kSpaces, "x\xB0\xA1\xA1"},
      {"a space after a character", "x\xB0\xA1\xA1\xA1", kSpaces, "x\xB0\xA1"},
      {"blanks only inside", "a　b", kTypedBlanks, "a　b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Trim(c.text, c.blanks), c.trimmed);
  }
}

// Every sibling folds ASCII letters unless asked to compare exactly.
TEST(TextTests, DefaultsFoldAsciiLetters) {
  // None of these calls passes a case argument, and each text has a letter in the other case, so a
  // changed default fails on its own line.
  std::vector<std::string> out;
  EXPECT_EQ(FindText("xABC", "abc"), 2);
  EXPECT_TRUE(ContainsText("xABC", "abc"));
  EXPECT_TRUE(StartsWithText("ABC", "abc"));
  EXPECT_EQ(ReplaceAll("aAa", "a", "x"), "xxx");
  EXPECT_EQ(ReplaceMany("aAa", {{"a", "x"}}), "xxx");
  EXPECT_EQ(TextBetween("<A>1</A>", "<a>", "</a>"), "1");
  EXPECT_EQ(CollectBetween("<A>1</A>", "<a>", "</a>", out), 1);
  EXPECT_EQ(CollectMatches("<A>1</A>", "<a>", "</a>", out), 1);
}

TEST(TextTests, EqualsNoCase) {
  struct Case {
    std::string a, b;
    bool equal;
  } cases[] = {
      {"Set-Cookie", "set-cookie", true},
      {"ACCEPT", "accept", true},
      {"accept", "accepts", false},
      {"", "", true},
      {"[", "{", false},
      {"宝贝", "宝贝", true},
      {"a\xC1", "A\xE1", false},  // only ASCII letters fold
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EqualsNoCase(c.a, c.b), c.equal) << c.a << " " << c.b;
    // The swapped call shows that both sides are folded, whichever of them has the capitals.
    EXPECT_EQ(EqualsNoCase(c.b, c.a), c.equal) << c.b << " " << c.a;
  }
}

}  // namespace
}  // namespace cenlu

/*
 * Checks the conversions between GB18030 byte text, UTF-8 and UTF-16LE, and the functions that
 * measure, reverse and complete byte text. Many tests walk a table of inputs and expected values.
 * Expected byte texts are mostly plain literals, so they depend on the compiler storing narrow
 * literals as GB18030, which the first test pins down with raw bytes. Cases with four-byte
 * characters are left out where FourByteCharactersSupported is false.
 */
#include "text/encoding.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace cenlu {
namespace {

// UTF-8 spelled in the source; narrow literals in tests are GB18030 byte text.
std::string U8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

// Bytes given as numbers do not depend on the charset of literals, and no \x escape can swallow a
// hex digit that follows it.
std::string Bytes(std::initializer_list<unsigned char> bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// UTF-16LE of the given code units.
std::string Units(std::initializer_list<unsigned> units) {
  std::string out;
  for (unsigned u : units) {
    // The low byte goes first, so 0x5B9D is stored as 9D 5B. Just 16 bits of a unit are kept, so a
    // character above U+FFFF must be passed as its two surrogates.
    out.push_back(static_cast<char>(u & 0xFF));
    out.push_back(static_cast<char>(u >> 8));
  }
  return out;
}

// If this fails, the compiler uses another charset for narrow literals, and failures in the other
// tests say nothing about the conversions.
TEST(EncodingTest, LiteralsAreGb18030) {
  EXPECT_EQ(std::string("宝贝"), Bytes({0xB1, 0xA6, 0xB1, 0xB4}));
  EXPECT_EQ(std::string("😀"), Bytes({0x94, 0x39, 0xFC, 0x36}));
}

struct Utf16Case {
  const char* name;
  std::string utf16;
  std::string expected;
};

// A byte order mark is neither skipped nor kept but becomes a question mark wherever it stands. A
// zero unit ends the text and an odd last byte is dropped. A surrogate without its partner costs
// one question mark, and the unit after it survives: a, D83D, b gives a?b.
TEST(EncodingTest, Utf16ToGbk) {
  const std::vector<Utf16Case> cases = {
      {"empty", "", ""},
      {"ascii", Units({'a', 'b'}), "ab"},
      {"chinese", Units({0x5B9D, 0x8D1D}), "宝贝"},
      {"bom becomes question mark", Units({0xFEFF, 'A'}), "?A"},
      {"bom inside too", Units({'A', 0xFEFF, 0x5B9D}), "A?宝"},
      {"stops at zero unit", Units({'A', 'B', 0, 'C'}), "AB"},
      {"zero first", Units({0, 'C'}), ""},
      {"odd byte count", Units({'A', 'B'}) + "C", "AB"},
      {"single byte", "A", ""},
      {"outside gbk", Units({0x2122, 0x2764, 0xD83D, 0xDE00}), "™❤😀"},
      {"lone high surrogate", Units({'a', 0xD83D, 'b'}), "a?b"},
      {"lone low surrogate", Units({'a', 0xDE00, 'b'}), "a?b"},
      {"high surrogate at end", Units({'a', 0xD83D}), "a?"},
  };
  for (const auto& c : cases) {
    // SkipFourByteCase reads byte text, so it is given the expected value and not the UTF-16
    // input.
    if (test::SkipFourByteCase(c.expected)) continue;  // no code page 54936 on this host
    EXPECT_EQ(Utf16ToGbk(c.utf16), c.expected) << c.name;
  }
}

TEST(EncodingTest, CharactersOutsideGbkRoundTrip) {
  const std::vector<std::string> texts = {"",  "abc", "宝贝名称",  "™",
                                          "❤", "😀",   "✔ é ü ß €", "混合 text ™😀 ok"};
  for (const auto& text : texts) {
    if (test::SkipFourByteCase(text)) continue;  // no code page 54936 on this host
    EXPECT_EQ(Utf8ToGbk(GbkToUtf8(text)), text);
    // GbkToUtf16 adds a zero unit by default, and Utf16ToGbk stops at it, so the round trip holds
    // with the terminator in place.
    EXPECT_EQ(Utf16ToGbk(GbkToUtf16(text)), text);
    // Utf8ToUtf16 adds no terminator, so the other side must be asked for none.
    EXPECT_EQ(Utf8ToUtf16(GbkToUtf8(text)), GbkToUtf16(text, Utf16End::kNoTerminator));
  }
  // The skip leaves the test here, after the loop has checked the rows this host can handle.
  if (!FourByteCharactersSupported()) GTEST_SKIP() << "no code page 54936 on this host";
  EXPECT_EQ(GbkToUtf8("宝贝™😀"), U8(u8"宝贝™😀"));
  EXPECT_EQ(Utf8ToGbk(U8(u8"宝贝™😀")), "宝贝™😀");
}

// The terminator is a whole zero unit and counts in the string's size. Empty text gets none even
// by default, so a caller cannot rely on two zero bytes being there.
TEST(EncodingTest, GbkToUtf16Terminator) {
  EXPECT_EQ(GbkToUtf16("A宝"), Units({'A', 0x5B9D, 0}));
  EXPECT_EQ(GbkToUtf16("A宝", Utf16End::kNoTerminator), Units({'A', 0x5B9D}));
  EXPECT_EQ(GbkToUtf16(""), "");
  EXPECT_EQ(GbkToUtf16("", Utf16End::kNoTerminator), "");
}

struct Utf8Case {
  const char* name;
  std::string utf8;
  std::string expected;
};

TEST(EncodingTest, Utf8ToGbk) {
  // The row with a zero byte passes its length, because the constructor without one would stop at
  // the zero. Literals are split after \xFF since a following b would be read as part of the
  // escape.
  const std::vector<Utf8Case> cases = {
      {"empty", "", ""},
      {"bom becomes question mark",
       "\xEF\xBB\xBF"
       "ab",
       "?ab"},
      {"stops at zero", std::string("ab\0cd", 5), "ab"},
      {"invalid byte",
       "a\xFF"
       "b",
       "a?b"},
      {"truncated sequence at end", "a\xE5\xAE", "a?"},
      {"chinese", U8(u8"宝贝"), "宝贝"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Utf8ToGbk(c.utf8), c.expected) << c.name;
    // The detour must treat a byte order mark, a zero and broken bytes just as the direct way
    // does.
    EXPECT_EQ(Utf16ToGbk(Utf8ToUtf16(c.utf8)), c.expected) << c.name << " through UTF-16";
  }
}

// An unusable byte costs one question mark and the text after it is kept. 0x80 and 0xFF start no
// character, and 0x81 at the end lacks its second byte.
TEST(EncodingTest, InvalidByteTextBecomesQuestionMark) {
  EXPECT_EQ(GbkToUtf8("a\x80"
                      "b"),
            "a?b");
  EXPECT_EQ(GbkToUtf8("a\x81"), "a?");
  EXPECT_EQ(GbkToUtf16("\xFF", Utf16End::kNoTerminator), Units({'?'}));
}

TEST(EncodingTest, LargeTextsConvertAcrossChunks) {
  if (!FourByteCharactersSupported()) GTEST_SKIP() << "no code page 54936 on this host";
  std::string text;
  for (int i = 0; i < 60000; ++i) text += "宝贝 ™😀 <img src=x>";
  std::string utf16 = GbkToUtf16(text, Utf16End::kNoTerminator);
  // A repeat has 18 units of two bytes: two Chinese characters, a space, the trade mark sign, two
  // surrogates for the emoji, a space and the 11 characters of the tag.
  EXPECT_EQ(utf16.size(), 60000u * 2 * 18);
  EXPECT_EQ(Utf16ToGbk(utf16), text);
  EXPECT_EQ(Utf8ToGbk(GbkToUtf8(text)), text);
}

// The fixed seed makes a failing round repeatable. The bytes are mostly broken text, so the checks
// are on validity and size, not on content.
TEST(EncodingTest, RandomBytesConvertWithoutTrouble) {
  std::mt19937 random(99);
  for (int round = 0; round < 2000; ++round) {
    std::string bytes(random() % 64, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    std::string utf8 = GbkToUtf8(bytes);
    EXPECT_TRUE(IsValidUtf8(utf8));
    EXPECT_EQ(GbkToUtf16(bytes, Utf16End::kNoTerminator).size() % 2, 0u);
    std::string text = Utf16ToGbk(bytes);
    // Two input bytes make one unit, and a unit gives at most four bytes of GB18030, hence the
    // factor 2.
    EXPECT_LE(text.size(), 2 * bytes.size());
    EXPECT_TRUE(IsValidUtf8(GbkToUtf8(Utf8ToGbk(bytes))));
    EXPECT_EQ(Utf8ToGbk(utf8).size() <= 4 * bytes.size(), true);
    EXPECT_EQ(ReverseText(bytes).size(), bytes.size());
    // Turning bytes round twice restores any input. By characters only the length is checked,
    // because the bytes of broken text can pair up differently once reversed.
    EXPECT_EQ(ReverseText(ReverseText(bytes, ReverseBy::kBytes), ReverseBy::kBytes), bytes);
  }
}

struct LengthCase {
  const char* name;
  std::string text;
  std::vector<std::size_t> lengths;  // of the characters from the start
};

TEST(EncodingTest, CharLengthWalksMixedText) {
  const std::vector<LengthCase> cases = {
      {"ascii and chinese", "a宝b", {1, 2, 1}},
      {"four-byte", "x😀y", {1, 4, 1}},
      {"lone lead at end", "a\x81", {1, 1}},
      {"lead with invalid second byte",
       "\x81\x20"
       "a",
       {1, 1, 1}},
      {"0x80 and 0xFF stand alone", "\x80\xFF", {1, 1}},
      {"broken four-byte", "\x81\x30\x20\x30", {1, 1, 1, 1}},
      {"trail 0x7F is not a trail", "\x81\x7F", {1, 1}},
      {"second byte 0x5C", "乗\\", {2, 1}},
  };
  for (const auto& c : cases) {
    std::vector<std::size_t> got;
    // The walk ends only because CharLength gives at least 1 before the end of the text. Broken
    // sequences count byte by byte: 81 30 20 30 gives four times 1, as 20 cannot be a third byte.
    for (std::size_t i = 0; i < c.text.size(); i += CharLength(c.text, i))
      got.push_back(CharLength(c.text, i));
    EXPECT_EQ(got, c.lengths) << c.name;
  }
  // At the end of the text the length is 0, so a loop must test the position and not wait for the
  // length to move it.
  EXPECT_EQ(CharLength("ab", 2), 0u);
}

TEST(EncodingTest, ReverseText) {
  EXPECT_EQ(ReverseText("ab宝贝😀"), "😀贝宝ba");
  // Here | and the backslash occur both as characters and as second bytes. A reversal that split a
  // pair would not come back to the same text.
  EXPECT_EQ(ReverseText(ReverseText("亅|乗\\😀x™")), "亅|乗\\😀x™");
  EXPECT_EQ(ReverseText("ab宝", ReverseBy::kBytes), Bytes({0xA6, 0xB1, 'b', 'a'}));
  EXPECT_EQ(ReverseText(""), "");
}

TEST(EncodingTest, WithTrailingBackslash) {
#ifdef _WIN32
  const std::string sep = "\\";
  // "/" ends a path on Windows too; a double-byte character ending in 0x5C does not.
  EXPECT_EQ(WithTrailingBackslash("a/"), "a/");
  EXPECT_EQ(WithTrailingBackslash("\x95\x5C"), "\x95\x5C\\");
#else
  // Outside Windows the function adds a forward slash, in spite of its name.
  const std::string sep = "/";
#endif
  EXPECT_EQ(WithTrailingBackslash(""), sep);
  EXPECT_EQ(WithTrailingBackslash("a"), "a" + sep);
  EXPECT_EQ(WithTrailingBackslash("a" + sep), "a" + sep);
  EXPECT_EQ(WithTrailingBackslash("图片"), "图片" + sep);
}

// False has two meanings here. After an invalid byte out still holds the converted text with a
// question mark; with an unknown charset out is emptied, so the result of the call before does not
// stay in it.
TEST(EncodingTest, ConvertCharset) {
  std::string out;
  EXPECT_TRUE(ConvertCharset(U8(u8"宝贝"), "UTF-8", "GB18030", out));
  EXPECT_EQ(out, "宝贝");
  EXPECT_TRUE(ConvertCharset("宝贝", "GBK", "UTF-8", out));
  EXPECT_EQ(out, U8(u8"宝贝"));
  EXPECT_FALSE(
      ConvertCharset("a\xFF"
                     "b",
                     "UTF-8", "GB18030", out));
  EXPECT_EQ(out, "a?b");
  EXPECT_FALSE(ConvertCharset("abc", "NO-SUCH-CHARSET", "UTF-8", out));
  EXPECT_EQ(out, "");
}

TEST(EncodingTest, IsValidUtf8) {
  struct Case {
    std::string bytes;
    bool valid;
  };
  const std::vector<Case> cases = {
      {"", true},
      {"abc", true},
      {U8(u8"宝贝😀"), true},
      {"\xC0\x80", false},          // overlong
      {"\xED\xA0\x80", false},      // surrogate
      {"\xF4\x90\x80\x80", false},  // beyond U+10FFFF
      {"\xE5\xAE", false},          // truncated
      {"\x80", false},
      {"宝贝", false},  // GB18030 bytes
  };
  // The last row fails on its first byte: B1 is a continuation byte in UTF-8 and cannot start a
  // sequence.
  for (const auto& c : cases) EXPECT_EQ(IsValidUtf8(c.bytes), c.valid) << c.bytes;
}

}  // namespace
}  // namespace cenlu

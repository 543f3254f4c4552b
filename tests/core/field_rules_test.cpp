/*
 * Checks how a package row is put together and how single fields are read or changed. Values are
 * placed by column index, missing ones take defaults, and the result is one line of tab-separated
 * fields, which the tests compare whole or split again. The title tests count in bytes and check
 * the fixed cut first, then the random one built on the same move. The number test covers text
 * typed into a box, including text without a number.
 */
#include "core/field_rules.h"

#include "core/process_options.h"

#include <gtest/gtest.h>

namespace cenlu {
namespace {

std::string Join(const std::vector<std::string>& parts) {
  std::string s;
  for (std::size_t i = 0; i < parts.size(); ++i) s += (i ? "\t" : "") + parts[i];
  return s;
}

TEST(BuildRow, EmptyValuesTakeEveryDefault) {
  const std::string q = "\"\"";
  // Ten fields stand on each line, so the place gives the index: "9999" is field 9, the one the
  // next test sets through num. An empty quoted field and a bare empty one are different defaults.
  std::vector<std::string> expected = {
      q,   "",    q,     "0",  q,    q,         "1",      "",  "0", "9999",
      "7", "1",   "20",  "30", "12", "0",       "0",      "0", "1", "\"1980-01-01 00:00:00\"",
      q,   q,     "0",   "0",  q,    "\"200\"", "\"1;\"", "0", q,   q,
      q,   q,     q,     q,    q,    "0",       "0",      "0", "2", "",
      "",  "116", "248", q,    "",   "0",       "-1",     "",  "2", "",
      "",  "1",   "",    q,    "",   "",        "",       q,   q,   q,
      q,   "0",   ""};
  // Guards the list itself, so a miscounted table is not mistaken for a wrong row.
  ASSERT_EQ(expected.size(), 63u);
  EXPECT_EQ(BuildRow(RowValues{}), Join(expected));
}

TEST(BuildRow, ValuesKeepTheirTextAndQuotesAreNeverEscaped) {
  RowValues v;
  v[ColumnIndex("title")] = "标题";
  v[ColumnIndex("description")] = "<img src=\"\"a.jpg\"\">";
  v[ColumnIndex("list_time")] = "2016-04-02 10:00:00";
  v[ColumnIndex("num")] = "5";
  v[ColumnIndex("price")] = "9.90";
  v[ColumnIndex("add_qualification")] = "1";
  std::string row = BuildRow(v);
  std::vector<std::string> fields;
  std::size_t pos = 0;
  while (true) {
    std::size_t t = row.find('\t', pos);
    // At the last field no tab is found and the rest of the row is taken, so an empty final column
    // still counts.
    fields.push_back(row.substr(pos, t == std::string::npos ? t : t - pos));
    if (t == std::string::npos) break;
    pos = t + 1;
  }
  ASSERT_EQ(fields.size(), 63u);
  EXPECT_EQ(fields[0], "\"标题\"");
  // Only the outer quotes are added; the inner ones were doubled by the caller and pass through
  // unchanged.
  EXPECT_EQ(fields[20], "\"<img src=\"\"a.jpg\"\">\"");
  EXPECT_EQ(fields[19], "\"2016-04-02 10:00:00\"");
  EXPECT_EQ(fields[9], "5");
  EXPECT_EQ(fields[7], "9.90");
  EXPECT_EQ(fields[61], "1");
}

TEST(ColumnIndex, BothNamesAndUnknown) {
  EXPECT_EQ(ColumnIndex("title"), 0);
  EXPECT_EQ(ColumnIndex("宝贝名称"), 0);
  EXPECT_EQ(ColumnIndex("sku 条形码"), 55);
  EXPECT_EQ(ColumnIndex("o2o_bind_service"), 62);
  // An unknown name gives -1, which is no position in a row.
  EXPECT_EQ(ColumnIndex("nothing"), -1);
}

TEST(ShuffleTitle, MovesTheHeadBehindTheRest) {
  struct Case {
    std::string title;
    int n;
    std::string expected;
  } cases[] = {
      {"abcdefghijklmnopqrstuvwxyz0123", 12, "mnopqrstuvwxyz0123abcdefghijkl"},
      // the head occurs again later: that occurrence disappears too
      {"abcdefghijklXXabcdefghijklYYYY", 12, "XXYYYYabcdefghijkl"},
      {"short", 12, "short"},
      {"exactly12byt", 12, "exactly12byt"},
      // 11 ASCII bytes then a two-byte character: the cut moves behind the character
      {"abcdefghijk中文标题内容", 12, "文标题内容abcdefghijk中"},
  };
  for (const auto& c : cases) EXPECT_EQ(ShuffleTitleWith(c.title, c.n), c.expected) << c.title;
}

TEST(ShuffleTitle, RandomHeadIsBetweenTenAndTwentyBytes) {
  // All 36 characters differ, so the head cannot occur twice and the length must stay the same.
  // The place of '0' shows the cut: at 24, the head was 36 - 24 = 12 bytes.
  const std::string title = "0123456789abcdefghijKLMNOPQRSTUVWXYZ";
  for (int i = 0; i < 200; ++i) {
    std::string s = ShuffleTitle(title);
    ASSERT_EQ(s.size(), title.size());
    std::size_t n = title.size() - s.find('0');
    EXPECT_GE(n, 10u);
    EXPECT_LE(n, 20u);
    // Moving the last n bytes back to the front must restore the title.
    EXPECT_EQ(s.substr(s.size() - n) + s.substr(0, s.size() - n), title);
  }
}

TEST(LeadingNumber, BoxTexts) {
  // Leading spaces and one sign are accepted and reading ends at the first other character.
  // Without digits the value is 0, and a number too large stops at the highest value.
  struct Case {
    std::string text;
    long long value;
  } cases[] = {
      {"4", 4}, {"  12abc", 12}, {"-3", -3}, {"+7", 7},  {"abc", 0},
      {"", 0},  {"最小宽", 0},   {"1.5", 1}, {"--1", 0}, {"99999999999999999999", LLONG_MAX}};
  for (const auto& c : cases) EXPECT_EQ(LeadingNumber(c.text), c.value) << c.text;
}

}  // namespace
}  // namespace cenlu

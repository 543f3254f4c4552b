#include "copy/row_safety.h"

#include "copy/copy_text.h"
#include "core/package_format.h"

#include <gtest/gtest.h>

#include <string>

namespace cenlu {
namespace {

TEST(RowSafety, ControlCharactersBecomeBlanksOrGo) {
  struct Case {
    std::string text, safe;
  } cases[] = {
      {"a\tb", "a b"},
      {"a\r\nb", "a b"},
      {"a\rb\nc", "a b c"},
      {"a\n\nb", "a  b"},
      {"\r\n", " "},
      {std::string("a\0b", 3), "ab"},
      {"q\x01\x1f\x7fr", "qr"},
      {"中\t文", "中 文"},
      // U+0085 (NEL) and U+009F are C1 controls; U+00A0 and U+00AA are characters.
      {"q\x81\x30\x81\x35r\x81\x30\x84\x31s", "qrs"},
      {"q\x81\x30\x84\x32r\x81\x30\x84\x39", "q\x81\x30\x84\x32r\x81\x30\x84\x39"},
      // A GB18030 character whose trail byte is a letter or digit stays whole.
      {"\x81\x40\x81\x30\x81\x30", "\x81\x40"},
      {"plain 文字 ||", "plain 文字 ||"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(WithoutControls(c.text), c.safe) << c.text;
}

TEST(RowSafety, EachColumnKeepsTheFormatsQuotingRules) {
  RowValues values;
  auto at = [&](const char* column) -> std::string& { return values[ColumnIndex(column)]; };
  at("title") = "A\t\"B\"\r\nC";
  at("subtitle") = "x\ny";
  at("inputValues") = "X1,\"引号\"\t值";
  at("description") = "<img src=\"\"a.jpg\"\">\t\"\r\n<p>";
  at("cid") = "500\"12\t345";
  at("price") = "27.50\r\n";
  at("outer_id") = "10\t01";
  MakeRowSafe(values);
  EXPECT_EQ(at("title"), "A \"\"B\"\" C");
  EXPECT_EQ(at("subtitle"), "x y");
  EXPECT_EQ(at("inputValues"), "X1,\"\"引号\"\" 值");
  // The description's quotes are doubled when it is built; only a quote left alone is.
  EXPECT_EQ(at("description"), "<img src=\"\"a.jpg\"\"> \"\" <p>");
  EXPECT_EQ(at("cid"), "50012 345");
  EXPECT_EQ(at("price"), "27.50 ");
  EXPECT_EQ(at("outer_id"), "10 01");

  const std::string row = BuildRow(values);
  EXPECT_EQ(row.find_first_of("\r\n"), std::string::npos);
  EXPECT_EQ(SplitText(row, "\t").size(), std::size_t(kColumnCount));
}

}  // namespace
}  // namespace cenlu

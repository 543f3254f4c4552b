/*
 * Checks how the attribute list of an item page is turned into property ids with the help of a
 * dictionary of known values. An attribute's value is looked up among the dictionary records; a
 * hit yields a pid:vid pair in cateProps, while a few attribute names have fixed ids and pass
 * their text on through inputPids and inputValues. The page's title decides which form of list
 * item is read, and numeric character references are decoded on the way for one of the two forms.
 * The helpers build small pages around chosen attributes so that each rule shows up alone.
 */
#include "copy/item_properties.h"

#include "support/test_support.h"
#include "text/encoding.h"
#include "text/text_patterns.h"

#include <gtest/gtest.h>

#include <string>

namespace cenlu {
namespace {

// A normal item page (its title carries "-淘宝网") with the given attribute list items.
std::string PageWith(const std::string& items) {
  return "<title>x-淘宝网</title><ul class=||attributes-list||>" + items + "</ul>";
}

// The text stands in both the title attribute and the body, so these cases do not show which of
// the two is read.
std::string Li(const std::string& text) { return "<li title=||" + text + "||>" + text + "</li>"; }

// A slash inside a name is stored as "\/", so a page value has to be escaped the same way before
// it can match. Twin stands under two properties on purpose, and Zero has the value id 0.
const std::string kDictionary =
    "{cid:1,is_parent:false,name:Foo,name_alias:Foo,pid:20000,prop_name:品牌,vid:3321},\r\n"
    "{cid:1,is_parent:false,name:红色,name_alias:红色,pid:1627207,prop_name:颜色,vid:28320},\r\n"
    "{cid:1,is_parent:false,name:蕾丝\\/棉,name_alias:蕾丝\\/"
    "棉,pid:20021,prop_name:材质,vid:105},\r\n"
    "{cid:1,is_parent:false,name:Solo,name_alias:Solo,pid:122216347,prop_name:适用对象,vid:77},\r\n"
    "{cid:1,is_parent:false,name:Twin,name_alias:Twin,pid:300,prop_name:风格,vid:1},\r\n"
    "{cid:1,is_parent:false,name:Twin,name_alias:Twin,pid:301,prop_name:款式,vid:2},\r\n"
    "{cid:1,is_parent:false,name:Zero,name_alias:Zero,pid:400,prop_name:其它,vid:0}\r\n";

// Foo is found with pid 20000 and vid 3321, giving 20000:3321; while Bar is unknown and goes out
// as typed under 20000. A missing product name gets no id of its own but is appended to the brand
// text, as in Bar;品名;Baz. A value with one record matches under any attribute name; Twin has two,
// so 款式 has to pick 301:2.
TEST(ItemProperties, ResolvesAttributesThroughTheDictionary) {
  struct Case {
    const char* name;
    std::string items;
    std::string cateProps, inputPids, inputValues;
  } cases[] = {
      {"brand in the dictionary", Li("品牌:&nbsp;Foo"), "20000:3321;", "", ""},
      {"brand and model missing", Li("品牌: Bar") + Li("型号: X1"), "", "20000,10016", "Bar,X1"},
      {"product name missing", Li("品牌: Bar") + Li("品名: Baz"), "", "20000", "Bar;品名;Baz"},
      {"registration and packing list", Li("注册证号: R1") + Li("包装清单: P1"), "",
       "132644733,137418063", "R1,P1"},
      {"colour never reaches cateProps", Li("颜色: 红色"), "", "", ""},
      {"slash is escaped", Li("材质: 蕾丝/棉"), "20021:105;", "", ""},
      {"slash escaped in inputValues", Li("品牌: A/B"), "", "20000", "A\\/B"},
      {"single record wins whatever its name", Li("用途: Solo"), "122216347:77;", "", ""},
      {"several records need the name", Li("款式: Twin"), "301:2;", "", ""},
      {"several records, no name match", Li("别的: Twin"), "", "", ""},
      {"value id 0 is no value", Li("其它: Zero"), "", "", ""},
      {"no colon", Li("只有文字"), "", "", ""},
      {"empty value", Li("品牌:"), "", "", ""},
  };
  for (const auto& c : cases) {
    ResolvedProperties out = ResolveWithDictionary(PageWith(c.items), kDictionary);
    EXPECT_EQ(out.cateProps, c.cateProps) << c.name;
    EXPECT_EQ(out.inputPids, c.inputPids) << c.name;
    EXPECT_EQ(out.inputValues, c.inputValues) << c.name;
  }
}

TEST(ItemProperties, ErrorPageAsDictionaryLeavesOnlyTheFixedIds) {
  const std::string errorPage = "<html><body>error_response code 7 Foo</body></html>";
  ResolvedProperties out =
      ResolveWithDictionary(PageWith(Li("品牌: Foo") + Li("材质: 棉")), errorPage);
  // No record ends after "Foo", so no entry: the fixed brand id applies.
  EXPECT_EQ(out.cateProps, "");
  // Only the brand has a fixed id here; 材质 is unknown to both sources and leaves nothing behind.
  EXPECT_EQ(out.inputPids, "20000");
  EXPECT_EQ(out.inputValues, "Foo");
}

// Only references produce output, so plain text decodes to an empty string and a caller must not
// pass text it wants to keep. The pair 55357 and 56832 is D83D and DE00 in hex, which together
// make U+1F600. A number beyond the Unicode range is dropped, and decoding goes on with the next
// reference.
TEST(ItemProperties, DecodesDecimalReferences) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"&#36890;&#21220;", "通勤"},
      {"x&#65;y&#66;z", "AB"},  // text between the references is dropped
      {"plain", ""},
      {"&#;&#0;&#67;", "C"},                                // no digits, zero: nothing
      {"&#55357;&#56832;", Utf8ToGbk("\xF0\x9F\x98\x80")},  // a surrogate pair
      {"&#56832;", ""},                                     // a lone surrogate
      {"&#99999999999;&#68;", "D"},
  };
  for (const auto& c : cases) EXPECT_EQ(decodeEntities(c.in), c.out) << c.in;
}

TEST(ItemProperties, AttributesOfAPageWithoutTheTitleMarker) {
  // Pages without "-淘宝网" read the ;||> form and decode the value's references.
  const std::string page =
      "<ul class=||attributes-list||><li title=||&#36890;||>风格:&#36890;&#21220;</li>"
      "<li title=||a;||>品牌:&#65;</li></ul>";
  const auto attributes = itemAttributes(page);
  // The count is asserted first because the lines below index into the list.
  ASSERT_EQ(attributes.size(), 2u);
  EXPECT_EQ(attributes[0], "风格:通勤");
  EXPECT_EQ(attributes[1], "品牌:A");
}

TEST(ItemProperties, RealAttributeFragment) {
  if (!test::SharedFixturesPresent()) GTEST_SKIP() << "shared fixtures missing";
  std::string page = ReplaceAll(
      Utf8ToGbk(test::ReadSharedFixture("fragment_2015_attributes_list.html")), "\"", "||", true);
  // The fragment is only the list and has no title of its own; the added one selects the form used
  // by normal item pages.
  page = "<title>x-淘宝网</title>" + page;
  const auto attributes = itemAttributes(page);
  ASSERT_GE(attributes.size(), 3u);
  // The attributes are still GBK, so the text is converted only for the failure message.
  EXPECT_EQ(attributes[0].rfind("风格:", 0), 0u) << GbkToUtf8(attributes[0]);
  for (const auto& a : attributes) EXPECT_NE(a.find(':'), std::string::npos);
}

}  // namespace
}  // namespace cenlu

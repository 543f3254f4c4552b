/*
 * Checks how item pages, promotion answers and description files become the fields of a copied
 * item: title, category, pictures, sku table, price and addresses. Page fixtures are first
 * converted to GBK and get their double quotes replaced by "||", because the parsers search for
 * markers in that form. Small fixtures and inline strings pin exact results, while saved real
 * pages are checked more loosely and skipped when absent. Two tests near the end feed very large
 * input to the same functions. Addresses depend on the configured hosts, so that test sets the
 * shared configuration first.
 */
#include "copy/item_page_parser.h"

#include "copy/fake_marketplace.h"
#include "platform/config.h"
#include "support/test_support.h"
#include "text/encoding.h"
#include "text/text_patterns.h"

#include <gtest/gtest.h>

#include <string>

namespace cenlu {
namespace {

using test::CopyFixture;

// The page as parseItemPage keeps it: byte text, quotes written as "||".
std::string PageText(const std::string& utf8) {
  // Small fixtures are UTF-8, so the conversion comes first. The inline sku maps below are already
  // written with "||" and skip this step.
  return ReplaceAll(Utf8ToGbk(utf8), "\"", "||", true);
}

TEST(ItemPageParser, ReadsTitleSubtitleCategoryAndPictures) {
  CopiedItem item;
  ParsePageFields(PageText(CopyFixture("item_1001.html")), item);
  EXPECT_EQ(item.title, "测试情趣睡衣 蕾丝款");
  EXPECT_EQ(item.subtitle, "隐私发货 包邮");
  EXPECT_EQ(item.cid, "50012345");
  // The same picture twice in a row is kept once, twice apart it is kept both times.
  const std::vector<std::string> expected = {"http://img.alicdn.com/bao/i1/a1.jpg",
                                             "http://img.alicdn.com/bao/i1/a2.jpg",
                                             "http://img.alicdn.com/bao/i1/a1.jpg"};
  EXPECT_EQ(item.mainPictures, expected);
}

// A key such as ;1:10;2:20; comes back with its two pairs swapped, so the first row reads
// 39.00:999::2:20;1:10; and a key with a single pair stays as it is. Each row adds 999 to num: two
// rows give 1998, and with no row at all num is still 999.
TEST(ItemPageParser, SkuMapSwapsTwoValuesAndKeepsTheSmallestPriceText) {
  struct Case {
    const char* name;
    std::string map;
    std::string skuProps, price, num;
  } cases[] = {
      {"two values per key",
       "skuMap : {||;1:10;2:20;||:{||price||:||39.00||},||;1:11;2:20;||:{||price||:||35.50||}}});",
       "39.00:999::2:20;1:10;35.50:999::2:20;1:11;", "35.50", "1998"},
      {"spaced price marker",
       "skuMap:{||;5:50;||:{||price|| : ||12.0||},||;5:51;||:{||price|| : ||12.00||}}});",
       "12.0:999::5:50;12.00:999::5:51;", "12.0", "1998"},
      {"three values contribute nothing", "skuMap:{||;1:1;2:2;3:3;||:{||price||:||9.00||}}});", "",
       "9.00", "999"},
      {"no map", "<html>nothing here</html>", "", "", "999"},
  };
  for (const auto& c : cases) {
    SkuTable table = skuFromMap(c.map);
    EXPECT_EQ(table.skuProps, c.skuProps) << c.name;
    // 12.0 and 12.00 are equal as numbers, yet the exact text 12.0 is expected. A price counts
    // even when its key is rejected: the three-value case gives 9.00 beside an empty table.
    EXPECT_EQ(table.price, c.price) << c.name;
    EXPECT_EQ(table.num, c.num) << c.name;
  }
}

TEST(ItemPageParser, PromotionPricesWinAndAnEmptyPriceSpoilsTheTable) {
  SkuTable with = skuFromPromotion(Utf8ToGbk(CopyFixture("promo_with_prices.js")));
  EXPECT_EQ(with.skuProps, "29.90:999::1627207:10;20509:20;27.50:999::1627207:11;20509:20;");
  EXPECT_EQ(with.price, "27.50");
  EXPECT_EQ(with.num, "1998");

  // An answer without usable prices gives no rows at all, not rows with a blank price. Empty text
  // and a login page end the same way, so an empty skuProps does not tell a caller which of these
  // happened.
  SkuTable without = skuFromPromotion(Utf8ToGbk(CopyFixture("promo_without_prices.js")));
  EXPECT_EQ(without.skuProps, "");
  EXPECT_EQ(skuFromPromotion("").skuProps, "");
  EXPECT_EQ(skuFromPromotion("<html>login</html>").skuProps, "");
}

TEST(ItemPageParser, SkuValuesListTheLastPropertyFirst) {
  std::string values, alias;
  skuValuesFromPage(PageText(CopyFixture("item_1001.html")), values, alias);
  EXPECT_EQ(values, "20509:20;1627207:10;1627207:11;");
  // Same order as the values, with the shown name added to each pair. Semicolons stand only
  // between alias entries, while the value list also ends with one.
  EXPECT_EQ(alias, "20509:20:均码;1627207:10:红色;1627207:11:黑色");
}

TEST(ItemPageParser, DescriptionLosesLineFeedsAndDoublesQuotes) {
  const std::string file = Utf8ToGbk(CopyFixture("desc_1001.js"));
  // Quotes come out doubled, as a quoted CSV field needs them, both in the description's own text
  // and in the picture tags. The pictures follow the text in list order as 1 by 1 images.
  const std::string description = DescriptionFromFile(file, {"http://p/1.jpg", "http://p/2.jpg"});
  EXPECT_EQ(description,
            "<p>第一行 \"\"引号\"\"<b>第二行</b></p>"
            "<img src=\"\"http://p/1.jpg\"\" height=1 width=1>"
            "<img src=\"\"http://p/2.jpg\"\" height=1 width=1>");
  EXPECT_EQ(description.find('\n'), std::string::npos);
  // No description file: only the hidden main pictures.
  EXPECT_EQ(DescriptionFromFile("", {"http://p/1.jpg"}),
            "<img src=\"\"http://p/1.jpg\"\" height=1 width=1>");
}

TEST(ItemPageParser, AddressesComeFromThePage) {
  // The configuration is shared by the whole test program, so it is set here and not left to
  // whichever test ran before.
  Config::SetCurrent(Config());  // the default hosts
  const std::string page = PageText(CopyFixture("item_1001.html"));
  EXPECT_EQ(DescriptionUrlOf(page), "https://dsc.taobaocdn.com/i1/1001/desc.js?v=1");
  EXPECT_EQ(PromotionUrlOf(page), "https://mdskip.taobao.com/core/sib.htm?itemId=1001");
  EXPECT_EQ(DisplayedPrice(PageText(CopyFixture("item_1002.html"))), "128.00");
  EXPECT_EQ(PromotionUrlOf(PageText(CopyFixture("item_1002.html"))), "");
  // The description host followed by anything but a path names another host.
  EXPECT_EQ(DescriptionUrlOf("x dsc.taobaocdn.com.evil.cn/i1/desc.js' y"), "");
  // In a URL the text before "@" is user information, so this address would really lead to
  // evil.cn.
  EXPECT_EQ(DescriptionUrlOf("x dsc.taobaocdn.com@evil.cn/i1/desc.js' y"), "");
}

TEST(ItemPageParser, RealGbkItemPage) {
  if (!test::SharedFixturesPresent()) GTEST_SKIP() << "shared fixtures missing";
  // This fixture is GBK already, so only the quotes are replaced. A second conversion would garble
  // the Chinese text that the title check looks for.
  const std::string page =
      ReplaceAll(test::ReadSharedFixture("item_page_3_gbk.html"), "\"", "||", true);
  CopiedItem item;
  ParsePageFields(page, item);
  EXPECT_EQ(item.cid, "50008899");
  EXPECT_NE(item.title.find("羽绒服"), std::string::npos);
  EXPECT_EQ(item.title.find("-淘宝网"), std::string::npos);
  // With an empty list the loop below would check nothing and still pass.
  ASSERT_FALSE(item.mainPictures.empty());
  for (const auto& url : item.mainPictures) {
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(url.rfind("http://", 0), 0u) << url;
    EXPECT_EQ(url.find("_50x50.jpg"), std::string::npos) << url;
  }
  SkuTable table = skuFromMap(page);
  EXPECT_FALSE(table.skuProps.empty());
  EXPECT_EQ(table.price, "899.00");
  EXPECT_EQ(DisplayedPrice(page), "899.00");
  EXPECT_EQ(DescriptionUrlOf(page).rfind("https://dsc.taobaocdn.com/i2/560/490/561495525977/", 0),
            0u);
  std::string values, alias;
  skuValuesFromPage(page, values, alias);
  // Both ids must be found before their positions are compared: a missing 20509 would give npos,
  // which is larger than any position, and the order check would pass.
  EXPECT_NE(values.find("1627207:"), std::string::npos);
  EXPECT_NE(values.find("20509:"), std::string::npos);
  // The page lists sizes before colours; the later property comes first.
  EXPECT_LT(values.find("1627207:"), values.find("20509:"));
}

TEST(ItemPageParser, RealFragmentsOfAnOlderPage) {
  if (!test::SharedFixturesPresent()) GTEST_SKIP() << "shared fixtures missing";
  const std::string thumbs = ReplaceAll(
      Utf8ToGbk(test::ReadSharedFixture("fragment_2015_thumbs_J_UlThumb.html")), "\"", "||", true);
  const auto pictures = MainPicturesOf(thumbs);
  ASSERT_FALSE(pictures.empty());
  for (const auto& url : pictures) EXPECT_EQ(url.find("50x50"), std::string::npos) << url;

  const std::string skus = ReplaceAll(
      Utf8ToGbk(test::ReadSharedFixture("fragment_2015_skus_J_isku.html")), "\"", "||", true);
  std::string values, alias;
  skuValuesFromPage(skus, values, alias);
  // Colours (second list) first, then the sizes.
  EXPECT_EQ(values.rfind("1627207:4966037;", 0), 0u) << values;
  EXPECT_NE(values.find("20509:28314;"), std::string::npos);
  EXPECT_NE(alias.back(), ';');

  const std::string desc = test::ReadSharedFixture("desc_response_1.js");
  // No pictures are passed in, so the image host found below must come from the description
  // itself.
  const std::string description = DescriptionFromFile(desc, {});
  EXPECT_NE(description.find("img.alicdn.com"), std::string::npos);
  EXPECT_NE(description.find("\"\""), std::string::npos);
}

TEST(ItemPageParser, HugeAndMarkerlessPagesGiveEmptyFields) {
  // 20 MB without a single marker.
  std::string huge(20 * 1024 * 1024, 'x');
  // The bars are 997 bytes apart, so the text is full of single "|" characters but never holds the
  // "||" that markers are built from.
  for (std::size_t i = 0; i < huge.size(); i += 997) huge[i] = '|';
  CopiedItem item;
  ParsePageFields(huge, item);
  EXPECT_EQ(item.title, "");
  EXPECT_EQ(item.cid, "");
  EXPECT_TRUE(item.mainPictures.empty());
  SkuTable table = skuFromMap(huge);
  EXPECT_EQ(table.num, "999");
  std::string values, alias;
  skuValuesFromPage(huge, values, alias);
  EXPECT_EQ(values, "");
  EXPECT_EQ(DescriptionUrlOf(huge), "");
}

TEST(ItemPageParser, SkuMapWithFiveThousandKeys) {
  std::string map = "skuMap : {";
  for (int i = 0; i < 5000; ++i) {
    if (i) map += ",";
    // The first number makes each key distinct, while the prices cycle from 100.00 to 149.00. All
    // prices have the same length, so the smallest is the same by text and by value.
    map += "||;1:" + std::to_string(i) + ";2:" + std::to_string(i % 7) + ";||:{||price||:||" +
           std::to_string(100 + i % 50) + ".00||}";
  }
  map += "}});";
  SkuTable table = skuFromMap(map);
  EXPECT_EQ(table.num, std::to_string(5000 * 999));
  EXPECT_EQ(table.price, "100.00");
  EXPECT_EQ(table.skuProps.rfind("100.00:999::2:0;1:0;101.00:999::2:1;1:1;", 0), 0u);
}

}  // namespace
}  // namespace cenlu

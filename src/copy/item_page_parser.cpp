/*
 * Fetches an item's page and cuts its fields out by the text that stands around them.
 * parseItemPage drives it: it repeats the request until the page holds the item's id, replaces
 * every double quote by "||", and passes that text to the other functions, whose markers are
 * therefore written with "||". The description and the discount prices need a request of their
 * own. Prices and stock come from the promotion answer or, failing that, from the page's SKU map,
 * and the displayed price is the last resort.
 */
#include "copy/item_page_parser.h"

#include "copy/copy_text.h"
#include "copy/link_collection.h"
#include "copy/marketplace.h"
#include "copy/verification_gate.h"
#include "platform/clock.h"
#include "text/text_patterns.h"

namespace cenlu {

namespace {

std::string Between(const std::string& text, std::string_view left, std::string_view right) {
  return TextBetween(text, left, right);
}

}  // namespace

std::vector<std::string> MainPicturesOf(const std::string& pageText) {
  std::string block = Between(pageText, "tb-thumb tb-clearfix", "</ul>");
  // The thumbnails lose their size suffix and become the full-size pictures.
  block = ReplaceAll(block, "_50x50.jpg", "", false);
  std::vector<std::string> found;
  CollectBetween(block, "data-src=||", "||", found, {.prefix = "http:"});
  std::vector<std::string> pictures;
  for (auto& url : found) {
    // Drops only neighbouring repeats: A, A, B, A becomes A, B, A. The order of the pictures is
    // kept.
    if (!pictures.empty() && pictures.back() == url) continue;
    pictures.push_back(std::move(url));
  }
  return pictures;
}

void ParsePageFields(const std::string& pageText, CopiedItem& item) {
  item.title = ReplaceAll(Between(pageText, "<title>", "</title>"), "-淘宝网", "", true);
  item.subtitle = Between(pageText, "tb-subtitle||>", "</p>");
  item.cid = Between(pageText, "data-catid=||", "||");
  item.mainPictures = MainPicturesOf(pageText);
}

std::string DescriptionUrlOf(const std::string& pageText) {
  const std::string host = CurrentMarketplace().descHost;
  // Without a description host there is no address, and parseItemPage goes on with an empty
  // description file.
  if (host.empty()) return {};
  const std::string path = Between(pageText, host, "'");
  // Only a path on the description host: "dsc.taobaocdn.com.evil.cn/…" names another host.
  if (!path.starts_with("/")) return {};
  return "https://" + host + path;
}

std::string DescriptionFromFile(const std::string& fileText,
                                const std::vector<std::string>& mainPictures) {
  // Ends at the first "';". An empty file gives a description made up of the main pictures alone.
  std::string description = Between(fileText, "var desc='", "';");
  // The main pictures travel inside the description as invisible one-pixel pictures.
  for (const auto& url : mainPictures) description += "<img src=\"" + url + "\" height=1 width=1>";
  description = ReplaceAll(description, "\n", "", true);
  // Comes after the picture tags are added, so that their quotes are doubled as well.
  return ReplaceAll(description, "\"", "\"\"", true);
}

namespace {
// "price:stock::" before the SKU's values.
std::string SkuEntryStart(const std::string& price) {
  return price + ":" + std::to_string(kStockPerSku) + "::";
}
}  // namespace

SkuTable skuFromMap(const std::string& pageText) {
  SkuTable table;
  const std::string map = Between(pageText, "skuMap", "});");
  // A page without a map counts as a single SKU: stock for one, no skuProps and no price, which
  // leaves the price to DisplayedPrice.
  if (map.empty()) {
    table.num = std::to_string(kStockPerSku);
    return table;
  }
  std::vector<std::string> keys, prices;
  // The markers take the outer semicolons along: "||;1:2;3:4;||" gives the key "1:2;3:4".
  CollectBetween(map, "||;", ";||", keys);
  // The page may write the colon with or without blanks; the second form is tried only when the
  // first finds nothing.
  if (CollectBetween(map, "price|| : ||", "||", prices) == 0)
    CollectBetween(map, "price||:||", "||", prices);
  bool any = false;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    // Keys and prices are paired by position. With price 9, the key "1:2;3:4" becomes "9:", the
    // stock, "::" and then "3:4;1:2;".
    const std::string price = i < prices.size() ? prices[i] : std::string();
    const auto values = SplitText(keys[i], ";");
    // The package lists the two values of a SKU in the opposite order of the page's key.
    if (values.size() == 2)
      table.skuProps += SkuEntryStart(price) + values[1] + ";" + values[0] + ";";
    else if (values.size() == 1)
      table.skuProps += SkuEntryStart(price) + values[0] + ";";
  }
  for (const auto& price : prices) TrackSmallestPrice(price, table.price, any);
  // Total stock: three keys give three times kStockPerSku, and a map without keys counts as one.
  table.num = std::to_string((keys.empty() ? 1 : keys.size()) * kStockPerSku);
  return table;
}

std::string PromotionUrlOf(const std::string& pageText) {
  const std::string address = Between(pageText, "var sibUrl=||", "||");
  return address.empty() ? std::string() : "https:" + address;
}

// An empty skuProps in the result means the answer was of no use; parseItemPage then takes the
// whole table from skuFromMap instead.
SkuTable skuFromPromotion(const std::string& answer) {
  SkuTable table;
  std::string kept = answer;
  long end = FindText(kept, "}\r\n;", 1, true);
  // `end` counts from 1, so this keeps exactly the text before the "}" that was found.
  if (end > 0) kept.resize(end - 1);
  kept = ReplaceAll(kept, "\"", "||", true);
  auto pieces = SplitText(kept, "||;");
  // The first piece is whatever stands before the first key, so fewer than two pieces means no SKU
  // at all.
  if (pieces.size() < 2) return table;
  bool any = false;
  // Collected apart from the table, so that the early return below leaves table.skuProps empty
  // even after some SKUs were read.
  std::string skuProps;
  for (std::size_t i = 1; i < pieces.size(); ++i) {
    const std::string& piece = pieces[i];
    long quote = FindText(piece, "||", 1, true);
    // The piece "1:2;3:4;||:..." gives the key "1:2;3:4;". Its closing semicolon is already there,
    // unlike in skuFromMap, which adds one.
    const std::string key = quote > 0 ? piece.substr(0, quote - 1) : piece;
    const std::string price = Between(piece, "price:||", "||");
    if (price.empty()) return table;  // one SKU without a price spoils the whole table
    skuProps += SkuEntryStart(price) + key;
    TrackSmallestPrice(price, table.price, any);
  }
  table.skuProps = std::move(skuProps);
  table.num = std::to_string((pieces.size() - 1) * kStockPerSku);
  return table;
}

void skuValuesFromPage(const std::string& pageText, std::string& skuValues,
                       std::string& propAlias) {
  skuValues.clear();
  propAlias.clear();
  const std::string block = Between(pageText, "tb-skin", "tb-amount");
  if (block.empty()) return;
  const auto properties = SplitText(block, "<ul");
  // Takes the lists from last to first, in line with the swapped pairs of skuFromMap; the entries
  // inside one list keep their order.
  for (auto it = properties.rbegin(); it != properties.rend(); ++it) {
    std::vector<std::string> items;
    CollectMatches(*it, "<li", "</a>", items);
    for (const auto& entry : items) {
      const std::string value = Between(entry, "data-value=||", "||");
      if (value.empty()) continue;
      skuValues += value + ";";
      // The value "1:2" with the label "red" adds "1:2;" to skuValues and "1:2:red;" to propAlias.
      propAlias += value + ":" + Between(entry, "<span>", "</span>") + ";";
    }
  }
  // Only propAlias loses its final semicolon; skuValues keeps it.
  if (!propAlias.empty()) propAlias.pop_back();
}

std::string DisplayedPrice(const std::string& pageText) {
  return Between(pageText, "&yen;</em><em class=||tb-rmb-num||>", "<");
}

PageOutcome parseItemPage(const std::string& link, const std::string& itemId,
                          bool copyDiscountPrice, CopiedItem& item,
                          const PageFetchSettings& settings) {
  item = CopiedItem();
  item.itemId = itemId.empty() ? TextBetween(link + "&", "id=", "&") : itemId;
  VerificationGate* gate = settings.gate;
  std::string page;
  int fetches = 0, verifications = 0;
  while (true) {
    const long round = gate ? gate->Pass() : 0;
    page = FetchMarketText(link);
    // Asked before the id, because an off-shelf page may contain the id too and would then be
    // copied.
    if (ContainsText(page, "已下架", true)) return PageOutcome::kOffShelf;
    // An empty id never matches, so a link without one cannot end as kCopied.
    if (!item.itemId.empty() && ContainsText(page, item.itemId, true)) break;
    if (gate) {
      const std::string verifyUrl = AntiRobotUrl(page);
      if (!verifyUrl.empty()) {
        // Verification pages have their own limit: with maxVerifications 2 the third one gives up.
        // `continue` skips the fetch count and the wait below.
        if (++verifications > settings.maxVerifications || !gate->Verify(verifyUrl, round))
          return PageOutcome::kNoItemPage;
        continue;
      }
    }
    // With maxFetches 3 the third useless page returns at once, so there are only two waits.
    if (++fetches >= settings.maxFetches) return PageOutcome::kNoItemPage;
    pumpingWait(settings.retryWaitMs);
  }
  // Has to come before ParsePageFields and all later searches; the checks in the loop above work
  // on the raw page.
  item.pageText = ReplaceAll(page, "\"", "||", true);
  page.clear();
  ParsePageFields(item.pageText, item);

  const std::string descUrl = DescriptionUrlOf(item.pageText);
  // Each further request passes the gate again, but only when there is an address to fetch.
  if (gate && !descUrl.empty()) gate->Pass();
  const std::string descFile = descUrl.empty() ? std::string() : FetchMarketBytes(descUrl);
  item.description = DescriptionFromFile(descFile, item.mainPictures);

  SkuTable sku;
  if (copyDiscountPrice) {
    const std::string promotionUrl = PromotionUrlOf(item.pageText);
    if (gate && !promotionUrl.empty()) gate->Pass();
    if (!promotionUrl.empty()) sku = skuFromPromotion(FetchMarketBytes(promotionUrl));
  }
  // Also reached when discount prices were not asked for or the page names no promotion address.
  if (sku.skuProps.empty()) sku = skuFromMap(item.pageText);
  item.skuProps = sku.skuProps;
  item.price = sku.price;
  item.num = sku.num;
  skuValuesFromPage(item.pageText, item.skuValues, item.propAlias);
  if (item.price.empty()) item.price = DisplayedPrice(item.pageText);
  return PageOutcome::kCopied;
}

}  // namespace cenlu

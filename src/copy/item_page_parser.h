#pragma once
// Reads one Taobao item page (and the description file and promotion prices it points to) into
// the values a package row needs, apart from the item properties.

#include <string>
#include <vector>

namespace cenlu {

// The stock a copied item offers per SKU (and in total for an item without SKUs); the seller
// sets the real stock later.
inline constexpr int kStockPerSku = 999;

struct CopiedItem {
  std::string itemId;
  std::string pageText;  // the page with every double quote written as "||"
  std::string title;
  std::string subtitle;
  std::string cid;
  std::vector<std::string> mainPictures;
  std::string description;  // CSV-escaped (quotes doubled), no line feeds
  std::string skuProps;     // price:999::values per SKU
  std::string price;
  std::string num;
  std::string skuValues;  // pid:vid; per SKU value
  std::string propAlias;  // pid:vid:name entries joined by ";"
};

struct SkuTable {
  std::string skuProps;
  std::string price;
  std::string num;
};

class VerificationGate;

struct PageFetchSettings {
  int maxFetches = 5;  // an item page that never holds its id is given up after these
  int retryWaitMs = 1000;
  // With a gate, a verification page is put to the person (once for all items at the same
  // moment) and the page is fetched again; every request waits while a question is open.
  VerificationGate* gate = nullptr;
  int maxVerifications = 3;  // verification answers per item
};

enum class PageOutcome {
  kCopied,
  kOffShelf,    // "已下架": not copyable
  kNoItemPage,  // every fetch answered without the item id (error or verification page)
};

PageOutcome parseItemPage(const std::string& link, const std::string& itemId,
                          bool copyDiscountPrice, CopiedItem& item,
                          const PageFetchSettings& settings = {});

// The pieces, on a page whose quotes are already "||".
void ParsePageFields(const std::string& pageText, CopiedItem& item);
std::vector<std::string> MainPicturesOf(const std::string& pageText);
// The description file's address, "" when the page does not name one.
std::string DescriptionUrlOf(const std::string& pageText);
// The description of a description file, with the main pictures appended as hidden pictures.
std::string DescriptionFromFile(const std::string& fileText,
                                const std::vector<std::string>& mainPictures);
SkuTable skuFromMap(const std::string& pageText);
// The promotion service's answer (raw, quotes not yet replaced).
SkuTable skuFromPromotion(const std::string& answer);
std::string PromotionUrlOf(const std::string& pageText);
void skuValuesFromPage(const std::string& pageText, std::string& skuValues, std::string& propAlias);
std::string DisplayedPrice(const std::string& pageText);

}  // namespace cenlu

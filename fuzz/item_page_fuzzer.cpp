// An item page, description file and promotion answer from the marketplace: the page fields,
// pictures, SKU map, attributes with their entities, and the property resolution.
#include "copy/item_page_parser.h"
#include "copy/item_properties.h"
#include "fuzz_support.h"

using namespace cenlu;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::UseScratchWorkFolder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  std::string dictionary = in.ConsumeRandomLengthString(2048);
  std::string page = in.ConsumeRemainingBytesAsString();

  CopiedItem item;
  ParsePageFields(page, item);
  std::vector<std::string> pictures = MainPicturesOf(page);
  DescriptionUrlOf(page);
  DescriptionFromFile(page, pictures);
  skuFromMap(page);
  skuFromPromotion(page);
  PromotionUrlOf(page);
  std::string skuValues, propAlias;
  skuValuesFromPage(page, skuValues, propAlias);
  DisplayedPrice(page);
  itemAttributes(page);
  decodeEntities(page);
  ResolveWithDictionary(page, dictionary);
  return 0;
}

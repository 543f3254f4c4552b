// Pasted link text and the shop list answers of link collection, anti-robot answers included.
#include "copy/link_collection.h"
#include "fuzz_support.h"

using namespace cenlu;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(fuzz::AsText(data, size));
  for (const std::string& line : NormaliseLinkLines(text)) {
    ItemIdOfLink(line);
    std::string list = ListTemplateOf(line);
    if (!list.empty()) FillListTemplate(list, "1438050233000");
  }
  ListPageIds(text);
  ListPageCount(text);
  AntiRobotUrl(text);
  return 0;
}

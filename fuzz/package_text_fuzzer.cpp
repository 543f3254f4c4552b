// A data package file as it may come from anywhere: decoding, normalisation, row and field
// lookup, the picture field and rebuilding the row the way a run writes it.
#include "core/field_rules.h"
#include "core/package_format.h"
#include "fuzz_support.h"

#include <vector>

using namespace cenlu;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::UseScratchWorkFolder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string header;
  std::string rows = ReadPackageText(fuzz::AsText(data, size), &header);
  long count = CountRows(rows);
  std::vector<std::string> pictures;
  for (long n = 1; n <= count && n <= 8; ++n) {
    std::string row = RowAt(rows, n);
    RowFields fields(row, header);
    RowValues values;
    for (int c = 0; c < kColumnCount; ++c) values[c] = fields.Get(kChineseColumns[c]);
    SplitPictureField(fields.Get("新图片"), pictures);
    SplitPictureField(FieldOf(row, header, "宝贝图片"), pictures);
    std::string built = BuildRow(values);
    if (built.empty()) std::abort();  // 63 columns joined by TAB are never empty
    StripFieldQuotes(values[0]);
  }
  // The picture field grammar on its own, with whatever the input says.
  SplitPictureField(fuzz::AsText(data, size), pictures);
  return 0;
}

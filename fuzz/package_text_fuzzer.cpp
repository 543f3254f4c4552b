// A data package file as it may come from anywhere: the streaming reader that runs use, read in
// small pieces, must give exactly what the whole-text reader gives; then normalisation, row
// and field lookup, the picture field and rebuilding the row the way a run writes it.
#include "core/field_rules.h"
#include "core/package_format.h"
#include "fuzz_support.h"
#include "platform/files.h"

#include <cstdio>
#include <vector>

using namespace cenlu;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::UseScratchWorkFolder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string header;
  std::string rows = ReadPackageText(fuzz::AsText(data, size), &header);

  // Runs read the file a piece at a time: pieces of odd and tiny lengths cut characters,
  // surrogate pairs and the zero unit that ends the text anywhere. The piece length comes
  // from the bytes without taking any, so seed packages stay packages.
  static const std::string path = fuzz::ScratchFolder() + "/package.csv";
  if (!WriteFileBytes(path, fuzz::AsText(data, size))) std::abort();
  const std::size_t knob = size == 0 ? 0 : (size ^ data[size / 2]);
  for (std::size_t piece : {std::size_t{1} + knob % 67, std::size_t{4096}}) {
    std::string streamedRows = "unread", streamedHeader = "unread";
    if (!ReadPackageFile(path, streamedRows, &streamedHeader, piece)) std::abort();
    if (streamedRows != rows || streamedHeader != header) {
      std::fprintf(stderr, "streaming reader (pieces of %zu bytes) differs from the whole text\n",
                   piece);
      std::abort();
    }
  }

  long count = CountRows(rows);
  std::vector<std::string> pictures;
  for (long n = 1; n <= count && n <= 8; ++n) {
    std::string row = RowAt(rows, n);
    RowFields fields(row, header);
    RowValues values;
    for (int c = 0; c < kColumnCount; ++c) values[c] = fields.Get(kColumns[c].chinese);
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

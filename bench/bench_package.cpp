// ReadPackageText on a generated 100 MB UTF-16LE package: throughput on one core and the
// peak memory against the file size.

#include "core/field_rules.h"
#include "core/package_format.h"
#include "text/encoding.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>

namespace {

std::string MakePackage(std::size_t targetBytes) {
  std::string text = cenlu::HeaderTemplate();
  cenlu::RowValues v;
  v[0] = "情趣内衣 性感蕾丝 睡衣套装 女 透明诱惑";
  v[1] = "50019617";
  v[28] =
      "aa11:1:0:|https://img.alicdn.com/bao/uploaded/a1.jpg;bb22:1:1:|https://img.alicdn.com/"
      "a2.jpg;";
  std::string description;
  for (int i = 0; i < 40; ++i)
    description += "<p>\r\n<img src=\"\"https://img.alicdn.com/imgextra/i" + std::to_string(i) +
                   ".jpg\"\" style=\"\"width:750px\"\">\r\n</p>\t<p>商品说明：均码 | "
                   "弹力面料，舒适透气</p>\r\n";
  v[20] = description;
  std::string row = cenlu::BuildRow(v);
  std::string utf16 = "\xFF\xFE" + cenlu::GbkToUtf16(text, cenlu::Utf16End::kNoTerminator);
  std::string rowUtf16 = cenlu::GbkToUtf16("\r\n" + row, cenlu::Utf16End::kNoTerminator);
  while (utf16.size() < targetBytes) utf16 += rowUtf16;
  return utf16;
}

long PeakRssKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

void BM_ReadPackageText(benchmark::State& state) {
  static const std::string package = MakePackage(100u << 20);
  long before = PeakRssKb();
  for (auto _ : state) {
    std::string header;
    std::string rows = cenlu::ReadPackageText(package, &header);
    benchmark::DoNotOptimize(rows.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(package.size()));
  state.counters["file_MB"] = double(package.size()) / (1 << 20);
  // Growth of the peak over the input already held, as a multiple of the file size.
  state.counters["peak_extra_x_file"] =
      double(PeakRssKb() - before) * 1024.0 / double(package.size());
}
BENCHMARK(BM_ReadPackageText)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();

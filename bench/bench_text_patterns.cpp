// Marker searches and conversions on description-sized and package-sized byte text.

#include "text/encoding.h"
#include "text/text_patterns.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using namespace cenlu;

// About 1 MB of description HTML holding `tags` picture tags between Chinese paragraphs.
std::string Description(int tags, std::size_t size) {
  std::string unit;
  std::string text;
  text.reserve(size + 512);
  for (int i = 0; i < tags; ++i) {
    unit = "<p style=\"\"color:#333\"\">宝贝描述：纯棉面料，亲肤透气，做工精细。</p>";
    // The tag name is upper case while the searches below ask for "<img", so the expected 5000
    // hits come only from a search that ignores case.
    unit += "<IMG src=\"\"https://img.alicdn.com/imgextra/i" + std::to_string(i % 4) +
            "/2206/O1CN01abc" + std::to_string(i) + "_!!2206-0-cib.jpg\"\" width=\"\"750\"\">";
    // Multiplying before dividing keeps rounding from adding up: with 1 MB and 5000 tags the first
    // targets are 209 and 419, and the last is exactly `size`. Overshoot by one filler group is
    // made up in the next unit, because the loop below counts the text already written.
    std::size_t target = size * (i + 1) / tags;
    std::string filler;
    while (text.size() + unit.size() + filler.size() < target) filler += "亅倈乗丄";
    // The filler goes inside the paragraph, ahead of the unit's only "</p>", so the picture tag
    // stays whole.
    unit.insert(unit.find("</p>"), filler);
    text += unit;
  }
  return text;
}

// Mostly Chinese text, with characters whose second bytes are "|" and "\" everywhere.
std::string ChineseText(std::size_t size) {
  std::string text;
  // The last phrase is appended whole and may pass `size`; the spare bytes hold it without a
  // reallocation.
  text.reserve(size + 64);
  while (text.size() < size) text += "宝贝名称亅倈乗丄描述|价格\\库存；";
  return text;
}

void BM_CollectMatchesImgTags(benchmark::State& state) {
  // Built before the loop, so generating the text is not timed.
  std::string description = Description(5000, 1 << 20);
  std::vector<std::string> tags;
  for (auto _ : state) {
    int count =
        CollectMatches(description, "<img", ">", tags, {.withLeft = true, .withRight = true});
    if (count != 5000) state.SkipWithError("wrong number of tags");
    benchmark::DoNotOptimize(tags.data());
  }
  state.SetBytesProcessed(state.iterations() * description.size());
}
BENCHMARK(BM_CollectMatchesImgTags)->Unit(benchmark::kMillisecond);

void BM_CollectBetweenImgTags(benchmark::State& state) {
  std::string description = Description(5000, 1 << 20);
  std::vector<std::string> tags;
  for (auto _ : state) {
    // Same text and markers as BM_CollectMatchesImgTags, so the two timings can be compared.
    int count = CollectBetween(description, "<img", ">", tags);
    if (count != 5000) state.SkipWithError("wrong number of tags");
    benchmark::DoNotOptimize(tags.data());
  }
  state.SetBytesProcessed(state.iterations() * description.size());
}
BENCHMARK(BM_CollectBetweenImgTags)->Unit(benchmark::kMillisecond);

// A marker at the very end of 16 MB of Chinese text with nothing that ends a character on its
// own: the worst case for the boundary walk.
void BM_FindTextAtEnd(benchmark::State& state) {
  std::string text = ChineseText(16 << 20) + "<END>";
  bool caseSensitive = state.range(0) != 0;
  for (auto _ : state) {
    // Argument 0 searches for the lower-case marker, which matches only if case is ignored;
    // argument 1 searches for the exact bytes.
    long at = FindText(text, caseSensitive ? "<END>" : "<end>", 1, caseSensitive);
    benchmark::DoNotOptimize(at);
  }
  state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_FindTextAtEnd)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Every candidate byte sits inside a character: the boundary walk does all the work.
void BM_FindTextPipeInsideCharacters(benchmark::State& state) {
  std::string text = ChineseText(16 << 20);
  for (auto _ : state) {
    long count = 0;
    // Each search resumes one past the last hit, or it would find the same one forever; 0 ends the
    // loop. In GBK the repeated phrase takes 32 bytes with one "|" of its own, so 16 MB holds
    // 524288 of them.
    for (long at = FindText(text, "|"); at > 0; at = FindText(text, "|", at + 1)) ++count;
    benchmark::DoNotOptimize(count);
  }
  state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_FindTextPipeInsideCharacters)->Unit(benchmark::kMillisecond);

void BM_ReplaceAllLargeText(benchmark::State& state) {
  std::string text = ChineseText(16 << 20);
  for (auto _ : state) {
    // One byte becomes four, so the result outgrows the input with every replacement.
    std::string out = ReplaceAll(text, "|", "<br>");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_ReplaceAllLargeText)->Unit(benchmark::kMillisecond);

void BM_ReplaceManyDescription(benchmark::State& state) {
  std::string description = Description(5000, 1 << 20);
  for (auto _ : state) {
    // The first pair cannot change this text, which holds only "<IMG"; the other two shorten it.
    std::string out = ReplaceMany(description, {{"<img", "<IMG"}, {"\"\"", "\""}, {"亅", ""}});
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * description.size());
}
BENCHMARK(BM_ReplaceManyDescription)->Unit(benchmark::kMillisecond);

void BM_Utf16ToGbk(benchmark::State& state) {
  std::string utf16 = GbkToUtf16(Description(20000, 32 << 20), Utf16End::kNoTerminator);
  for (auto _ : state) {
    std::string text = Utf16ToGbk(utf16);
    benchmark::DoNotOptimize(text.data());
  }
  // Counts UTF-16 input bytes, where ASCII takes two bytes each; BM_GbkToUtf8 counts GBK bytes, so
  // the two rates are not directly comparable.
  state.SetBytesProcessed(state.iterations() * utf16.size());
}
BENCHMARK(BM_Utf16ToGbk)->Unit(benchmark::kMillisecond);

void BM_GbkToUtf8(benchmark::State& state) {
  std::string text = Description(20000, 32 << 20);
  for (auto _ : state) {
    std::string utf8 = GbkToUtf8(text);
    benchmark::DoNotOptimize(utf8.data());
  }
  state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_GbkToUtf8)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// Description operations on a hostile description: 50 MB, 100,000 picture tags, links,
// related-item begin markers without an end, and unclosed markers at the end. Every operation
// must finish in bounded time (one pass over the text, not one pass per tag).

#include "media/description_cleanup.h"
#include "media/mobile_description.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using namespace cenlu;

// `tags` picture tags spread over about `bytes` bytes. Every tag points at a local file that
// does not exist, so localising needs no network and removes every tag.
std::string HostileDescription(std::size_t bytes, int tags) {
  std::string description;
  description.reserve(bytes + 4096);
  const std::size_t perTag = bytes / static_cast<std::size_t>(tags);
  for (int i = 0; i < tags; ++i) {
    std::size_t start = description.size();
    description += "<p>";
    if (i % 10 == 0) description += "<div id=rel" + std::to_string(i) + "_start>";
    if (i % 7 == 0)
      description += "<td background=\"\"FILE:///nowhere/b" + std::to_string(i) + ".jpg\"\">";
    description += "<a href=\"\"http://shop.example/item" + std::to_string(i) + "\"\">链接</a>";
    description += "<IMG src=\"\"FILE:///nowhere/" + std::to_string(i) + ".jpg\"\">";
    while (description.size() - start < perTag) description += "宝贝详情文字";
    description += "</p>";
  }
  description += "<div id=tail_end><img src=\"\"http://unclosed.example/x.jpg";
  description += " background=\"\"http://x <a href=\"\"http://y < <";
  return description;
}

const std::string& Big() {
  static const std::string text = HostileDescription(50u << 20, 100000);
  return text;
}

void Report(benchmark::State& state, std::size_t outBytes) {
  state.counters["in_MB"] = static_cast<double>(Big().size()) / (1 << 20);
  state.counters["out_MB"] = static_cast<double>(outBytes) / (1 << 20);
}

void BM_RemoveLinks(benchmark::State& state) {
  std::string out;
  for (auto _ : state) out = RemoveLinks(Big());
  Report(state, out.size());
}

void BM_RemoveRelatedBlocks(benchmark::State& state) {
  std::string out;
  for (auto _ : state) out = RemoveRelatedBlocks(Big());
  Report(state, out.size());
}

void BM_CollectPictureTags(benchmark::State& state) {
  std::vector<std::string> tags;
  for (auto _ : state) benchmark::DoNotOptimize(CollectPictureTags(Big(), tags));
  state.counters["tags"] = static_cast<double>(tags.size());
}

void BM_ImgTagsOnly(benchmark::State& state) {
  std::string out;
  for (auto _ : state) out = ImgTagsOnly(Big());
  Report(state, out.size());
}

void BM_LocaliseMissingLocalPictures(benchmark::State& state) {
  std::string out;
  std::vector<std::string> files;
  for (auto _ : state) out = LocaliseDescriptionPictures(Big(), "/nowhere/web/", {true, 2}, files);
  Report(state, out.size());
}

void BM_DropLocalPictures(benchmark::State& state) {
  std::string out;
  for (auto _ : state) out = DropUnusablePictures(Big(), "只能使用淘宝图片空间的图片");
  Report(state, out.size());
}

void BM_RestoreWithoutHiddenTable(benchmark::State& state) {
  std::string mobile;
  std::string out;
  for (auto _ : state) out = RestoreMobileDescription(Big(), mobile);
  Report(state, out.size());
}

// Tables that never close: every "<table" could start the hidden table.
void BM_RestoreUnclosedTables(benchmark::State& state) {
  const int tables = static_cast<int>(state.range(0));
  std::string text;
  for (int i = 0; i < tables; ++i) text += "<table width=1 height=1><tr><td>文字</td></tr>";
  std::string mobile;
  std::string out;
  for (auto _ : state) out = RestoreMobileDescription(text, mobile);
  state.counters["in_KB"] = static_cast<double>(text.size()) / 1024;
}

// Related-item blocks that really close: one pass per block, each pass over the whole text.
void BM_RemoveManyRelatedBlocks(benchmark::State& state) {
  const int blocks = static_cast<int>(state.range(0));
  std::string text;
  for (int i = 0; i < blocks; ++i)
    text += "<div id=r" + std::to_string(i) + "_start>广告" + std::to_string(i) +
            "</div><div id=r" + std::to_string(i) + "_end></div><p>正文正文正文正文</p>";
  std::string out;
  for (auto _ : state) out = RemoveRelatedBlocks(text);
  state.counters["in_KB"] = static_cast<double>(text.size()) / 1024;
  state.counters["out_KB"] = static_cast<double>(out.size()) / 1024;
}

}  // namespace

BENCHMARK(BM_RemoveLinks)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_RemoveRelatedBlocks)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CollectPictureTags)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ImgTagsOnly)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_LocaliseMissingLocalPictures)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DropLocalPictures)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_RestoreWithoutHiddenTable)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_RestoreUnclosedTables)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_RemoveManyRelatedBlocks)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

// Every parser of outside input on about 1 MB of its worst shape, related-item blocks in every
// shape that takes them past the single scan. Each case must finish well under a second; a
// case over its bound is reported as an error by this program.
//   build/bench/bench_hostile_shapes

#include "copy/item_page_parser.h"
#include "copy/item_properties.h"
#include "copy/link_collection.h"
#include "core/package_format.h"
#include "media/description_cleanup.h"
#include "media/mobile_description.h"
#include "media/related_block_shapes.h"
#include "net/cookie_jar.h"
#include "net/http_client.h"
#include "text/encoding.h"
#include "text/text_patterns.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace cenlu;

// Limit for one run of a shape, in seconds of processor time. The error text in BM_HostileShape
// spells out the 0.5 separately, so the two have to change together.
constexpr double kBoundSeconds = 0.5;

// The piece receives its index, so a shape can make every piece different or ignore the index and
// repeat one text. A count of 0 gives an empty string.
std::string Repeat(std::size_t count, const std::function<std::string(std::size_t)>& piece) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += piece(i);
  return text;
}

std::string TempFile(const std::string& bytes) {
  // mkstemp writes the chosen name over the X's, so this must be a writable array and not a
  // pointer to a literal.
  char name[] = "/tmp/cenlu-bench-XXXXXX";
  int fd = mkstemp(name);
  if (fd >= 0) {
    std::size_t written = 0;
    // write may take fewer bytes than asked, so the loop goes on from the first unwritten byte.
    while (written < bytes.size()) {
      ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
      if (n <= 0) break;
      written += static_cast<std::size_t>(n);
    }
    close(fd);
  }
  return name;
}

// Sums the time of all threads of the process and leaves out waiting: two threads busy for 0.3 s
// each count as 0.6 s.
double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// One case of the benchmark. `make` runs before the measurement and `run` inside it, so any setup
// placed in `run` counts towards the bound. The returned size only shows that the result was used;
// it is not checked.
struct Shape {
  const char* name;
  std::function<std::string()> make;                   // the hostile input
  std::function<std::size_t(const std::string&)> run;  // the parser; returns an output size
};

// The shape at the number of blocks that makes it about 1 MB.
std::string AboutOneMegabyte(const std::function<std::string(int)>& make) {
  constexpr double kBytes = 1 << 20;
  // Doubles until the text reaches 1 MB, then scales the count down in proportion. At 100 bytes a
  // block, 8192 blocks give 819,200 bytes, 16384 give 1,638,400, and 16384 x 1048576 / 1638400
  // becomes 10485 blocks. The text must grow with the count, or the loop would not end.
  int blocks = 64;
  while (make(blocks).size() < kBytes) blocks *= 2;
  return make(static_cast<int>(blocks * kBytes / static_cast<double>(make(blocks).size())));
}

// The shapes with every shape of related blocks that the single scan hands over to the passes.
std::vector<Shape> WithRelatedBlockShapes(std::vector<Shape> shapes) {
  for (const test::RelatedBlockShape& related : test::RelatedBlockShapes()) {
    // The lambda keeps a reference to the element and is called long after this loop, so the list
    // behind RelatedBlockShapes() has to outlive the shapes.
    shapes.push_back({related.name, [&related] { return AboutOneMegabyte(related.make); },
                      [](const std::string& s) { return RemoveRelatedBlocks(s).size(); }});
  }
  return shapes;
}

// Built once, on first use, which is already during the registration below. The position in the
// list is the benchmark argument, and the related-block shapes come after the ones written here,
// so inserting a case renumbers those behind it.
const std::vector<Shape>& Shapes() {
  static const std::vector<Shape> shapes = WithRelatedBlockShapes({
      {"many tiny related blocks",
       [] {
         // Each begin tag has its own number while all blocks share one end tag: "<i x0_begin>0<b
         // y_end>", "<i x1_begin>1<b y_end>".
         return Repeat(40000, [](std::size_t i) {
           return "<i x" + std::to_string(i) + "_begin>" + std::to_string(i) + "<b y_end>";
         });
       },
       [](const std::string& s) { return RemoveRelatedBlocks(s).size(); }},
      {"related blocks with one begin tag repeated",
       [] {
         // Here the tags are identical and only the number between them tells the blocks apart.
         return Repeat(50000, [](std::size_t i) {
           return "<p class=rel_begin>" + std::to_string(i) + "<p class=rel_end>";
         });
       },
       [](const std::string& s) { return RemoveRelatedBlocks(s).size(); }},
      {"thousands of unclosed tags",
       [] {
         // The text has no ">" at all. A search for the end of a tag that started afresh at each
         // one would run to the end of about 1.4 MB, 120,000 times.
         return Repeat(60000,
                       [](std::size_t) { return std::string("<img src=\"\"a <a href=\"\"x"); });
       },
       [](const std::string& s) {
         // The four description operations read the same text one after another and share a single
         // bound.
         std::vector<std::string> tags;
         CollectPictureTags(s, tags);
         return RemoveLinks(s).size() + RemoveRelatedBlocks(s).size() + ImgTagsOnly(s).size() +
                tags.size();
       }},
      {"marker repeated 100,000 times in an item page",
       [] { return Repeat(100000, [](std::size_t) { return std::string("skuMap<li "); }); },
       [](const std::string& s) {
         CopiedItem item;
         ParsePageFields(s, item);
         std::string values, alias;
         skuValuesFromPage(s, values, alias);
         return item.title.size() + MainPicturesOf(s).size() + DescriptionUrlOf(s).size() +
                skuFromMap(s).skuProps.size() + itemAttributes(s).size() + values.size() +
                DisplayedPrice(s).size();
       }},
      {"SKU list of 100,000 unclosed entries",
       [] {
         return "tb-skin<ul>" + Repeat(100000, [](std::size_t) { return std::string("<li x"); }) +
                "tb-amount";
       },
       [](const std::string& s) {
         std::string values, alias;
         skuValuesFromPage(s, values, alias);
         return values.size() + alias.size();
       }},
      {"SKU map with 100,000 entries",
       [] {
         // The page as the parser sees it: its double quotes already turned into "||".
         return "skuMap : {" +
                Repeat(100000,
                       [](std::size_t i) {
                         // Entry 0 reads "||;1627207:0;||:{||price||:||1.00||},"; the running
                         // number keeps every key different.
                         return "||;1627207:" + std::to_string(i) + ";||:{||price||:||1.00||},";
                       }) +
                "} });";
       },
       [](const std::string& s) { return skuFromMap(s).skuProps.size(); }},
      {"character references 100,000 times",
       [] { return Repeat(100000, [](std::size_t) { return std::string("&#23453;x"); }); },
       [](const std::string& s) { return decodeEntities(s).size(); }},
      {"pasted text of 100,000 links",
       [] {
         return Repeat(100000,
                       [](std::size_t i) { return "item.htm?id=" + std::to_string(i) + "\r\n"; });
       },
       [](const std::string& s) {
         std::size_t n = 0;
         for (const std::string& line : NormaliseLinkLines(s)) n += ItemIdOfLink(line).size();
         return n + ListPageIds(s).size();
       }},
      {"header block of 50,000 Set-Cookie lines",
       [] {
         return Repeat(50000, [](std::size_t i) {
           return "Set-Cookie: c" + std::to_string(i) + "=v; path=/\r\n";
         });
       },
       [](const std::string& s) {
         // Only the raw header text is filled in, so the case measures the scan without any
         // connection.
         HttpRequest request;
         request.rawHeaders = s;
         ScanResponseHeaders(request);
         return request.receivedCookies.size();
       }},
      // Half a million different cookies between empty lines.
      {"cookie file of a million lines",
       [] {
         return Repeat(1000000, [](std::size_t i) {
           return i % 2 ? std::string("\n")
                        : ".a.com\tTRUE\t/\tFALSE\t0\tn" + std::to_string(i) + "\tv\n";
         });
       },
       [](const std::string& s) {
         CookieJar::UseStoreFile(TempFile(""));
         // Writing the input to disk is part of the measured run, because the import takes a path.
         std::string path = TempFile(s);
         int added = CookieJar::ImportCookieFile(path);
         std::remove(path.c_str());
         // A negative count would turn into a huge unsigned size, so it is reported as 0.
         return static_cast<std::size_t>(added < 0 ? 0 : added);
       }},
      {"package of 100,000 tiny rows",
       [] {
         std::string text = HeaderTemplate() + "\r\n" + Repeat(100000, [](std::size_t) {
                              return std::string("\"a\"\"\r\n\t|");
                            });
         // FF FE is the byte order mark of little-endian UTF-16.
         return "\xFF\xFE" + GbkToUtf16(text, Utf16End::kNoTerminator);
       },
       [](const std::string& s) {
         std::string header;
         return ReadPackageText(s, &header).size();
       }},
      {"hidden table of 30,000 rows",
       [] {
         std::vector<std::string> pictures;
         for (int i = 0; i < 30000; ++i) pictures.push_back("/p/" + std::to_string(i) + ".jpg");
         return "<p>x</p>" + HiddenTable(pictures);
       },
       [](const std::string& s) {
         std::string mobile;
         return RestoreMobileDescription(s, mobile).size() + mobile.size();
       }},
  });
  return shapes;
}

void BM_HostileShape(benchmark::State& state) {
  const Shape& shape = Shapes()[static_cast<std::size_t>(state.range(0))];
  const std::string input = shape.make();
  double seconds = 0;
  std::size_t out = 0;
  for (auto _ : state) {
    // Processor time: the bound must hold on a busy machine too.
    double start = CpuSeconds();
    out = shape.run(input);
    // Overwritten, not added up: with the single iteration registered below it is the whole
    // figure, with more only the last run would be judged.
    seconds = CpuSeconds() - start;
    benchmark::DoNotOptimize(out);
  }
  state.counters["in_MB"] = static_cast<double>(input.size()) / (1 << 20);
  state.counters["out_bytes"] = static_cast<double>(out);
  state.counters["cpu_s"] = seconds;
  // Checked after the loop, once the counters are set. The exact time goes to stderr with the
  // shape's name, since the error message is fixed text.
  if (seconds > kBoundSeconds) {
    std::fprintf(stderr, "%s: %.3f s of processor time, over the bound\n", shape.name, seconds);
    state.SkipWithError("over the bound of 0.5 s");
  }
  state.SetLabel(shape.name);
}

}  // namespace

// DenseRange includes both ends, hence the -1. UseRealTime makes the reported time wall time; the
// figure held against the bound is the counter cpu_s.
BENCHMARK(BM_HostileShape)
    ->DenseRange(0, static_cast<int>(Shapes().size()) - 1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

BENCHMARK_MAIN();

// Whole processing runs against a local picture server: a first-step package, the same
// package after the client's upload as a third-step package, and a second-step package.

#include "core/field_rules.h"
#include "core/job_frame.h"
#include "core/package_format.h"
#include "core/package_processor.h"
#include "core/picture_selection.h"
#include "media/description_cleanup.h"
#include "platform/files.h"
#include "support/picture_server.h"
#include "support/pictures.h"
#include "support/recording_reporter.h"
#include "support/test_support.h"
#include "text/encoding.h"
#include "text/regex_matcher.h"
#include "text/text_codes.h"
#include "text/text_patterns.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>

namespace cenlu {
namespace {

// The search compares raw bytes, so both strings must be in the same encoding. Text that comes
// from ReadPackage is GBK.
bool Has(const std::string& text, const std::string& what) {
  return text.find(what) != std::string::npos;
}
// Each search starts one byte after the previous hit, so overlapping hits count too: "aa" is found
// twice in "aaa".
int CountOf(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

struct Row {
  std::map<std::string, std::string> values;  // English column -> value as in the package
};

// The ASSERT macros need a void function. A failed one leaves this function only, and the calling
// test goes on with whatever file is there.
void WritePackage(const std::string& path, const std::vector<Row>& rows) {
  PackageWriter writer;
  ASSERT_TRUE(writer.Open(path));
  ASSERT_TRUE(writer.WriteHeader());
  for (const Row& row : rows) {
    RowValues v;
    // Only the columns named in the row are set; what the others hold is up to BuildRow.
    for (const auto& [column, value] : row.values) v[ColumnIndex(column)] = value;
    ASSERT_TRUE(writer.AppendRow(BuildRow(v), "\r\n"));
  }
}

// The header kept here is the line with the Chinese titles, so Get takes names such as 新图片, while
// Row uses the English ones such as picture. A row number past the end throws from at() instead of
// reading stray memory.
struct Package {
  std::string header;
  std::vector<std::string> rows;
  std::string Get(std::size_t row, const char* column) const {
    return RowFields(rows.at(row), header).Get(column);
  }
};

// The rows exactly as written (the reader's normalisation would drop every "|").
Package ReadPackage(const std::string& path) {
  std::string bytes;
  EXPECT_TRUE(ReadFileBytes(path, bytes));
  // FF FE is the byte order mark of little-endian UTF-16. It is cut off before the conversion,
  // which would otherwise treat it as text.
  EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
  std::string text = Utf16ToGbk(bytes.substr(2));
  Package p;
  std::size_t pos = 0;
  for (int line = 0;; ++line) {
    std::size_t end = text.find('\n', pos);
    // When no line break is left, end is npos and is passed on as the length, which takes
    // everything up to the end of the text.
    std::string row = text.substr(pos, end == std::string::npos ? end : end - pos);
    if (!row.empty() && row.back() == '\r') row.pop_back();
    if (line == 2) p.header = row;
    if (line > 2) p.rows.push_back(row);
    if (end == std::string::npos) break;
    pos = end + 1;
  }
  return p;
}

class RoundTrip : public testing::Test {
 protected:
  void SetUp() override {
    // The temporary folder's path is converted once, because the processor and the file helpers
    // are given GBK paths. Calls to the system itself use dir_.path() unconverted.
    folder_ = Utf8ToGbk(dir_.path());
    server_.InstallConfig(dir_.path());
    server_.Put("/img/d1.jpg",
                test::MakePicture(800, 800, ".jpg", test::PictureFill::kGradient, 1));
    server_.Put("/img/d2.jpg",
                test::MakePicture(600, 2000, ".jpg", test::PictureFill::kGradient, 2));
    // The server answers this address, but with 50 bytes that are no picture. That is a different
    // failure from missing.jpg, which has no entry at all.
    server_.Put("/img/tiny.jpg", std::string(50, 'x'));
    server_.Put("/q/q1.jpg", test::MakePicture(800, 800, ".jpg", test::PictureFill::kGradient, 3));
    server_.Put("/q/q2.jpg", test::MakePicture(900, 900, ".jpg", test::PictureFill::kGradient, 4));
    server_.Put("/m/m1.jpg", test::MakePicture(620, 400, ".jpg", test::PictureFill::kGradient, 5));
    // The input package's picture folder: pictures named in 新图片, one of them the marker.
    CreateFolderPath(folder_ + "/in");
    // The pictures run from 510x500 for p1 to 560x500 for p6, and each gets its own last argument,
    // 11 to 16, so that no two are alike. They hold JPEG data despite the .tbi ending.
    for (int k = 1; k <= 6; ++k)
      ASSERT_TRUE(WriteFileBytes(
          folder_ + "/in/p" + std::to_string(k) + ".tbi",
          test::MakePicture(500 + 10 * k, 500, ".jpg", test::PictureFill::kGradient, 10 + k)));
    ASSERT_TRUE(WriteFileBytes(folder_ + "/in/mk.tbi", MarkerPicture()));
  }

  // The options are taken by value, so setting the folder and the name leaves the caller's copy
  // alone. The package lands in folder_ as name.csv and its pictures in a folder called name, so
  // two runs within one test need different names.
  ProcessResult Run(const std::string& input, const std::string& name, ProcessOptions options,
                    RecordingReporter& reporter) {
    options.outputFolder = folder_;
    options.packageName = name;
    return PackageProcessor(input, options, reporter).Run();
  }

  // What the client's upload does: every local picture is put into the picture space and
  // the FILE:/// references become its addresses.
  std::string Upload(const std::string& row) {
    std::string result = row;
    RegexMatcher m;
    // Inside a row the quotes of a field are doubled, so the path ends at the first of the two.
    // The matches are taken from the unchanged row while the replacing is done in result, so
    // earlier replacements cannot disturb later matches.
    m.Execute("FILE:///([^\"]+)", row);
    for (int i = 1; i <= m.Count(); ++i) {
      std::string path = m.SubMatchText(i, 1);
      std::string bytes;
      if (!ReadFileBytes(path, bytes)) continue;
      std::string address = "/space/" + std::to_string(++uploads_) + ".jpg";
      server_.Put(address, bytes);
      // The picture is also served under the thumbnail address. In the second-step test a picture
      // without one counts as frozen.
      server_.Put(address + "_30x30.jpg", bytes);
      result = ReplaceAll(result, m.MatchText(i), "https://img.alicdn.com" + address, true);
    }
    return result;
  }

  test::TempDir dir_;
  std::string folder_;
  test::PictureServer server_;
  // Counts on over all rows of a test, so two rows never share an address; the first picture
  // becomes /space/1.jpg. Each test gets a fresh fixture and starts from 0 again.
  int uploads_ = 0;
};

// The order is fixed: the first run's output goes through Upload, gets item numbers and is then
// the input of the second run. Both runs have default options, so the step has to be recognised
// from the rows themselves.
TEST_F(RoundTrip, FirstStepThenThirdStep) {
  std::vector<Row> rows(2);
  rows[0].values = {
      {"title", "情趣睡衣"},
      {"cid", "50019617"},
      {"picture",
       "p1:1:0:|https://img.alicdn.com/x/p1.jpg;mk:1:1:|;p3:1:2:|;gone:1:3:|;../p2:1:4:|;"},
      {"num_id", "0"},
      {"description",
       "<p><img src=\"\"https://img.alicdn.com/img/d1.jpg\"\"><img "
       "src=\"\"http://img.alicdn.com/img/missing.jpg\"\">"
       "<img src=\"\"https://img.alicdn.com/img/tiny.jpg\"\"><img "
       "src=\"\"https://img.alicdn.com/img/d2.jpg\"\"></p>"
       "<a href=\"\"http://shop.taobao.com\"\">店铺</a>"},
  };
  rows[1].values = {
      {"title", "避孕套 超薄"},
      {"cid", "123814005"},
      {"picture", "p1:1:0:|;p2:1:1:|;p3:1:2:|;p4:1:3:|;p5:1:4:|;p6:1:5:|;"},
      {"num_id", "0"},
      {"description", "<p>安全套</p>"},
      {"qualification",
       "{\"\"qx_field_item_pack_image\"\":\"\"https://img.alicdn.com/q/"
       "q1.jpg\"\",\"\"qx_field_item_pack_image_2\"\":\"\"https://img.alicdn.com/q/q2.jpg\"\"}"},
      {"wireless_desc",
       "<wapDesc><txt>说明</txt><img>https://img.alicdn.com/m/m1.jpg</img></wapDesc>"},
  };
  // The package name matters: pictures named in the picture column are looked up in the folder of
  // the same name, so in.csv goes with the in folder filled by SetUp.
  std::string input = folder_ + "/in.csv";
  WritePackage(input, rows);

  RecordingReporter reporter;
  ProcessResult first = Run(input, "第一步", ProcessOptions{}, reporter);
  ASSERT_EQ(first.outcome, ProcessResult::kFinished);
  EXPECT_EQ(first.firstStep, RowStep::kStep1);
  Package out = ReadPackage(first.csvPath);
  ASSERT_EQ(out.rows.size(), 2u);
  const std::string p = folder_ + "/第一步/";

  // Row 1: main pictures p1 and p3 hidden; the marker, a missing file and a name that
  // climbs out of the folder are skipped.
  std::string d1 = out.Get(0, "宝贝描述");
  EXPECT_EQ(out.Get(0, "新图片"), "cenlu:1:0:|;");
  // The files are numbered by their place in the picture column, and skipped entries leave gaps.
  // p1 is first and becomes 1.jpg, p3 is third and becomes 3.jpg; the marker would have been 2.jpg
  // and ../p2 would have been 5.jpg.
  EXPECT_TRUE(Has(d1, "FILE:///" + PathForReference(p) + "images/1/1.jpg"));
  EXPECT_TRUE(Has(d1, "FILE:///" + PathForReference(p) + "images/1/3.jpg"));
  EXPECT_FALSE(Has(d1, "images/1/2.jpg"));
  EXPECT_FALSE(Has(d1, "images/1/5.jpg"));
  EXPECT_FALSE(FileExists(p + "images/1/2.jpg"));
  std::vector<std::string> copies;
  ListFolder(p, "*_1_*.tbi", copies, false);
  EXPECT_EQ(copies.size(), 2u);
  // Description: links gone, web pictures local, the missing and the 50-byte picture gone.
  EXPECT_FALSE(Has(d1, "href"));
  EXPECT_FALSE(Has(d1, "missing.jpg"));
  EXPECT_FALSE(Has(d1, "tiny.jpg"));
  EXPECT_FALSE(Has(d1, "https://img.alicdn.com/img/d1.jpg"));
  // Of the four web pictures in the description, d1 and d2 are left, each with one local
  // reference.
  EXPECT_EQ(CountOf(d1, "FILE:///" + PathForReference(p) + "images/1/web/"), 2);
  // A generated mobile description: slices of the tall picture in a hidden table.
  EXPECT_TRUE(Has(d1, "<table width=1 height=1>"));
  std::vector<std::string> slices;
  ListFolder(p + "images/1/wap", "*", slices, false);
  // Only a lower bound is checked, so the height of a slice can change as long as the 600x2000
  // picture is still cut.
  EXPECT_GE(slices.size(), 2u);
  EXPECT_TRUE(Has(d1, "images/1/wap/"));
  const std::string filler =
      "<P><FONT color=#ffffff>这段代码是防止出现【描述不能少于0大于25000字符】的--岑鹭</FONT></P>";
  // The filler has to be the very end of the description, not merely somewhere in it.
  EXPECT_EQ(d1.substr(d1.size() - filler.size()), filler);

  // Row 2: the condom's qualification pictures hidden, its template reset, its own mobile
  // description stashed, six hidden main pictures.
  std::string d2 = out.Get(1, "宝贝描述");
  EXPECT_EQ(out.Get(1, "商品资质"), EncodeQualification(QualificationTemplate()));
  EXPECT_EQ(out.Get(1, "增加商品资质"), "1");
  EXPECT_EQ(out.Get(1, "无线详情"), "");
  EXPECT_TRUE(Has(d2, "说明"));
  // Eight are the six main pictures plus the two qualification pictures. The three spaces after
  // img are part of the hidden tag's exact form, so a change to that form has to be made here too.
  EXPECT_EQ(CountOf(d2, "<img   width=1 height=1"), 8);
  EXPECT_EQ(server_.Hits("/m/m1.jpg"), 1);
  EXPECT_EQ(server_.Hits("/q/q1.jpg"), 1);

  // The client imports and uploads: pictures move into the picture space, items get numbers.
  std::vector<std::string> uploaded;
  // Whole rows are uploaded rather than single fields, so references in every column are replaced
  // and the rest of the row keeps its exact form.
  for (std::size_t i = 0; i < out.rows.size(); ++i) uploaded.push_back(Upload(out.rows[i]));
  std::string exported = folder_ + "/exported.csv";
  {
    PackageWriter writer;
    ASSERT_TRUE(writer.Open(exported));
    ASSERT_TRUE(writer.WriteHeader());
    for (std::size_t i = 0; i < uploaded.size(); ++i) {
      std::string row = uploaded[i];
      // The second zero in this run of columns is the item number: row 0 gets 777000 and row 1
      // gets 777001. The pattern relies on the values of the neighbouring columns; if the defaults
      // there change, it no longer matches and the items keep the number 0.
      row = ReplaceAll(row, "\t0\t0\t0\t2\t", "\t0\t" + std::to_string(777000 + i) + "\t0\t2\t",
                       true);
      ASSERT_TRUE(writer.AppendRow(row, "\r\n"));
    }
  }
  RecordingReporter third;
  ProcessResult last = Run(exported, "第三步", ProcessOptions{}, third);
  ASSERT_EQ(last.outcome, ProcessResult::kFinished);
  EXPECT_EQ(last.firstStep, RowStep::kStep3);
  EXPECT_EQ(third.messages.back().text, CompletionNoticeText(RowStep::kStep3, ""));
  Package done = ReadPackage(last.csvPath);
  ASSERT_EQ(done.rows.size(), 2u);

  // Row 2: five marked pictures with positions 0 to 4, addresses from the picture space.
  std::string pictures = done.Get(1, "新图片");
  std::vector<std::string> entries;
  // An entry lies between ";" and "|", but the first one has no ";" before it, hence the added
  // one. What is collected looks like 32 hex digits followed by ":1:0:", which is why the checks
  // below cut at 32.
  CollectBetween(";" + pictures, ";", "|", entries, {.caseSensitive = true});
  // Six main pictures were hidden in the first step, yet the picture column takes five.
  ASSERT_EQ(entries.size(), 5u) << GbkToUtf8(pictures);
  for (int k = 0; k < 5; ++k) EXPECT_EQ(entries[k].substr(32), ":1:" + std::to_string(k) + ":");
  std::vector<std::string> urls;
  SplitPictureField(pictures, urls);
  ASSERT_EQ(urls.size(), 5u);
  for (int k = 0; k < 5; ++k) {
    EXPECT_EQ(urls[k].rfind("https://img.alicdn.com/space/", 0), 0u);
    // The name is the MD5 of the picture's address, not of its bytes, so it can be worked out
    // again from the column alone.
    EXPECT_EQ(entries[k].substr(0, 32), Md5Hex(urls[k]));
  }
  // The mobile description is back, its pictures in the picture space; the table is gone.
  std::string mobile = done.Get(1, "无线详情");
  EXPECT_EQ(mobile.rfind("<wapDesc>", 0), 0u) << GbkToUtf8(mobile);
  EXPECT_TRUE(Has(mobile, "<txt>说明</txt>"));
  // The address begins with http here, although Upload wrote https; the picture column above keeps
  // https.
  EXPECT_TRUE(Has(mobile, "<img>http://img.alicdn.com/space/"));
  EXPECT_FALSE(Has(done.Get(1, "宝贝描述"), "<table width=1 height=1>"));
  EXPECT_FALSE(Has(done.Get(1, "宝贝描述"), "岑鹭</FONT></P>岑鹭"));

  // Row 1: two marked pictures; its generated mobile table becomes its mobile description.
  std::vector<std::string> firstUrls;
  EXPECT_EQ(SplitPictureField(done.Get(0, "新图片"), firstUrls), 2u);
  EXPECT_TRUE(Has(done.Get(0, "无线详情"), "<img>http://img.alicdn.com/space/"));
}

// Exact squares come first, then shapes further from a square: 300x300, then 400x401, then
// 800x600, whatever their order in the description. The copy with the same bytes, the 200x200
// picture and the PNG are left out, although all three are square. With squareOnly, a difference
// of one pixel is already too much.
TEST_F(RoundTrip, ThirdStepChoosesBySizeWithoutMarkedPictures) {
  server_.Put("/s/wide.jpg", test::MakePicture(800, 600, ".jpg", test::PictureFill::kGradient, 21));
  server_.Put("/s/square.jpg",
              test::MakePicture(300, 300, ".jpg", test::PictureFill::kGradient, 22));
  server_.Put("/s/square-copy.jpg",
              test::MakePicture(300, 300, ".jpg", test::PictureFill::kGradient, 22));  // same bytes
  server_.Put("/s/narrow.jpg",
              test::MakePicture(200, 200, ".jpg", test::PictureFill::kGradient, 23));
  // This address itself contains "-" and "..", which replace "/" and ":" in the names of web
  // files, as the expected name in the next test shows. It must still come back unchanged in the
  // picture column.
  server_.Put("/s/a-b..c.jpg",
              test::MakePicture(400, 401, ".jpg", test::PictureFill::kGradient, 24));
  server_.Put("/s/shape.png",
              test::MakePicture(500, 500, ".png", test::PictureFill::kGradient, 25));
  Row row;
  row.values = {{"title", "三"},
                {"num_id", "123"},
                {"picture", ""},
                {"description",
                 "<img src=\"\"https://img.alicdn.com/s/wide.jpg\"\"><img "
                 "src=\"\"https://img.alicdn.com/s/square.jpg\"\">"
                 "<img src=\"\"https://img.alicdn.com/s/square-copy.jpg\"\"><img "
                 "src=\"\"https://img.alicdn.com/s/narrow.jpg\"\">"
                 "<img src=\"\"https://img.alicdn.com/s/a-b..c.jpg\"\"><img "
                 "src=\"\"https://img.alicdn.com/s/shape.png\"\">"}};
  std::string input = folder_ + "/three.csv";
  WritePackage(input, {row});
  struct Case {
    bool squareOnly;
    std::vector<std::string> expected;
  } cases[] = {
      {false,
       {"https://img.alicdn.com/s/square.jpg", "https://img.alicdn.com/s/a-b..c.jpg",
        "https://img.alicdn.com/s/wide.jpg"}},
      {true, {"https://img.alicdn.com/s/square.jpg"}},
  };
  int run = 0;
  for (const auto& c : cases) {
    ProcessOptions options;
    options.squareOnly = c.squareOnly;
    RecordingReporter reporter;
    // Each case writes to its own package, size0 and then size1. The counter has already moved on
    // after this call, so the paths below use run - 1.
    ProcessResult r = Run(input, "size" + std::to_string(run++), options, reporter);
    Package out = ReadPackage(r.csvPath);
    std::vector<std::string> urls;
    SplitPictureField(out.Get(0, "新图片"), urls);
    EXPECT_EQ(urls, c.expected) << GbkToUtf8(out.Get(0, "新图片"));
    for (const auto& url : urls) {
      EXPECT_TRUE(
          FileExists(folder_ + "/size" + std::to_string(run - 1) + "/" + Md5Hex(url) + ".tbi"));
      EXPECT_TRUE(
          FileExists(folder_ + "/size" + std::to_string(run - 1) + "/" + Md5Hex(url) + ".jpg"));
    }
    EXPECT_FALSE(Has(out.Get(0, "宝贝描述"), "岑鹭</FONT>"));
  }
}

// An address with "\\" and ".." becomes part of one file name in the row's web folder: on
// Windows it would otherwise move the picture over a file above the output.
TEST_F(RoundTrip, ThirdStepHostileAddressStaysInTheRowFolder) {
  // Read as a Windows path inside hostile/images/1/web, the first ".." only cancels the part
  // ending in x. The other four climb past web, 1, images and hostile, which leads exactly to the
  // victim.jpg in folder_ written below.
  const std::string hostile = "/x\\..\\..\\..\\..\\..\\victim.jpg";
  server_.Put(hostile, test::MakePicture(800, 800, ".jpg", test::PictureFill::kGradient, 31));
  ASSERT_TRUE(WriteFileBytes(folder_ + "/victim.jpg", "precious"));
  Row row;
  row.values = {{"title", "三"},
                {"num_id", "123"},
                {"picture", ""},
                {"description", "<img src=\"\"http://img.alicdn.com" + hostile + "\"\">"}};
  const std::string input = folder_ + "/hostile-in.csv";
  WritePackage(input, {row});
  RecordingReporter reporter;
  ProcessResult r = Run(input, "hostile", ProcessOptions{}, reporter);
  ASSERT_EQ(r.outcome, ProcessResult::kFinished);
  // The download must really have happened; otherwise an untouched victim.jpg would prove nothing.
  EXPECT_EQ(server_.Hits(hostile), 1);
  std::string bytes;
  ASSERT_TRUE(ReadFileBytes(folder_ + "/victim.jpg", bytes));
  EXPECT_EQ(bytes, "precious");
  // The picture was still chosen, from a file inside the row's web folder.
  Package out = ReadPackage(r.csvPath);
  std::vector<std::string> urls;
  SplitPictureField(out.Get(0, "新图片"), urls);
  EXPECT_EQ(urls, std::vector<std::string>{"http://img.alicdn.com" + hostile});
  std::vector<std::string> names;
  ListFolder(folder_ + "/hostile/images/1/web", "*", names, false);
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names[0].find('\\'), std::string::npos) << GbkToUtf8(names[0]);
  EXPECT_EQ(names[0].rfind("c-0-k-800-j-1...http..--img.alicdn.com-x-..-", 0), 0u)
      << GbkToUtf8(names[0]);
  std::vector<std::string> top;
  ListFolder(folder_, "*", top, false);
  std::sort(top.begin(), top.end());
  // The full list shows that the run put nothing at the top level besides its folder, its package
  // and its report. The list is sorted first so that the order of the folder listing does not
  // matter.
  EXPECT_EQ(top, (std::vector<std::string>{"cenlu.ini", "hostile", "hostile-in.csv", "hostile.csv",
                                           "hostile.报告.html", "in", "victim.jpg"}));
}

// A picture that cannot be written (the disk is full) ends the run as a write failure in its
// row's place: never "处理完成" with the picture quietly missing.
TEST_F(RoundTrip, APictureThatCannotBeWrittenEndsTheRun) {
  const std::string disk = dir_.path() + "/disk";
  std::filesystem::create_directory(disk);
  // Mounting usually needs root rights, so the test is skipped where it fails.
  if (std::system(("mount -t tmpfs -o size=512k tmpfs '" + disk + "' 2>/dev/null").c_str()) != 0)
    GTEST_SKIP() << "no tmpfs can be mounted here";
  const std::string big = test::MakePicture(1500, 1500, ".jpg", test::PictureFill::kNoise, 41);
  // Noise compresses badly, which makes the picture large. At more than 614400 bytes it cannot fit
  // on a disk of 524288 bytes, even an empty one; a smaller picture might be written and the test
  // would check nothing.
  ASSERT_GT(big.size(), 600u * 1024);
  server_.Put("/big/b.jpg", big);
  Row first, second;
  first.values = {{"title", "一"},
                  {"num_id", "0"},
                  {"description", "<p><img src=\"\"http://img.alicdn.com/big/b.jpg\"\"></p>"}};
  second.values = {{"title", "二"}, {"num_id", "0"}, {"description", "<p>文字</p>"}};
  const std::string input = folder_ + "/full.csv";
  WritePackage(input, {first, second});
  RecordingReporter reporter;
  ProcessOptions options;
  options.outputFolder = Utf8ToGbk(disk);
  options.packageName = "满";
  // The fixture's Run is not used because it would set the output folder back to folder_.
  ProcessResult r = PackageProcessor(input, options, reporter).Run();
  std::string bytes;
  // The package lies on the small disk and is gone once that is unmounted, so it is read first.
  // The checks wait until after the unmount, so a failed ASSERT among them cannot leave the disk
  // mounted.
  const bool read = ReadFileBytes(r.csvPath, bytes);
  std::system(("umount '" + disk + "'").c_str());

  EXPECT_EQ(r.outcome, ProcessResult::kCannotWrite);
  // The second row has no picture and could have been written, but the run stops at the first row
  // instead of passing over it.
  EXPECT_EQ(r.rowsWritten, 0);
  ASSERT_FALSE(reporter.messages.empty());
  EXPECT_EQ(reporter.messages.back().text, kWriteFailedMessage);
  for (const auto& status : reporter.statuses)
    EXPECT_EQ(status.find("处理完成"), std::string::npos) << status;
  ASSERT_TRUE(read);  // the package so far (its header), under its own name
  // The file must match byte for byte: the mark and the header, with no part of a row after them.
  EXPECT_EQ(bytes, "\xFF\xFE" + GbkToUtf16(HeaderTemplate(), Utf16End::kNoTerminator));
}

TEST_F(RoundTrip, SecondStepDropsUnusablePicturesAndChoosesQualification) {
  // Both tags have the form in which the first step hides main pictures; the frozen and the local
  // picture below are ordinary visible ones.
  const std::string hiddenA =
      "<img   width=1 height=1 src=\"\"https://img.alicdn.com/space/a.jpg\"\">";
  const std::string hiddenB =
      "<img   width=1 height=1 src=\"\"https://img.alicdn.com/space/b.jpg\"\">";
  const std::string frozen = "<img src=\"\"https://img.alicdn.com/space/frozen.jpg\"\">";
  const std::string local = "<img src=\"\"FILE:///" + folder_ + "/in/p1.tbi\"\">";
  for (const char* name : {"/space/a.jpg", "/space/b.jpg"}) {
    server_.Put(name, test::MakePicture(800, 800));
    server_.Put(std::string(name) + "_30x30.jpg", test::MakePicture(30, 30));
  }
  server_.Put("/space/frozen.jpg", test::MakePicture(800, 800));  // no thumbnail: frozen
  std::vector<Row> rows(3);
  rows[0].values = {{"title", "冻结"},
                    {"cid", "123814005"},
                    {"num_id", "0"},
                    {"picture", "cenlu:1:0:|;"},
                    {"upload_fail_msg", "部分图片不是审核通过的图片"},
                    {"description", hiddenA + frozen + hiddenB}};
  // Neither the category nor the message of this row concerns the qualification, so its value must
  // come through unchanged.
  rows[1].values = {{"title", "本地"},
                    {"cid", "50000001"},
                    {"num_id", "0"},
                    {"picture", "cenlu:1:0:|;"},
                    {"upload_fail_msg", "只能使用淘宝图片空间的图片"},
                    {"description", local + hiddenA},
                    {"qualification", "keep me"}};
  // The category differs from that of row 0; here it is the message about the 商品资质 that calls for
  // the qualification to be filled in.
  rows[2].values = {{"title", "资质"},
                    {"cid", "50000002"},
                    {"num_id", "0"},
                    {"picture", "cenlu:1:0:|;"},
                    {"upload_fail_msg", "商品资质(商品标志标识)不能为空"},
                    {"description", hiddenA + hiddenB}};
  std::string input = folder_ + "/two.csv";
  WritePackage(input, rows);
  RecordingReporter reporter;
  ProcessOptions options;
  // Both numbers are larger than the count of hidden pictures in each row, so the choice has to
  // fall back to the first and the second. In row 0 the frozen picture between them does not
  // count, and b.jpg is still the second.
  options.qualificationPicture1 = 4;
  options.qualificationPicture2 = 5;
  ProcessResult r = Run(input, "第二步", options, reporter);
  EXPECT_EQ(r.firstStep, RowStep::kStep2);
  EXPECT_EQ(reporter.messages.back().text, CompletionNoticeText(RowStep::kStep2, ""));
  Package out = ReadPackage(r.csvPath);
  ASSERT_EQ(out.rows.size(), 3u);

  EXPECT_FALSE(Has(out.Get(0, "宝贝描述"), "frozen.jpg"));
  EXPECT_TRUE(Has(out.Get(0, "宝贝描述"), "space/a.jpg"));
  // The picture field as read: the reader's normalisation took its "|".
  EXPECT_EQ(out.Get(0, "新图片"), "cenlu:1:0:;");
  // Two chosen, preferred 4 and 5: background the first, front the second.
  std::string filled =
      ReplaceAll(ReplaceAll(QualificationTemplate(), "图1", "https://img.alicdn.com/space/a.jpg"),
                 "图2", "https://img.alicdn.com/space/b.jpg", true);
  EXPECT_EQ(out.Get(0, "商品资质"), EncodeQualification(filled));

  EXPECT_FALSE(Has(out.Get(1, "宝贝描述"), "FILE:///"));
  EXPECT_TRUE(Has(out.Get(1, "宝贝描述"), "space/a.jpg"));
  EXPECT_EQ(out.Get(1, "商品资质"), "keep me");

  EXPECT_EQ(out.Get(2, "商品资质"), EncodeQualification(filled));
}

TEST_F(RoundTrip, EveryPictureFailingStillWritesEveryRow) {
  server_.Put("/img/d1.jpg", "");  // nothing serves pictures any more
  std::vector<Row> rows(3);
  for (int i = 0; i < 3; ++i)
    rows[i].values = {{"title", "行" + std::to_string(i)},
                      {"num_id", "0"},
                      {"picture", "nothing:1:0:|;other:1:1:|;more:1:2:|;"},
                      {"description", "<img src=\"\"https://img.alicdn.com/img/none.jpg\"\">文字"}};
  std::string input = folder_ + "/fail.csv";
  WritePackage(input, rows);
  RecordingReporter reporter;
  ProcessResult r = Run(input, "失败", ProcessOptions{}, reporter);
  ASSERT_EQ(r.outcome, ProcessResult::kFinished);
  Package out = ReadPackage(r.csvPath);
  ASSERT_EQ(out.rows.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    // The placeholder entry is written even though no main picture was found.
    EXPECT_EQ(out.Get(i, "新图片"), "cenlu:1:0:|;");
    EXPECT_FALSE(Has(out.Get(i, "宝贝描述"), "<img"));
    EXPECT_TRUE(Has(out.Get(i, "宝贝描述"), "文字"));
  }
}

}  // namespace
}  // namespace cenlu

/*
 * Copies items from a fake local marketplace and checks what is left behind: the package CSV, the
 * link lists, the report, the category cache, the statuses and the requests made. Marketplace
 * answers by host and path, and ItemCopierRun starts a server around it and points the
 * configuration, the cookie store and the work folder at temporary places. A test then either runs
 * a whole job or builds a single row, and compares the result with the fixtures, with the requests
 * the server saw and with what the reporter recorded. Those settings belong to the process, so
 * each test sets them up before its first copy and resets them afterwards.
 */
#include "copy/item_copier.h"

#include "copy/copy_text.h"
#include "copy/fake_marketplace.h"
#include "copy/item_properties.h"
#include "core/output_target.h"
#include "core/package_format.h"
#include "media/vips_startup.h"
#include "net/cookie_jar.h"
#include "platform/config.h"
#include "platform/files.h"
#include "support/golden.h"
#include "support/recording_reporter.h"
#include "support/test_support.h"
#include "text/encoding.h"
#include "text/text_patterns.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <unistd.h>
#endif
#include <vips/vips8>

#include <atomic>
#include <cstdlib>
#include <map>
#include <regex>
#include <string>

namespace cenlu {
namespace {

using test::CopyFixture;
using test::FakeMarketplace;
using test::ListAnswer;

// Refuses every verification, so no test can get past a page by having it verified; what succeeds
// here succeeds by fetching alone.
class NoVerifier : public Verifier {
 public:
  bool Verify(const std::string&) override { return false; }
};

// Makes a small grey JPEG in memory, so that picture downloads get real image bytes without a
// fixture file.
std::string SmallJpeg() {
  EnsureVipsStarted();
  void* buffer = nullptr;
  std::size_t size = 0;
  // Adding a constant turns the 8-bit image into a floating-point one, which is why it is cast
  // back to UCHAR before it is written as a JPEG.
  vips::VImage picture = vips::VImage::black(16, 16, vips::VImage::option()->set("bands", 3)) + 90;
  picture.cast(VIPS_FORMAT_UCHAR).write_to_buffer(".jpg", &buffer, &size);
  std::string bytes(static_cast<const char*>(buffer), size);
  // libvips allocates the buffer with GLib and leaves it to the caller. It is freed only after the
  // bytes are copied into the string, and with g_free rather than free or delete.
  g_free(buffer);
  return bytes;
}

// The marketplace of the copy tests: one shop list page, item pages (1003 off the shelf; 1002
// first answers a page without its id; 1007 is 1001 with control characters in its texts; 1008
// is 1001 with a picture tag of 50 MB in its description), description files, the promotion
// service and the property service.
struct Marketplace {
  // Counts the page requests for 1002. It is atomic because the handler runs on the server's
  // threads, not on the test's.
  std::atomic<int> itemPage1002{0};
  std::string jpeg = SmallJpeg();

  void Handle(const httplib::Request& req, httplib::Response& res) {
    std::string host = req.get_header_value("Host");
    // Drops a port from the Host header. Without a colon, find gives npos and substr keeps the
    // whole name.
    host = host.substr(0, host.find(':'));
    const std::string utf8 = "text/html; charset=utf-8";
    if (host == "shop1.taobao.com") {
      // The order 1001, 1003, 1002 is not sorted on purpose of the check: the link list of the run
      // has to keep it. Page 1 of 1 means that no further list page is needed.
      res.set_content(ListAnswer("1001,1003,1002", 1, 1), utf8);
    } else if (host == "item.taobao.com" && req.path == "/item.htm") {
      const std::string id = req.get_param_value("id");
      if (id == "1003") {
        res.set_content(CopyFixture("item_off_shelf.html"), utf8);
      } else if (id == "1002" && itemPage1002++ == 0) {
        // The counter moves only for id 1002, because && stops at the first false part. The first
        // request ends here; the next one finds the counter at 1 and falls through to the fixture
        // branch below.
        res.set_content("<html>请稍候</html>", utf8);
      } else if (id == "1006") {
        // 20 MB that hold the id but none of the page's markers.
        std::string huge = "<html><meta charset=utf-8><body>1006 ";
        // resize keeps the text already there and fills up with x, so the id stays at the front of
        // the 20 MB.
        huge.resize(20 * 1024 * 1024, 'x');
        res.set_content(huge + "</body></html>", utf8);
      } else if (id == "1007") {
        // The replacements are made on the GBK form of the page, and the result is turned back
        // because the answer is declared as UTF-8.
        std::string page = Utf8ToGbk(CopyFixture("item_1001.html"));
        page =
            ReplaceAll(page, "测试情趣睡衣 蕾丝款", "测试\t情趣睡衣\r\n蕾丝款\x01\"引号\"", true);
        page = ReplaceAll(page, "隐私发货 包邮", "隐私发货\n包邮", true);
        page = ReplaceAll(page, "品名:&nbsp;情趣睡衣", "品名:&nbsp;情趣\t睡衣", true);
        // The page is still that of 1001, so the trailing comment is what puts 1007 into it.
        // Without it the page would count as one that lacks its id and would be fetched again
        // until it failed.
        res.set_content(GbkToUtf8(page) + "<!-- 1007 -->", utf8);
      } else if (id == "1008") {
        // Every 1001 in the page becomes 1008, so that the description is asked for under 1008 too
        // and the 50 MB answer below is the one that is sent.
        res.set_content(ReplaceAll(CopyFixture("item_1001.html"), "1001", "1008", true), utf8);
      } else if (id == "1001" || id == "1002" || id == "1004") {
        res.set_content(CopyFixture("item_" + id + ".html"), utf8);
      } else {
        // Any other id, such as 4242, gets a page that never contains the id asked for.
        res.set_content("<html><meta charset=utf-8>访问受限</html>", utf8);
      }
    } else if (host == "dsc.taobaocdn.com") {
      const std::string id = TextBetween(req.path, "/", "/desc.js", 4);
      if (id == "1008") {
        std::string desc = "var desc='<p>长</p><img src=\"http://img.alicdn.com/1.jpg\"><img ";
        // 50u << 20 is 52,428,800 bytes, all inside one img tag that closes only at the very end,
        // after a short paragraph and a normal picture.
        desc.append(50u << 20, 'x');
        res.set_content(Utf8ToGbk(desc + ">';"), "application/javascript");
      } else {
        res.set_content(Utf8ToGbk(CopyFixture("desc_" + id + ".js")), "application/javascript");
      }
    } else if (host == "mdskip.taobao.com") {
      res.set_content(Utf8ToGbk(CopyFixture("promo_with_prices.js")), "application/javascript");
    } else if (host == "open.taobao.com") {
      // Only category 50012345 has a dictionary. The error page goes out with the same content
      // type and no error status, so the copier has to recognise it by its body.
      res.set_content(req.get_param_value("cid") == "50012345" ? CopyFixture("props_50012345.json")
                                                               : CopyFixture("props_error.html"),
                      utf8);
    } else if (host == "img.alicdn.com") {
      res.set_content(jpeg, "image/jpeg");
    } else {
      res.status = 404;
    }
  }
};

class ItemCopierRun : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp keeps the test body from running, but TearDown still runs, so it must work
    // even when nothing below was set.
    if (!FakeMarketplace::TlsAvailable())
      GTEST_SKIP() << "the marketplace is served over TLS, which the Windows build's "
                      "header-only cpp-httplib cannot serve";
    test::SetEnv("CENLU_WORK_DIR", work.path());
    CookieJar::UseStoreFile(work / "cookies.txt");
    // The server is a member and already listens when SetUp runs, so its ports are known and can
    // be written into the configuration text.
    Config::SetCurrent(Config::FromText(server.ConfigText()));
    CreateFolderPath(out.path());
    options.outputFolder = out.path();
    options.packageName = "复制包";
    options.generateMobile = false;
    // Waits of 5 ms keep the retries quick. The limit of three fetches is what the test with item
    // 4242 counts against.
    settings.collect.pageWaitMs = 5;
    settings.collect.retryWaitMs = 5;
    settings.page.retryWaitMs = 5;
    settings.page.maxFetches = 3;
  }
  void TearDown() override {
    // The store file lies in the temporary work folder, which goes away with the fixture, so the
    // jar must let go of it before the next test.
    CookieJar::UseStoreFile("");
    Config::SetCurrent(Config());
    test::UnsetEnv("CENLU_WORK_DIR");
  }

  // A cached dictionary for the condom category, so that it needs no service request.
  void CacheCondomDictionary() {
    CreateFolderPath(CategoryCacheFolder());
    // The cache file is named after the category id and holds GBK text, while the fixture is kept
    // in UTF-8.
    ASSERT_TRUE(WriteFileBytes(CategoryCacheFolder() + "123814005.txt",
                               Utf8ToGbk(CopyFixture("props_cached_123814005.txt"))));
  }

  test::TempDir work, out;
  // Declared before the handler and the server because members are destroyed in reverse order: the
  // server stops first, and no request can reach a Marketplace that is already gone.
  Marketplace market;
  FakeMarketplace::Handler handler = [this](const httplib::Request& q, httplib::Response& r) {
    market.Handle(q, r);
  };
  FakeMarketplace server{handler};
  ProcessOptions options;
  CopySettings settings;
  // Built with true, it lets the run go on; the cancel test builds one with false and gets
  // kCancelled.
  RecordingReporter reporter{true};
  NoVerifier verifier;
};

TEST_F(ItemCopierRun, WritesThePackageTheFailureListAndTheNotice) {
  CacheCondomDictionary();
  const std::string links =
      "https://shop1.taobao.com/index.htm\n"
      "http://item.taobao.com/item.htm?id=1004 http://item.taobao.com/item.htm?spm=a&id=1001";
  ItemCopier copier(links, options, reporter, verifier, settings);
  CopyResult result = copier.run();

  ASSERT_EQ(result.outcome, CopyResult::kFinished);
  // The shop page gives 1001, 1003 and 1002, and the second line gives 1004 and 1001 again. The
  // repeated 1001 is dropped, which leaves 4 items; 1003 is off the shelf, so 3 rows are written
  // and 1 item fails.
  EXPECT_EQ(result.itemsFound, 4);
  EXPECT_EQ(result.rowsWritten, 3);
  EXPECT_EQ(result.itemsFailed, 1);
  const std::string csv = out / "复制包.csv";
  EXPECT_EQ(result.csvPath, csv);

  std::string bytes;
  ASSERT_TRUE(ReadFileBytes(csv, bytes));
  // The output folder has a different path on each run, so the text is normalised with it before
  // it is compared with the fixture.
  const std::string actual = test::NormaliseRunText(bytes, out.path());
  const std::string expected = Utf8ToGbk(CopyFixture("expected_package.csv"));
  // With CENLU_DUMP_ACTUAL set to a path, the normalised result is written there as UTF-8. This
  // happens before the comparison, so the file is there even when the comparison fails.
  if (const char* dump = std::getenv("CENLU_DUMP_ACTUAL")) {
    ASSERT_TRUE(WriteFileBytes(dump, GbkToUtf8(actual)));
  }
  EXPECT_EQ(test::FirstDifference(expected, actual), "");
  // Every row follows a CR LF of its own, the header's last line included.
  EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
  EXPECT_EQ(CountRows(ReadPackageText(bytes, nullptr)), 3);

  std::string failures;
  ASSERT_TRUE(ReadFileBytes(work / "CSV[复制包]采集失败的宝贝链接.txt", failures));
  EXPECT_EQ(failures, "https://item.taobao.com/item.htm?id=1003\r\n");
  std::string linkList;
  // The number in the file name is the count of items found, not of rows written. The list keeps
  // the order of collection and includes 1003, although that item was not copied.
  ASSERT_TRUE(ReadFileBytes(work / "CSV[复制包]对应的宝贝链接地址_4.txt", linkList));
  EXPECT_EQ(
      linkList,
      "https://item.taobao.com/item.htm?id=1001\r\nhttps://item.taobao.com/item.htm?id=1003\r\n"
      "https://item.taobao.com/item.htm?id=1002\r\nhttps://item.taobao.com/item.htm?id=1004\r\n");

  // The picture folders are numbered by item, so there are four of them for three rows: the failed
  // item keeps its number and its empty place.
  for (int i = 1; i <= 4; ++i) {
    const std::string folder = out / ("复制包/images/" + std::to_string(i));
    EXPECT_TRUE(FolderExists(folder + "/web")) << i;
    EXPECT_TRUE(FolderExists(folder + "/wap")) << i;
  }
  std::string marker;
  ASSERT_TRUE(ReadFileBytes(out / "复制包/cenlu.tbi", marker));
  EXPECT_EQ(marker, MarkerPicture());

  // The dictionary of 50012345 was fetched once for two items and cached; 123814005 came
  // from the cache.
  EXPECT_EQ(server.Count("open.taobao.com"), 1);
  for (const auto& r : server.Seen())
    if (r.host == "open.taobao.com") {
      EXPECT_NE(r.query.find("cid=50012345"), std::string::npos);
      EXPECT_NE(r.query.find("restBool=false"), std::string::npos);
    }
  EXPECT_TRUE(FileExists(CategoryCacheFolder() + "50012345.txt"));
  EXPECT_EQ(server.Count("mdskip.taobao.com"), 1);
  EXPECT_EQ(server.Count("item.taobao.com"), 5);  // 1002 twice

  EXPECT_NE(std::find(reporter.statuses.begin(), reporter.statuses.end(),
                      "正在采集并处理宝贝 2/4 (" + csv + ")"),
            reporter.statuses.end());
  EXPECT_EQ(reporter.statuses.back(), "处理完成 点击复制(" + csv + ")");
  EXPECT_EQ(reporter.clipboard, csv);
  ASSERT_EQ(reporter.messages.size(), 1u);
  // rfind with start position 0 can match only at the beginning, so a result of 0 means that the
  // message starts with this text.
  EXPECT_EQ(reporter.messages[0].text.rfind("1、请现在到助理【本地库存宝贝】", 0), 0u);
  EXPECT_EQ(reporter.finished, 1);
}

// The run report lists every item with its link, title, price and pictures, and the item that
// could not be copied with its reason; the failure list stays as it is.
TEST_F(ItemCopierRun, TheReportShowsEachItemAndTheFailedOneWithItsReason) {
  ItemCopier copier(
      "http://item.taobao.com/item.htm?id=1001 http://item.taobao.com/item.htm?id=1003", options,
      reporter, verifier, settings);
  CopyResult result = copier.run();
  ASSERT_EQ(result.outcome, CopyResult::kFinished);
  EXPECT_EQ(result.itemsFailed, 1);
  ASSERT_EQ(result.reportPath, out / "复制包.报告.html");
  std::string html;
  ASSERT_TRUE(ReadFileBytes(result.reportPath, html));
  std::map<std::string, std::string> sections;  // the item's link -> its section
  // The pattern uses [\s\S] because a dot does not match line breaks in this regex syntax. The
  // lazy *? ends each match at the first closing tag; a greedy one would swallow all sections into
  // one.
  static const std::regex section(
      "<section class=\"row[^\"]*\" id=\"row-[0-9]+\"[^>]*>([\\s\\S]*?)</section>");
  static const std::regex link("链接：<span class=\"addr\"><a href=\"([^\"]+)\"");
  for (auto it = std::sregex_iterator(html.begin(), html.end(), section);
       it != std::sregex_iterator(); ++it) {
    // The match results point into this string, so it has to be a named variable that outlives
    // their use as the map key below.
    const std::string body = (*it)[1];
    std::smatch m;
    ASSERT_TRUE(std::regex_search(body, m, link)) << body;
    sections[m[1]] = body;
  }
  // Checked before the lookups, because operator[] on a map quietly adds an empty section for a
  // link that is missing.
  ASSERT_EQ(sections.size(), 2u);
  const std::string copied = sections["https://item.taobao.com/item.htm?id=1001"];
  EXPECT_NE(copied.find("<span class=\"title\">测试情趣睡衣 蕾丝款</span>"), std::string::npos);
  EXPECT_NE(copied.find("<span class=\"price\">"), std::string::npos);
  EXPECT_NE(copied.find("主图 · 已下载"), std::string::npos);
  EXPECT_NE(copied.find("<img src=\"复制包/images/"), std::string::npos);
  EXPECT_EQ(copied.find("class=\"issues\""), std::string::npos);
  const std::string failed = sections["https://item.taobao.com/item.htm?id=1003"];
  // 1003 is off the shelf.
  EXPECT_NE(failed.find("<ul class=\"issues\"><li>宝贝已下架，没有采集</li></ul>"),
            std::string::npos)
      << GbkToUtf8(failed);
  EXPECT_NE(html.find("有问题的宝贝（1）"), std::string::npos);
  std::string failures;
  ASSERT_TRUE(ReadFileBytes(work / "CSV[复制包]采集失败的宝贝链接.txt", failures));
  EXPECT_EQ(failures, "https://item.taobao.com/item.htm?id=1003\r\n");
}

TEST_F(ItemCopierRun, RowValuesOfACopiedItem) {
  // copiedRowValues is called directly here, without run(), so the test makes the picture folders
  // itself.
  CreateFolderPath(out / "web");
  CreateFolderPath(out / "wap");
  ItemCopier copier("", options, reporter, verifier, settings);
  auto values = copier.copiedRowValues("http://item.taobao.com/item.htm?id=1001", out / "web/",
                                       out / "wap/", false);
  ASSERT_TRUE(values);
  // Captures values by reference, so after the second copy assigns a new row to it the same helper
  // reads that row.
  auto at = [&](const char* column) { return (*values)[ColumnIndex(column)]; };
  EXPECT_EQ(at("title"), "测试情趣睡衣 蕾丝款");
  EXPECT_EQ(at("cid"), "50012345");
  EXPECT_EQ(at("price"), "27.50");  // the promotion price
  // Two SKUs of 999 pieces each give 1998. The price above is the lower of their two prices, 29.90
  // and 27.50.
  EXPECT_EQ(at("num"), "1998");
  EXPECT_EQ(at("skuProps"), "29.90:999::1627207:10;20509:20;27.50:999::1627207:11;20509:20;");
  EXPECT_EQ(at("cateProps"), "20000:3321;20021:105;20509:20;1627207:10;1627207:11;");
  EXPECT_EQ(at("inputPids"), "10016");
  EXPECT_EQ(at("inputValues"), "X1;品名;情趣睡衣");
  EXPECT_EQ(at("propAlias"), "20509:20:均码;1627207:10:红色;1627207:11:黑色");
  EXPECT_EQ(at("outer_id"), "1001");
  EXPECT_EQ(at("picture"), "cenlu:1:0:|;");
  EXPECT_EQ(at("approve_status"), "2");
  EXPECT_EQ(at("location_state"), "北京");
  EXPECT_EQ(at("qualification"), "");
  const std::string description = at("description");
  EXPECT_NE(description.find("第一行 \"\"引号\"\"<b>第二行</b>"), std::string::npos);
  EXPECT_EQ(description.find("http://img.alicdn.com"), std::string::npos);  // localised
  EXPECT_NE(description.find("FILE:///"), std::string::npos);
  // The distance from the last start of the paragraph to the end of the text equals the
  // paragraph's own length, which shows that nothing follows it.
  EXPECT_EQ(description.size() - description.rfind("<P><FONT color=#ffffff>"),
            std::string(
                "<P><FONT "
                "color=#ffffff>这段代码是防止出现【描述不能少于0大于25000字符】的--岑鹭</FONT></P>")
                .size());

  // Without the discount option the SKU map is used and the promotion service is not asked.
  options.copyDiscountPrice = false;
  ItemCopier plain("", options, reporter, verifier, settings);
  values = plain.copiedRowValues("http://item.taobao.com/item.htm?id=1001", out / "web/",
                                 out / "wap/", false);
  ASSERT_TRUE(values);
  EXPECT_EQ(at("skuProps"), "39.00:999::20509:20;1627207:10;35.50:999::20509:20;1627207:11;");
  // Now the lower of 39.00 and 35.50, the prices in the SKU map.
  EXPECT_EQ(at("price"), "35.50");
  // The one request comes from the first copier, so the second has added none.
  EXPECT_EQ(server.Count("mdskip.taobao.com"), 1);
}

TEST_F(ItemCopierRun, RequestsCarryTheCookiesTheEngineSelectsOverHttpsOnly) {
  // The cookies of .taobao.com must reach its three subdomains, and that of dsc.taobaocdn.com only
  // its own host. Those of .evil.cn and .alicdn.com must show up at none of the hosts compared
  // below.
  ASSERT_TRUE(CookieJar::AddCookie(".taobao.com", "login", "1"));
  ASSERT_TRUE(CookieJar::AddCookie(".taobao.com", "secure", "2", "/", false, 0, true));
  ASSERT_TRUE(CookieJar::AddCookie("dsc.taobaocdn.com", "desc", "3"));
  ASSERT_TRUE(CookieJar::AddCookie(".evil.cn", "evil", "4"));
  ASSERT_TRUE(CookieJar::AddCookie(".alicdn.com", "pictures", "5"));
  CreateFolderPath(out / "web");
  ItemCopier copier("", options, reporter, verifier, settings);
  ASSERT_TRUE(copier.copiedRowValues("http://item.taobao.com/item.htm?id=1001", out / "web/",
                                     out / "wap/", false));
  std::map<std::string, std::string> cookieOf;
  for (const auto& r : server.Seen()) {
    if (r.host == "img.alicdn.com") continue;  // pictures keep their own address
    EXPECT_TRUE(r.secure) << r.host << r.path;
    // A later request to the same host overwrites the earlier one, so the cookies compared are
    // those of the last request.
    cookieOf[r.host] = r.cookie;
  }
  // The four are the item, description, promotion and property hosts; a request that strayed to
  // another host would make it five.
  EXPECT_EQ(cookieOf.size(), 4u);
  for (const char* host : {"item.taobao.com", "mdskip.taobao.com", "open.taobao.com"})
    EXPECT_EQ(cookieOf[host], "secure=2; login=1") << host;
  EXPECT_EQ(cookieOf["dsc.taobaocdn.com"], "desc=3");
  EXPECT_GT(server.Count("img.alicdn.com"), 0);
}

TEST_F(ItemCopierRun, PageTextWithTabsAndLineBreaksGivesOneRowOf63FieldsPerItem) {
  ItemCopier copier(
      "http://item.taobao.com/item.htm?id=1001\nhttp://item.taobao.com/item.htm?id=1007\n"
      "http://item.taobao.com/item.htm?id=1004",
      options, reporter, verifier, settings);
  CopyResult result = copier.run();
  ASSERT_EQ(result.outcome, CopyResult::kFinished);
  EXPECT_EQ(result.rowsWritten, 3);
  std::string bytes;
  ASSERT_TRUE(ReadFileBytes(result.csvPath, bytes));
  // The header's lines end in LF; every row follows a CR LF of its own and holds none.
  const std::vector<std::string> pieces = SplitText(Utf16ToGbk(bytes.substr(2)), "\r\n");
  // The two bytes FF FE of the byte order mark are cut off before decoding. Splitting then gives
  // the header and three rows, with no empty piece at the end because no CR LF follows the last
  // row.
  ASSERT_EQ(pieces.size(), 4u);
  const std::vector<std::string> ids = {"1001", "1007", "1004"};
  for (std::size_t i = 1; i < pieces.size(); ++i) {
    const std::string& row = pieces[i];
    EXPECT_EQ(row.find_first_of("\r\n"), std::string::npos) << i;
    const std::vector<std::string> fields = SplitText(row, "\t");
    ASSERT_EQ(fields.size(), std::size_t(kColumnCount)) << i;
    EXPECT_EQ(fields[ColumnIndex("outer_id")], "\"" + ids[i - 1] + "\"");
  }
  // Piece 0 is the header, so piece 2 is the row of 1007. In its title the tab and the CR LF each
  // become one space, the \x01 disappears and each quote becomes ||.
  const std::vector<std::string> fields = SplitText(pieces[2], "\t");
  EXPECT_EQ(fields[ColumnIndex("title")], "\"测试 情趣睡衣 蕾丝款||引号||\"");
  EXPECT_EQ(fields[ColumnIndex("subtitle")], "\"隐私发货 包邮\"");
  EXPECT_EQ(fields[ColumnIndex("inputValues")], "\"X1;品名;情趣 睡衣\"");
  // Read back the way the processing pass reads it: three rows, the same values.
  std::string header;
  const std::string rows = ReadPackageText(bytes, &header);
  ASSERT_EQ(CountRows(rows), 3);
  // RowAt counts from 1, so 2 is again the row of 1007. Reading drops the || marks, so the quotes
  // do not come back.
  EXPECT_EQ(FieldOf(RowAt(rows, 2), header, "宝贝名称"), "测试 情趣睡衣 蕾丝款引号");
  EXPECT_EQ(FieldOf(RowAt(rows, 3), header, "商家编码"), "1004");
}

TEST_F(ItemCopierRun, ErrorAnswerOfThePropertyServiceIsNotCached) {
  ItemCopier copier("", options, reporter, verifier, settings);
  // 1004's category has no cache here, and the service answers an error page.
  auto values = copier.copiedRowValues("http://item.taobao.com/item.htm?id=1004", out / "web/",
                                       out / "wap/", false);
  ASSERT_TRUE(values);
  EXPECT_EQ((*values)[ColumnIndex("inputPids")], "20000,132644733");
  EXPECT_EQ((*values)[ColumnIndex("inputValues")], "杜蕾斯,国械注进20153661234");
  EXPECT_EQ((*values)[ColumnIndex("add_qualification")], "1");
  EXPECT_FALSE(FileExists(CategoryCacheFolder() + "123814005.txt"));
  // The same item once more: an error answer that had been kept would leave the count at 1, but
  // the service is asked again.
  copier.copiedRowValues("http://item.taobao.com/item.htm?id=1004", out / "web/", out / "wap/",
                         false);
  EXPECT_EQ(server.Count("open.taobao.com"), 2);
}

TEST_F(ItemCopierRun, ACacheFileThatCannotBeWrittenIsReportedAndSkipped) {
  // A folder where the cache file should go: the file can never be created.
  CreateFolderPath(CategoryCacheFolder() + "50012345.txt");
  DictionarySettings quick;
  quick.retryWaitMs = 1;
  // The dictionary is returned although it could not be stored; only the status tells of the
  // failed write.
  const std::string dictionary = fetchCategoryDictionary("50012345", &reporter, quick);
  EXPECT_NE(dictionary.find("name_alias:FooBrand"), std::string::npos);
  ASSERT_FALSE(reporter.statuses.empty());
  EXPECT_EQ(reporter.statuses.back(),
            "亲，类目属性缓存文件无法写入，本次不缓存：" + CategoryCacheFolder() + "50012345.txt");
  // Not cached, so the next item of the category asks again.
  loadCategoryDictionary("50012345", &reporter, quick);
  // One request comes from fetchCategoryDictionary and one from loadCategoryDictionary, which
  // found no cache file to read.
  EXPECT_EQ(server.Count("open.taobao.com"), 2);
  // Category ids that are no numbers never become file names or requests.
  EXPECT_EQ(loadCategoryDictionary("../../etc/x", &reporter), "");
  EXPECT_EQ(server.Count("open.taobao.com"), 2);
}

TEST_F(ItemCopierRun, AnItemPageThatNeverHoldsItsIdFails) {
  ItemCopier copier("", options, reporter, verifier, settings);
  EXPECT_EQ(copier.buildCopiedRow("http://item.taobao.com/item.htm?id=4242", out / "web/",
                                  out / "wap/", false),
            "");
  // maxFetches counts all fetches, the first included: three requests, then an empty row.
  EXPECT_EQ(server.Count("item.taobao.com"), settings.page.maxFetches);
}

TEST_F(ItemCopierRun, AHugePageWithoutMarkersStillGivesARow) {
  CreateFolderPath(out / "web");
  ItemCopier copier("", options, reporter, verifier, settings);
  auto values = copier.copiedRowValues("http://item.taobao.com/item.htm?id=1006", out / "web/",
                                       out / "wap/", true);
  // The row is not refused for lack of markers: title and category stay empty, and the quantity
  // falls back to 999.
  ASSERT_TRUE(values);
  EXPECT_EQ((*values)[ColumnIndex("title")], "");
  EXPECT_EQ((*values)[ColumnIndex("cid")], "");
  EXPECT_EQ((*values)[ColumnIndex("num")], "999");
  EXPECT_EQ((*values)[ColumnIndex("outer_id")], "1006");
  EXPECT_EQ(server.Count("open.taobao.com"), 0);  // no category, no service request
  // With the mobile option the description step reports its mobile work.
  EXPECT_NE(std::find(reporter.statuses.begin(), reporter.statuses.end(), "正在生成手机端..."),
            reporter.statuses.end());
}

// An item whose description is too complex to search is not copied half done: its link goes
// to the failure list with the reason behind a TAB, the status says so, and the next item is
// copied as usual.
TEST_F(ItemCopierRun, AnItemTooComplexToSearchGoesToTheFailureListWithTheReason) {
  // A description of 50 MB needs answers larger than the 32 MB a body may have by default.
  Config::SetCurrent(Config::FromText(
      ReplaceAll(server.ConfigText(), "[network]\n", "[network]\nmax_body_mb=64\n", true)));
  // The description of 50 MB lies between the default limit of 32 and the 64 set above, so it
  // arrives whole and it is the search that gives up, not the download. Item 1008 comes first to
  // show that the run goes on after it.
  ItemCopier copier(
      "http://item.taobao.com/item.htm?id=1008 http://item.taobao.com/item.htm?id=1001", options,
      reporter, verifier, settings);
  CopyResult result = copier.run();
  ASSERT_EQ(result.outcome, CopyResult::kFinished);
  EXPECT_EQ(result.rowsWritten, 1);
  EXPECT_EQ(result.itemsFailed, 1);
  std::string failures;
  ASSERT_TRUE(ReadFileBytes(work / "CSV[复制包]采集失败的宝贝链接.txt", failures));
  EXPECT_EQ(failures,
            "https://item.taobao.com/item.htm?id=1008\t内容太复杂，无法查找，没有采集\r\n");
  EXPECT_NE(std::find(reporter.statuses.begin(), reporter.statuses.end(),
                      "亲，宝贝 https://item.taobao.com/item.htm?id=1008 "
                      "的内容太复杂了，无法查找，没有采集，已记入采集失败列表哦！"),
            reporter.statuses.end());
  // Pasted again, the list gives the link back.
  EXPECT_EQ(ItemIdOfLink(LinkOfLine(NormaliseLinkLines(failures).at(0))), "1008");
  std::string bytes;
  ASSERT_TRUE(ReadFileBytes(result.csvPath, bytes));
  const std::string rows = ReadPackageText(bytes, nullptr);
  EXPECT_EQ(CountRows(rows), 1);
  EXPECT_NE(rows.find("1001"), std::string::npos);
}

// A package folder that exists belongs to an earlier package: the copy is refused with the
// product's message and nothing is written into it.
TEST_F(ItemCopierRun, NeverWritesIntoAnExistingPackageFolder) {
  CreateFolderPath(out / "复制包");
  // The content differs from the marker picture a run writes, so an overwritten file would be
  // noticed.
  ASSERT_TRUE(WriteFileBytes(out / "复制包/cenlu.tbi", "mine"));
  ItemCopier copier("http://item.taobao.com/item.htm?id=1003", options, reporter, verifier,
                    settings);
  CopyResult result = copier.run();
  EXPECT_EQ(result.outcome, JobOutcome::kNameTaken);
  EXPECT_EQ(result.rowsWritten, 0);
  ASSERT_FALSE(reporter.messages.empty());
  EXPECT_EQ(reporter.messages.back().text, NameTakenMessage("复制包"));
  std::string marker;
  ASSERT_TRUE(ReadFileBytes(out / "复制包/cenlu.tbi", marker));
  EXPECT_EQ(marker, "mine");
  EXPECT_FALSE(FileExists(out / "复制包.csv"));
  EXPECT_FALSE(FolderExists(out / "复制包/images"));
}

// A list the seller keeps that cannot be written ends the run as a write failure, never as
// "处理完成" with a list missing lines. /dev/full takes the file open and refuses every byte.
TEST_F(ItemCopierRun, AListThatCannotBeWrittenIsAWriteFailure) {
#ifdef _WIN32
  GTEST_SKIP() << "needs /dev/full";
#else
  // One list to block, with the start of the message expected and the rows written by then. The
  // link list is written before the first row, hence 0; the failure list comes after 1001 has been
  // copied, hence 1.
  struct Case {
    const char* list;
    const char* messageStart;
    long rowsWritten;
  };
  const Case cases[] = {
      {"CSV[复制包]对应的宝贝链接地址_2.txt", "亲，宝贝链接地址文件无法写入：", 0},
      {"CSV[复制包]采集失败的宝贝链接.txt", kWriteFailedMessage, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    // Each case needs a new output folder: the package folder left by the case before would end
    // the run with kNameTaken.
    test::TempDir fresh;
    ASSERT_TRUE(CreateFolderPath(fresh.path()) >= 0);
    options.outputFolder = fresh.path();
    const std::string list = NativePath(work / c.list);
    // symlink fails when the name already exists, so a list left by an earlier run is removed
    // first.
    std::remove(list.c_str());
    ASSERT_EQ(symlink("/dev/full", list.c_str()), 0);
    RecordingReporter seen(true);
    CopyResult result = RunCopyJob(
        "http://item.taobao.com/item.htm?id=1001\nhttp://item.taobao.com/item.htm?id=1003", options,
        seen, verifier, settings);
    // Removes the link itself, not the device behind it, so the next case can write this list
    // normally.
    std::remove(list.c_str());
    EXPECT_EQ(result.outcome, CopyResult::kCannotWrite);
    EXPECT_EQ(result.rowsWritten, c.rowsWritten);
    ASSERT_FALSE(seen.messages.empty());
    EXPECT_EQ(seen.messages.back().text.rfind(c.messageStart, 0), 0u) << seen.messages.back().text;
    for (const std::string& status : seen.statuses)
      EXPECT_EQ(status.find("处理完成"), std::string::npos);
    EXPECT_EQ(seen.finished, 1);
  }
#endif
}

TEST_F(ItemCopierRun, EndsEarlyWithoutItemsOrOnCancel) {
  // Text without a link ends the run before any package file is created, yet the reporter is still
  // told once that the job is over.
  CopyResult none = RunCopyJob("no links at all", options, reporter, verifier);
  EXPECT_EQ(none.outcome, CopyResult::kNoItems);
  EXPECT_FALSE(FileExists(out / "复制包.csv"));

  RecordingReporter no(false);
  ItemCopier copier("http://item.taobao.com/item.htm?id=1001", options, no, verifier, settings);
  EXPECT_EQ(copier.run().outcome, CopyResult::kCancelled);
  EXPECT_FALSE(FileExists(out / "复制包.csv"));
  EXPECT_EQ(no.finished, 1);
  // Still 1 from the first run: the cancelled one reported to its own reporter.
  EXPECT_EQ(reporter.finished, 1);

  // A name that would lead out of the output folder is refused with one message, and the job still
  // reports its end once.
  options.packageName = "../x";
  RecordingReporter bad(true);
  EXPECT_EQ(RunCopyJob("http://item.taobao.com/item.htm?id=1001", options, bad, verifier).outcome,
            CopyResult::kBadName);
  EXPECT_EQ(bad.finished, 1);
  EXPECT_EQ(bad.messages.size(), 1u);
}

}  // namespace
}  // namespace cenlu

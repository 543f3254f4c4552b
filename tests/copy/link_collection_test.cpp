/*
 * Checks how pasted text becomes a list of item ids, from splitting links to the final question to
 * the person. The LinkLines tests cover the pure text steps: one link per line, the item id, the
 * list address of a shop and the reading of its answers. The LinkCollection tests run collectLinks
 * against a fake shop server, with a verifier and a reporter that record what they were asked.
 * Configuration, cookie store and work directory are shared by the process, so the fixture sets
 * them before each test and resets them after it. Most checks look at the requests the server saw
 * as well as at the returned ids.
 */
#include "copy/link_collection.h"

#include "copy/copy_text.h"
#include "copy/fake_marketplace.h"
#include "net/cookie_jar.h"
#include "platform/config.h"
#include "platform/files.h"
#include "support/recording_reporter.h"
#include "support/test_support.h"
#include "text/encoding.h"
#include "text/text_patterns.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>

namespace cenlu {
namespace {

using test::FakeMarketplace;
using test::ListAnswer;

const char* kAntiRobot =
    "jsonp2578({\"rgv587_flag\":\"sm\",\"url\":\"https://sec.taobao.com/query.htm?action="
    "QueryAction&event_submit_do_css=ok&smApp=iespro\"})";

// Passes the verification by putting the cookie the fake shop wants into the shared store.
class PassingVerifier : public Verifier {
 public:
  explicit PassingVerifier(bool pass = true) : pass_(pass) {}
  // The address is recorded even when the verification is set to fail, so tests can count the
  // attempts in both cases.
  bool Verify(const std::string& url) override {
    urls.push_back(url);
    if (pass_) {
      // EXPECT is needed here: the ASSERT macros return without a value and do not compile in a
      // function that returns bool.
      EXPECT_TRUE(CookieJar::AddCookie(".taobao.com", "x5sec", "passed"));
    }
    return pass_;
  }
  std::vector<std::string> urls;

 private:
  bool pass_;
};

// shop1: three list pages, the second one behind the anti-robot answer until the cookie is
// there; a category and a keyword search. empty: a shop that never answers with ids.
void ShopHandler(const httplib::Request& req, httplib::Response& res) {
  // One server plays all the shops, so the Host header decides which one answers. It is compared
  // by prefix, which also accepts a port after the name.
  const std::string host = req.get_header_value("Host");
  if (req.path != "/i/asynSearch.htm") {
    res.status = 404;
    return;
  }
  if (host.rfind("empty.taobao.com", 0) == 0) {
    res.set_content("jsonp504({\"html\":\"\"})", "text/html; charset=utf-8");
    return;
  }
  // This shop ignores the cookie, so even a passed verification leads to the same answer again.
  if (host.rfind("robot.taobao.com", 0) == 0) {
    res.set_content(kAntiRobot, "text/html");
    return;
  }
  if (host.rfind("cookies.taobao.com", 0) == 0) {
    // Two pages; the first sets a cookie of the list service.
    if (req.get_param_value("pageNo") == "1") {
      res.set_header("Set-Cookie", "lst=1; Path=/; Domain=.taobao.com");
      res.set_content(ListAnswer("5001", 1, 2), "text/html; charset=utf-8");
    } else {
      res.set_content(ListAnswer("5002", 2, 2), "text/html; charset=utf-8");
    }
    return;
  }
  const std::string page = req.get_param_value("pageNo");
  std::string body;
  // Category and keyword are tested before the page number, so such a request gets its own answer
  // whatever page it asks for. Page 3 of the plain list repeats 1001 to show that duplicates are
  // dropped, and a page outside 1 to 3 gets an empty body.
  if (req.get_param_value("catId") == "555")
    body = ListAnswer("2001,2002", 1, 1);
  else if (req.has_param("keyword"))
    body = "jsonp504({\"html\":\"<div data-url=\\\"?itemIds=3001&\\\"><\\/div>\"})";
  else if (page == "1")
    body = ListAnswer("1001,1002", 1, 3);
  else if (page == "2")
    body = req.get_header_value("Cookie").find("x5sec=passed") != std::string::npos
               ? ListAnswer("1003", 2, 3)
               : std::string(kAntiRobot);
  else if (page == "3")
    body = ListAnswer("1004,1001", 3, 3);
  res.set_content(body, "text/html; charset=utf-8");
}

class LinkCollection : public ::testing::Test {
 protected:
  // A skip here also skips the test body, but TearDown still runs, so its steps must work when
  // nothing was set up. The waits are cut to 5 ms because several tests go through repeated
  // requests.
  void SetUp() override {
    if (!FakeMarketplace::TlsAvailable())
      GTEST_SKIP() << "the list service is served over TLS, which this build's cpp-httplib "
                      "cannot serve";
    test::SetEnv("CENLU_WORK_DIR", work.path());
    CookieJar::UseStoreFile(work / "cookies.txt");
    Config::SetCurrent(Config::FromText(server.ConfigText()));
    settings.pageWaitMs = 5;
    settings.retryWaitMs = 5;
  }
  void TearDown() override {
    CookieJar::UseStoreFile("");
    Config::SetCurrent(Config());
    test::UnsetEnv("CENLU_WORK_DIR");
  }

  // The number in the file name is the count of collected items, so finding the file also proves
  // the count.
  std::string LinkListFile(std::size_t n) {
    return work / ("CSV[包]对应的宝贝链接地址_" + std::to_string(n) + ".txt");
  }

  test::TempDir work;
  // Initialised before SetUp runs, which needs the server for its configuration text.
  FakeMarketplace server{ShopHandler};
  CollectSettings settings;
};

TEST(LinkLines, EveryHttpStartsALineAndHttpsBecomesHttp) {
  const auto lines = NormaliseLinkLines(
      "  https://a.taobao.com/x\r\n\r\nHTTPS://b.taobao.com/y http://c.taobao.com/z"
      "http://d.taobao.com\rtext\n\n");
  const std::vector<std::string> expected = {"http://a.taobao.com/x", "http://b.taobao.com/y",
                                             "http://c.taobao.com/z", "http://d.taobao.com",
                                             "text"};
  EXPECT_EQ(lines, expected);
}

// The parameter name is matched without regard to case. A missing id and an empty one both give an
// empty string.
TEST(LinkLines, ItemIds) {
  struct Case {
    std::string link, id;
  } cases[] = {
      {"http://item.taobao.com/item.htm?spm=x&id=123&ns=1", "123"},
      {"http://item.taobao.com/item.htm?id=123", "123"},
      {"http://item.taobao.com/item.htm?ID=77&x=1", "77"},
      {"http://item.taobao.com/item.htm?spm=1", ""},
      {"http://item.taobao.com/item.htm?id=&x=1", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ItemIdOfLink(c.link), c.id) << c.link;
}

// A shop or search link and a category link lead to two different templates; the category number
// comes from the path, so category-555-2.htm gives catId=555. The parent ids are added only when
// the link has them. The result always uses https, the host in lower case and no port, and an
// empty string means the link is not a shop. Parts in square brackets are placeholders for
// FillListTemplate.
TEST(LinkLines, ListTemplates) {
  Config::SetCurrent(Config());
  struct Case {
    std::string link, list;
  } cases[] = {
      {"http://shop1.taobao.com/index.htm",
       "https://shop1.taobao.com/i/asynSearch.htm?_ksTS=[1446461063567]_576&callback=jsonp504&"
       "mid=[w-8326813979-0]&wid=[8326813979]&path=/search.htm&search=y&spm=[spm]"},
      {"http://shop1.taobao.com/search.htm?search=y&keyword=%B0%A2%C0%EF&x=1",
       "https://shop1.taobao.com/i/asynSearch.htm?_ksTS=[1446461063567]_576&callback=jsonp504&"
       "mid=[w-8326813979-0]&wid=[8326813979]&path=/search.htm&search=y&keyword=%B0%A2%C0%EF&"
       "spm=[spm]"},
      {"http://shop1.taobao.com/category-555.htm?spm=a",
       "https://shop1.taobao.com/i/asynSearch.htm?_ksTS=[1446461063567]_572&callback=jsonp573&"
       "mid=[w-8326813979-0]&wid=[8326813979]&path=/category-555.htm&spm=[spm]&search=y&"
       "catId=555"},
      {"http://shop1.taobao.com/category-555-2.htm?parentCatId=9&parentCatPageId=4&x=1",
       "https://shop1.taobao.com/i/asynSearch.htm?_ksTS=[1446461063567]_572&callback=jsonp573&"
       "mid=[w-8326813979-0]&wid=[8326813979]&path=/category-555-2.htm&spm=[spm]&search=y&"
       "catId=555&parentCatId=9&parentCatPageId=4"},
      {"http://shop1.taobao.com/category-555-2.htm",
       "https://shop1.taobao.com/i/asynSearch.htm?_ksTS=[1446461063567]_572&callback=jsonp573&"
       "mid=[w-8326813979-0]&wid=[8326813979]&path=/category-555-2.htm&spm=[spm]&search=y&"
       "catId=555"},
      {"shop without a scheme taobao.com", ""},
      // The host is the link's own: text after it names nothing, look-alikes are no shops.
      {"http://SHOP1.taobao.com:8080/index.htm trailing words",
       "https://shop1.taobao.com/i/asynSearch.htm?_ksTS=[1446461063567]_576&callback=jsonp504&"
       "mid=[w-8326813979-0]&wid=[8326813979]&path=/search.htm&search=y&spm=[spm]"},
      {"http://evil-taobao.com/index.htm", ""},
      {"http://shop1.taobao.com.evil.cn/category-555.htm", ""},
      {"http://x.com/?taobao.com", ""},
      {"http://user@shop1.taobao.com/", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ListTemplateOf(c.link), c.list) << c.link;
  // The letters a to d only separate the placeholders. The spm text is put in, the two fixed
  // numbers just lose their brackets, and the time stamp becomes 42.
  EXPECT_EQ(FillListTemplate("a[spm]b[w-8326813979-0]c[8326813979]d[1446461063567]_1", "42"),
            "aa1z10.5-c.w4002-8326813979.88.Xw2AyTbw-8326813979-0c8326813979d42_1");
}

TEST(LinkLines, ListAnswers) {
  EXPECT_EQ(ListPageIds(ListAnswer("1,2,3", 1, 4)), (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(ListPageCount(ListAnswer("1", 1, 12)), 12);
  // Zero means the answer names no page count, which is different from a count of one.
  EXPECT_EQ(ListPageCount("jsonp1({})"), 0);
  // The marker is present but no id follows it, so the list must be empty and not hold one blank
  // id.
  EXPECT_TRUE(ListPageIds("jsonp1({\"html\":\"itemIds=&\"})").empty());
  EXPECT_EQ(AntiRobotUrl(kAntiRobot),
            "https://sec.taobao.com/query.htm?action=QueryAction&event_submit_do_css=ok&"
            "smApp=iespro");
  EXPECT_EQ(AntiRobotUrl(ListAnswer("1", 1, 1)), "");
  if (test::SharedFixturesPresent()) {
    const std::string real = test::ReadSharedFixture("antirobot_rgv587_answer_1.jsonp");
    EXPECT_EQ(AntiRobotUrl(real).rfind("https://sec.taobao.com/query.htm?action=QueryAction&", 0),
              0u);
  }
}

// The first shop gives 1001 to 1004 and the repeated 1001 is dropped, both from page 3 and from
// the item link after it. Then come 9001, the category's 2001 and 2002 and the search's 3001,
// while the second 9001 adds nothing, which makes eight. The item link without an id adds no item,
// but it is not reported as ignored either.
TEST_F(LinkCollection, ShopsCategoriesSearchesAndItemsInOrder) {
  RecordingReporter reporter(true);
  PassingVerifier verifier;
  const std::string pasted =
      "https://shop1.taobao.com/index.htm?spm=1"
      "http://item.taobao.com/item.htm?spm=x&id=1001&ns=1\n"
      "http://item.taobao.com/item.htm?id=9001\r\n"
      "https://detail.tmall.com/item.htm?id=5555\n"
      "http://item.taobao.com/item.htm?spm=no-id\n"
      "http://shop1.taobao.com/category-555.htm?spm=2\n"
      "http://shop1.taobao.com/search.htm?keyword=%B0%A2&y=1 "
      "http://item.taobao.com/item.htm?id=9001";
  CollectedLinks links = collectLinks(pasted, "包", reporter, verifier, settings);

  const std::vector<std::string> expected = {"1001", "1002", "1003", "1004",
                                             "9001", "2001", "2002", "3001"};
  EXPECT_EQ(links.ids, expected);
  EXPECT_EQ(links.outcome, CollectedLinks::kContinue);
  std::string listText;
  for (const auto& id : expected) listText += "https://item.taobao.com/item.htm?id=" + id + "\r\n";
  EXPECT_EQ(links.linkListText, listText);
  EXPECT_EQ(links.linkListPath, LinkListFile(8));
  std::string written;
  ASSERT_TRUE(ReadFileBytes(LinkListFile(8), written));
  EXPECT_EQ(written, listText);

  // The anti-robot answer went to the verifier once; the page was asked again with the cookie.
  ASSERT_EQ(verifier.urls.size(), 1u);
  EXPECT_EQ(verifier.urls[0].rfind("https://sec.taobao.com/query.htm?", 0), 0u);
  std::vector<test::SeenRequest> pages;
  // Leaves only the plain shop list: page 1, page 2 refused, page 2 again with the cookie, and
  // page 3.
  for (const auto& r : server.Seen())
    if (r.query.find("catId") == std::string::npos && r.query.find("keyword") == std::string::npos)
      pages.push_back(r);
  ASSERT_EQ(pages.size(), 4u);
  EXPECT_NE(pages[1].query.find("pageNo=2"), std::string::npos);
  EXPECT_EQ(pages[1].cookie.find("x5sec=passed"), std::string::npos);
  EXPECT_NE(pages[2].cookie.find("x5sec=passed"), std::string::npos);
  // Every page carries the time stamp of the first and the fixed placeholders.
  const std::string stamp = TextBetween(pages[0].query + "&", "_ksTS=", "&");
  EXPECT_EQ(stamp.size(), 13u + 4u);  // millis + "_576"
  for (const auto& p : pages) {
    EXPECT_NE(p.query.find("_ksTS=" + stamp), std::string::npos) << p.query;
    EXPECT_NE(p.query.find("mid=w-8326813979-0"), std::string::npos);
    EXPECT_NE(p.query.find("spm=a1z10.5-c.w4002-8326813979.88.Xw2AyT"), std::string::npos);
  }
  // The search answer has no page count: one page only.
  EXPECT_EQ(server.Count("shop1.taobao.com"), 4 + 1 + 1);
  for (const auto& r : server.Seen()) EXPECT_TRUE(r.secure) << r.host << r.path;

  ASSERT_EQ(reporter.questions.size(), 1u);
  EXPECT_EQ(reporter.questions[0].title, "提示");
  EXPECT_EQ(reporter.questions[0].text, "宝贝链接整理完成，共8个宝贝，是否继续复制并自动处理？");
  EXPECT_EQ(reporter.statuses.front(), "正在整理链接....");
  EXPECT_EQ(reporter.statuses.back(), "宝贝链接整理完成，共8个宝贝。");
  // The progress text counts distinct items so far, so the repeated 1001 does not raise it to
  // five.
  EXPECT_NE(
      std::find(reporter.statuses.begin(), reporter.statuses.end(), "正在整理链接....4个宝贝"),
      reporter.statuses.end());
  // The Tmall link is no link of the main domain: ignored, and the person is told.
  EXPECT_EQ(links.ignoredLinks,
            (std::vector<std::string>{"http://detail.tmall.com/item.htm?id=5555"}));
  ASSERT_EQ(reporter.messages.size(), 1u);
  EXPECT_EQ(reporter.messages[0].text,
            "亲，下面1个链接不是淘宝的店铺链接或者宝贝链接，已忽略，不会复制：\r\n"
            "http://detail.tmall.com/item.htm?id=5555");
}

// Each address contains the shop domain without belonging to it: as the tail of a longer name, in
// front of another domain, in the query or as user information. None of them may be requested,
// since the login cookie could then leave the real domain. The plain words at the end are not
// reported, but a look-alike without a scheme is.
TEST_F(LinkCollection, LookAlikeLinksSendNoCookieAndAreListedAsIgnored) {
  ASSERT_TRUE(CookieJar::AddCookie(".taobao.com", "login", "secret"));
  // If a request did go to that domain, this cookie would show up in the record as well.
  ASSERT_TRUE(CookieJar::AddCookie(".evil.cn", "mine", "evil"));
  RecordingReporter reporter(true);
  PassingVerifier verifier;
  const std::vector<std::string> lookAlikes = {
      "http://evil-taobao.com/index.htm",
      "http://shop1.taobao.com.evil.cn/index.htm",
      "http://x.com/?taobao.com",
      "http://evil-taobao.com/item.htm?id=6001",
      "http://taobao.com@evil.cn/search.htm?keyword=a",
      "evil-taobao.com/category-555.htm",
  };
  std::string pasted;
  for (const auto& link : lookAlikes) pasted += link + "\n";
  // One real shop, so the recorder is seen to catch the login where it does go.
  pasted += "http://shop1.taobao.com/category-555.htm\nwords between links\n";
  CollectedLinks links = collectLinks(pasted, "包", reporter, verifier, settings);

  EXPECT_EQ(links.ids, (std::vector<std::string>{"2001", "2002"}));
  EXPECT_EQ(links.ignoredLinks, lookAlikes);
  for (const auto& r : server.Seen()) {
    EXPECT_EQ(r.host, "shop1.taobao.com") << r.host << r.path << " got: " << r.cookie;
    EXPECT_TRUE(r.secure) << r.host;
    // The whole header is compared, so any extra cookie fails the test too.
    EXPECT_EQ(r.cookie, "login=secret") << r.host;
  }
  EXPECT_EQ(server.Count("shop1.taobao.com"), 1);
  ASSERT_EQ(reporter.messages.size(), 1u);
  std::string expected = "亲，下面6个链接不是淘宝的店铺链接或者宝贝链接，已忽略，不会复制：";
  for (const auto& link : lookAlikes) expected += "\r\n" + link;
  EXPECT_EQ(reporter.messages[0].text, expected);
}

// Of the six stored cookies three may travel: the one of the domain, the one of the host and the
// secure one, as the list is read over TLS. The others belong to another host, to a path that does
// not cover /i/asynSearch.htm, and to a domain that merely ends in the same letters.
TEST_F(LinkCollection, ListPagesCarryTheCookiesTheEngineSelects) {
  ASSERT_TRUE(CookieJar::AddCookie(".taobao.com", "domain", "1"));
  ASSERT_TRUE(CookieJar::AddCookie("cookies.taobao.com", "host", "2"));
  ASSERT_TRUE(CookieJar::AddCookie(".taobao.com", "secure", "3", "/", false, 0, true));
  ASSERT_TRUE(CookieJar::AddCookie("other.taobao.com", "other", "4"));
  ASSERT_TRUE(CookieJar::AddCookie(".taobao.com", "path", "5", "/elsewhere"));
  ASSERT_TRUE(CookieJar::AddCookie("evil-taobao.com", "evil", "6"));
  RecordingReporter reporter(true);
  PassingVerifier verifier;
  CollectedLinks links =
      collectLinks("http://cookies.taobao.com/", "包", reporter, verifier, settings);
  EXPECT_EQ(links.ids, (std::vector<std::string>{"5001", "5002"}));
  const auto seen = server.Seen();
  ASSERT_EQ(seen.size(), 2u);
  // Names are sorted because their order in the header is not part of what is checked.
  auto names = [](const std::string& cookie) {
    std::vector<std::string> found;
    for (const auto& item : SplitText(cookie, "; "))
      found.push_back(item.substr(0, item.find('=')));
    std::sort(found.begin(), found.end());
    return found;
  };
  EXPECT_EQ(names(seen[0].cookie), (std::vector<std::string>{"domain", "host", "secure"}));
  // What the first page set goes with the second, and stays out of the shared store.
  EXPECT_EQ(names(seen[1].cookie), (std::vector<std::string>{"domain", "host", "lst", "secure"}));
  // Cookies set by the list service live only as long as the collecting run; the shared store must
  // not pick them up.
  EXPECT_EQ(CookieJar::readBrowserCookies("cookies.taobao.com", "lst"), "");
}

// Foreign links, empty text and an item link without an id all end alike: no request, no question,
// and a link file that is written but empty.
TEST_F(LinkCollection, NoTaobaoLinksEndWithAnEmptyList) {
  for (const std::string& pasted :
       {std::string("https://detail.tmall.com/item.htm?id=1\nhttp://www.jd.com/x"), std::string(""),
        std::string("http://item.taobao.com/item.htm?spm=only")}) {
    RecordingReporter reporter(true);
    PassingVerifier verifier;
    CollectedLinks links = collectLinks(pasted, "包", reporter, verifier, settings);
    EXPECT_EQ(links.outcome, CollectedLinks::kNoItems);
    EXPECT_EQ(reporter.statuses.back(), "亲填写的链接中没有淘宝店铺链接或者宝贝链接...");
    EXPECT_TRUE(reporter.questions.empty());
    // Starts non-empty so that the comparison below proves the read replaced it.
    std::string written = "x";
    ASSERT_TRUE(ReadFileBytes(LinkListFile(0), written));
    EXPECT_EQ(written, "");
  }
  EXPECT_EQ(server.Seen().size(), 0u);
}

// Ids are compared whole, so 123 is kept although its link is the beginning of the link with 1234.
// The same id in a differently written link is still a duplicate, as the third link of the second
// case shows.
TEST_F(LinkCollection, AnIdThatPrefixesAnotherIsStillCollected) {
  // One link's text stands inside the other's; both items are still distinct.
  struct Case {
    std::string pasted;
    std::vector<std::string> ids;
  } cases[] = {
      {"http://item.taobao.com/item.htm?id=1234\nhttp://item.taobao.com/item.htm?id=123",
       {"1234", "123"}},
      {"http://item.taobao.com/item.htm?id=123\nhttp://item.taobao.com/item.htm?id=1234"
       "\nhttp://item.taobao.com/item.htm?spm=a&id=123",
       {"123", "1234"}},
  };
  for (const auto& c : cases) {
    RecordingReporter reporter(true);
    PassingVerifier verifier;
    CollectedLinks links = collectLinks(c.pasted, "包", reporter, verifier, settings);
    EXPECT_EQ(links.ids, c.ids) << c.pasted;
  }
}

TEST_F(LinkCollection, CancelEndsTheCopy) {
  RecordingReporter reporter(false);
  PassingVerifier verifier;
  CollectedLinks links =
      collectLinks("http://item.taobao.com/item.htm?id=5", "包", reporter, verifier, settings);
  EXPECT_EQ(links.outcome, CollectedLinks::kCancelled);
  EXPECT_EQ(reporter.statuses.back(), "亲已经取消了复制宝贝。");
  // The file is written before the question is asked, so it stays on disk after a refusal.
  EXPECT_TRUE(FileExists(LinkListFile(1)));
}

// The shop is asked exactly maxEmptyAnswers times for its first page and then given up, with one
// message to the person. Giving up is not an error for the run: the item link after it is still
// collected and the outcome stays kContinue.
TEST_F(LinkCollection, AShopThatNeverAnswersWithIdsIsGivenUp) {
  RecordingReporter reporter(true);
  PassingVerifier verifier;
  settings.maxEmptyAnswers = 4;
  CollectedLinks links =
      collectLinks("http://empty.taobao.com/\nhttp://item.taobao.com/item.htm?id=7", "包", reporter,
                   verifier, settings);
  EXPECT_EQ(server.Count("empty.taobao.com"), 4);
  EXPECT_EQ(links.ids, (std::vector<std::string>{"7"}));
  EXPECT_EQ(links.abandonedLinks, (std::vector<std::string>{"http://empty.taobao.com/"}));
  ASSERT_EQ(reporter.messages.size(), 1u);
  EXPECT_EQ(
      reporter.messages[0].text,
      "亲，店铺宝贝列表第1页连续4次没有返回宝贝，已停止读取这个店铺：http://empty.taobao.com/");
  EXPECT_EQ(links.outcome, CollectedLinks::kContinue);
}

// One failed verification ends all list reading, so shop1 is never asked and counts as abandoned
// along with the first shop. The direct item link needs no request and is still collected. The
// person gets a single message, not one for each shop.
TEST_F(LinkCollection, VerificationThatCannotBePassedSkipsTheRemainingShops) {
  RecordingReporter reporter(true);
  PassingVerifier verifier(false);
  CollectedLinks links = collectLinks(
      "http://robot.taobao.com/\nhttp://shop1.taobao.com/\nhttp://item.taobao.com/item.htm?id=8",
      "包", reporter, verifier, settings);
  EXPECT_EQ(verifier.urls.size(), 1u);
  EXPECT_EQ(server.Count("robot.taobao.com"), 1);
  EXPECT_EQ(server.Count("shop1.taobao.com"), 0);
  EXPECT_EQ(links.ids, (std::vector<std::string>{"8"}));
  EXPECT_EQ(links.abandonedLinks.size(), 2u);
  ASSERT_EQ(reporter.messages.size(), 1u);
}

TEST_F(LinkCollection, AServiceThatKeepsAskingForVerificationIsGivenUp) {
  RecordingReporter reporter(true);
  PassingVerifier verifier(true);
  settings.maxVerifications = 2;
  CollectedLinks links =
      collectLinks("http://robot.taobao.com/", "包", reporter, verifier, settings);
  // With a limit of two the order is request, verify, request, verify, request: the third refusal
  // finds the limit used up. This leaves three requests against two verifications.
  EXPECT_EQ(verifier.urls.size(), 2u);
  EXPECT_EQ(server.Count("robot.taobao.com"), 3);
  EXPECT_EQ(links.outcome, CollectedLinks::kNoItems);
  ASSERT_EQ(reporter.messages.size(), 1u);
}

TEST_F(LinkCollection, RandomBytesAreNoLinks) {
  // The fixed seed gives the same bytes in each run, so a failure can be repeated.
  std::mt19937 random(7);
  // The length is given explicitly because the random bytes may include zeros, which must not end
  // the text early.
  std::string bytes(200000, '\0');
  for (auto& b : bytes) b = static_cast<char>(random());
  RecordingReporter reporter(true);
  PassingVerifier verifier;
  CollectedLinks links = collectLinks(bytes, "包", reporter, verifier, settings);
  EXPECT_EQ(links.outcome, CollectedLinks::kNoItems);
  EXPECT_EQ(reporter.statuses.back(), "亲填写的链接中没有淘宝店铺链接或者宝贝链接...");
}

}  // namespace
}  // namespace cenlu

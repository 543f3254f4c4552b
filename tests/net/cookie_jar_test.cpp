/*
 * Checks how cookies are merged and looked up as header text, how they are kept in a store file,
 * and how they reach requests. The store is shared through static calls, so the fixture points it
 * at a file of its own before each test. Cookies enter it one by one, from an exported file or
 * from a server's answers, and plain requests send those that fit the address. A curl handle can
 * get a copy instead, which then lives apart from the store until the next copy. Local servers
 * echo the Cookie header, and the connect_to setting leads made-up host names to them.
 */
#include "net/cookie_jar.h"

#include "net/http_client.h"
#include "net/net_test_servers.h"
#include "platform/config.h"
#include "platform/files.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

namespace cenlu {
namespace {

using test::LocalServer;
using test::TempDir;

// New cookies come first, then the old ones whose names the new text does not mention. In the
// first case b=3 replaces b=2, c is dropped because its value is "deleted", and a=1 follows. A
// deletion also removes the old cookie, as "sid" shows. Names end at the first "=", so "k=v=w" is
// replaced by "k=x".
TEST(mergeCookies, Table) {
  struct Case {
    const char* oldText;
    const char* newText;
    const char* merged;
    const char* newAfter;  // the new text with its blanks removed
  } cases[] = {
      {"a=1; b=2", "b=3; c=deleted", "b=3; a=1", "b=3;c=deleted"},
      {"", "x=1", "x=1", "x=1"},
      {"x=1", "", "x=1", ""},
      {"", "", "", ""},
      {"a=1; a=1", "", "a=1", ""},
      {"a = 1 ; flag", "b=2", "b=2; a=1; flag", "b=2"},
      {"sid=old", "sid=deleted", "", "sid=deleted"},
      {"a=1;;b=2;", "c=3;", "c=3; a=1; b=2", "c=3;"},
      {"k=v=w; k2=", "k=x", "k=x; k2=", "k=x"},
  };
  for (const Case& c : cases) {
    // Both texts are changed by the call: the old one becomes the merged result, the new one only
    // loses its blanks and keeps its "deleted" entries.
    std::string oldText = c.oldText, newText = c.newText;
    EXPECT_EQ(CookieJar::mergeCookies(oldText, newText), c.merged)
        << c.oldText << " | " << c.newText;
    EXPECT_EQ(oldText, c.merged);
    EXPECT_EQ(newText, c.newAfter);
  }
}

// A name has to match as a whole: "tb_token_" must not be found inside "_tb_token_", nor "t"
// inside another cookie's text. The flag chooses between the value alone and the whole
// "name=value".
TEST(cookieValue, Table) {
  struct Case {
    const char* text;
    const char* name;
    bool valueOnly;
    const char* expected;
  } cases[] = {
      {"a=1; b=2", "b", false, "b=2"},
      {"a=1; b=2", "b", true, "2"},
      {"a=1; b=2;", "a", false, "a=1"},
      {"  a=1  ", "a", false, "a=1"},
      {"a=1", "z", false, ""},
      {"a=; b=2", "a", false, ""},  // an empty value comes back bare
      {"_tb_token_=x; tb_token_=y", "tb_token_", true, "y"},
      {"cookie2=1f2e; t=abc", "t", false, "t=abc"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CookieJar::cookieValue(c.text, c.name, c.valueOnly), c.expected)
        << c.text << " / " << c.name;
}

class CookieStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Config::SetCurrent(Config::FromText(""));
    // The folder "store" is not made here; the jar has to create it together with the file.
    CookieJar::UseStoreFile(dir_.path() + "/store/cookies.txt");
  }
  TempDir dir_;
};

TEST_F(CookieStoreTest, StoreFileIsCreatedOwnerOnly) {
  // Reading is enough to create the store file, so this call has to come before the stat.
  EXPECT_TRUE(CookieJar::StoredCookies().empty());
  struct stat st {};
  ASSERT_EQ(::stat(CookieJar::StoreFile().c_str(), &st), 0);
  // The mask leaves only the permission bits, as st_mode also holds the file type.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // A store file that someone made readable to others is closed again.
  ::chmod(CookieJar::StoreFile().c_str(), 0644);
  // Called only for its effect: reading the store sets the permissions back to owner only.
  CookieJar::StoredCookies();
  ASSERT_EQ(::stat(CookieJar::StoreFile().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(CookieStoreTest, ReadBrowserCookiesPicksWhatTheDomainWouldGet) {
  // An hour ahead, so that the cookie "h" cannot expire while the test runs.
  std::int64_t later = std::time(nullptr) + 3600;
  ASSERT_TRUE(CookieJar::AddCookie(".example.test", "a", "1"));
  ASSERT_TRUE(CookieJar::AddCookie(".example.test", "h", "2", "/", true, later));
  ASSERT_TRUE(CookieJar::AddCookie("www.example.test", "w", "3"));
  ASSERT_TRUE(CookieJar::AddCookie("example.test", "hostonly", "4"));
  ASSERT_TRUE(CookieJar::AddCookie(".example.test", "deep", "5", "/x"));
  ASSERT_TRUE(CookieJar::AddCookie(".example.test", "sec", "6", "/", false, 0, true));
  ASSERT_TRUE(CookieJar::AddCookie(".other.test", "o", "7"));
  // The expiry is in seconds since 1970, so 1000 is long past. The 0 given for "sec" means no
  // expiry at all.
  ASSERT_TRUE(CookieJar::AddCookie(".example.test", "old", "8", "/", false, 1000));

  std::string all = CookieJar::readBrowserCookies("www.example.test");
  for (const char* wanted : {"a=1", "h=2", "w=3"})
    EXPECT_NE(all.find(wanted), std::string::npos) << wanted << " in " << all;
  // Each of these misses for one reason: "hostonly" belongs to example.test without the leading
  // dot and so not to its subdomains, "deep" is bound to /x, "sec" is for secure connections, "o"
  // is of another domain and "old" has expired.
  for (const char* unwanted : {"hostonly", "deep", "sec", "o=7", "old"})
    EXPECT_EQ(all.find(unwanted), std::string::npos) << unwanted << " in " << all;
  EXPECT_EQ(CookieJar::readBrowserCookies("www.example.test", "a"), "a=1");
  EXPECT_EQ(CookieJar::readBrowserCookies("www.example.test", "h"), "h=2");
  EXPECT_EQ(CookieJar::readBrowserCookies("example.test", "hostonly"), "hostonly=4");
  EXPECT_EQ(CookieJar::readBrowserCookies("nowhere.test"), "");
  EXPECT_EQ(CookieJar::readBrowserCookies("www.example.test", "sec"), "");
  // The third argument asks as if for a secure connection, and only then is the cookie "sec" given
  // out.
  EXPECT_EQ(CookieJar::readBrowserCookies("www.example.test", "sec", true), "sec=6");

  // Replacing a cookie keeps one copy.
  ASSERT_TRUE(CookieJar::AddCookie(".example.test", "a", "9"));
  EXPECT_EQ(CookieJar::readBrowserCookies("example.test", "a"), "a=9");
}

TEST_F(CookieStoreTest, AddCookieRefusesFieldsACookieCannotCarry) {
  // A semicolon or line break would end the cookie early or start a new header line, and a tab
  // would shift the fields of the tab-separated store file. A path has to start with "/".
  struct Case {
    const char *domain, *name, *value, *path;
  } cases[] = {
      {"", "n", "v", "/"},         {"a.test", "", "v", "/"},
      {"a.test", "n;x", "v", "/"}, {"a.test", "n", "v\r\nSet-Cookie: x=1", "/"},
      {"a.test", "n", "v;w", "/"}, {"a.test", "n", "v", "relative"},
      {"a\tb", "n", "v", "/"},
  };
  for (const Case& c : cases)
    EXPECT_FALSE(CookieJar::AddCookie(c.domain, c.name, c.value, c.path))
        << c.domain << "|" << c.name << "|" << c.value << "|" << c.path;
  EXPECT_TRUE(CookieJar::StoredCookies().empty());
  // Several at once go in together or not at all.
  StoredCookie good, bad;
  good.domain = ".a.test";
  good.name = "good";
  bad = good;
  bad.name = "bad;name";
  // The valid cookie stands first in the list, so storing one after the other would leave it
  // behind when the second is refused.
  EXPECT_FALSE(CookieJar::AddCookies({good, bad}));
  EXPECT_TRUE(CookieJar::StoredCookies().empty());
  bad.name = "second";
  ASSERT_TRUE(CookieJar::AddCookies({good, bad}));
  EXPECT_EQ(CookieJar::StoredCookies().size(), 2u);
  // Empties the store so that the count of 1 below is that of the new cookie alone.
  CookieJar::ClearStore();
  // A cookie that names no path belongs to the whole site.
  ASSERT_TRUE(CookieJar::AddCookie("a.test", "n", "v", ""));
  ASSERT_EQ(CookieJar::StoredCookies().size(), 1u);
  EXPECT_EQ(CookieJar::StoredCookies()[0].path, "/");
}

TEST_F(CookieStoreTest, ImportedCookiesGoWithTheNextRequest) {
  LocalServer server;
  // Sends the Cookie header back as the body, so the text of the answer shows exactly what the
  // request carried.
  server.server().Get("/echo", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content(req.get_header_value("Cookie"), "text/plain");
  });
  server.Start();
  // Connections meant for shop.example.test:80 go to the local server, while the address keeps its
  // host name. Cookies of .example.test therefore match as they would on a real site.
  Config::SetCurrent(Config::FromText("[network]\nconnect_to = shop.example.test:80:127.0.0.1:" +
                                      std::to_string(server.port()) + "\n"));

  const std::string file = dir_ / "export.txt";
  ASSERT_TRUE(WriteFileBytes(file,
                             "# Netscape HTTP Cookie File\n"
                             ".example.test\tTRUE\t/\tFALSE\t0\tcna\tabc\r\n"
                             "#HttpOnly_.example.test\tTRUE\t/\tFALSE\t0\tcookie2\tsecret\n"
                             "this is not a cookie line\n"
                             "\n"));
  // Two of the five lines are cookies. "#HttpOnly_" looks like a comment but marks a cookie, while
  // the heading, the line without fields and the blank line are passed over. The first cookie ends
  // in "\r\n", and the "\r" must not become part of its value.
  EXPECT_EQ(CookieJar::ImportCookieFile(file), 2);
  // A file that cannot be read gives -1, not a count of 0.
  EXPECT_EQ(CookieJar::ImportCookieFile(dir_ / "missing.txt"), -1);

  std::string sent = HttpClient::requestText("http://shop.example.test/echo");
  EXPECT_NE(sent.find("cna=abc"), std::string::npos) << sent;
  EXPECT_NE(sent.find("cookie2=secret"), std::string::npos) << sent;

  // The store file holds them for the next run, HttpOnly kept.
  std::string stored;
  ASSERT_TRUE(ReadFileBytes(CookieJar::StoreFile(), stored));
  EXPECT_NE(stored.find("#HttpOnly_.example.test\tTRUE\t/\tFALSE\t0\tcookie2\tsecret"),
            std::string::npos)
      << stored;

  CookieJar::ClearStore();
  // An empty answer shows that clearing reaches the requests too, not only the file.
  EXPECT_EQ(HttpClient::requestText("http://shop.example.test/echo"), "");
}

TEST_F(CookieStoreTest, AHandleWithACopyOfTheStoreSendsWhatItsEngineSelects) {
  LocalServer server;
  // One handler answers for every path; only /set also hands out a cookie.
  server.server().Get(R"(/.*)", [](const httplib::Request& req, httplib::Response& res) {
    if (req.path == "/set") res.set_header("Set-Cookie", "got=1; Path=/; Domain=.example.test");
    res.set_content(req.get_header_value("Cookie"), "text/plain");
  });
  server.Start();
  // With host and port left empty, curl applies the entry to every connection, so all the host
  // names below reach the same local server.
  Config::SetCurrent(Config::FromText(
      "[network]\nconnect_to = ::127.0.0.1:" + std::to_string(server.port()) + "\n"));
  ASSERT_TRUE(CookieJar::AddCookie(".example.test", "a", "1"));
  ASSERT_TRUE(CookieJar::AddCookie("www.example.test", "host", "2", "/", true));
  ASSERT_TRUE(CookieJar::AddCookie(".example.test", "sec", "3", "/", false, 0, true));
  ASSERT_TRUE(CookieJar::AddCookie(".example.test", "deep", "4", "/deep"));
  // This domain and the next contain "example.test" without being part of it. Comparing only the
  // end or the beginning of the names would send cookies to the wrong site.
  ASSERT_TRUE(CookieJar::AddCookie(".evil-example.test", "evil", "5"));
  ASSERT_TRUE(CookieJar::AddCookie("example.test.evil.cn", "evil2", "6"));

  CURL* handle = curl_easy_init();
  ASSERT_NE(handle, nullptr);
  // From here on the handle selects from its own copy; cookies added to the store later would not
  // be in it.
  CookieJar::CopyStoreTo(handle);
  // The Cookie header's items in name order (the engine orders them by path and domain).
  auto get = [&](const std::string& url) {
    HttpRequest request;
    request.url = url;
    request.handle = handle;
    std::vector<std::string> items;
    std::string sent = HttpClient::comRequest(request);
    // Cuts the header at each "; ". The last item runs to the end of the text, after which from
    // lies past the end and the loop stops. An empty header gives no items and so an empty string.
    for (std::size_t from = 0; from < sent.size();) {
      std::size_t end = sent.find("; ", from);
      if (end == std::string::npos) end = sent.size();
      items.push_back(sent.substr(from, end - from));
      from = end + 2;
    }
    std::sort(items.begin(), items.end());
    std::string joined;
    for (const auto& item : items) joined += (joined.empty() ? "" : "; ") + item;
    return joined;
  };
  struct Case {
    std::string url, sent;
  } cases[] = {
      {"http://www.example.test/", "a=1; host=2"},  // a secure cookie never goes over http
      {"http://shop.example.test/deep/x", "a=1; deep=4"},
      {"http://evil-example.test/", "evil=5"},  // none of example.test
      {"http://example.test.evil.cn/", "evil2=6"},
      {"http://www.example.test.evil.cn/", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(get(c.url), c.sent) << c.url;

  // What an answer sets stays with the handle, not in the store, until the next copy.
  EXPECT_EQ(get("http://www.example.test/set"), "a=1; host=2");
  // "got" was set for the whole domain and goes to shop as well, while "host" belongs to www
  // alone. It was missing from the answer to /set itself, because that shows what was sent before
  // the cookie arrived.
  EXPECT_EQ(get("http://shop.example.test/"), "a=1; got=1");
  EXPECT_EQ(CookieJar::readBrowserCookies("example.test", "got"), "");
  CookieJar::CopyStoreTo(handle);
  // The new copy replaces what the handle held, so "got" is gone.
  EXPECT_EQ(get("http://shop.example.test/"), "a=1");
  curl_easy_cleanup(handle);
}

TEST_F(CookieStoreTest, HugeCookieFilesKeepTheLastValueOfEachCookieAndABrowsersShare) {
  // A million lines: the same cookie over and over, then more names than a browser keeps.
  std::string text;
  for (int i = 0; i < 1000000; ++i)
    text += ".a.test\tTRUE\t/\tFALSE\t0\tsame\tv" + std::to_string(i) + "\n";
  // Together with "same" this makes 20,001 different cookies, far more than the 3000 that are
  // kept.
  for (int i = 0; i < 20000; ++i)
    text += ".a.test\tTRUE\t/\tFALSE\t0\tn" + std::to_string(i) + "\tx\n";
  const std::string file = dir_ / "huge.txt";
  ASSERT_TRUE(WriteFileBytes(file, text));
  // The count returned is that of the cookies kept, not of the lines read.
  EXPECT_EQ(CookieJar::ImportCookieFile(file), 3000);
  std::vector<StoredCookie> stored = CookieJar::StoredCookies();
  EXPECT_EQ(stored.size(), 3000u);
  auto same = std::find_if(stored.begin(), stored.end(),
                           [](const StoredCookie& c) { return c.name == "same"; });
  ASSERT_NE(same, stored.end());
  // The last of the million lines wins, and "same" is among those kept although 20,000 other names
  // follow it in the file.
  EXPECT_EQ(same->value, "v999999");
}

TEST_F(CookieStoreTest, ThreadsShareTheStoreSafely) {
  LocalServer server;
  // Every address sets a cookie with its own name, so no request replaces the cookie of another
  // and each one must be found at the end.
  server.server().Get(R"(/set/(\w+))", [](const httplib::Request& req, httplib::Response& res) {
    res.set_header("Set-Cookie", req.matches[1].str() + "=v; Path=/");
    res.set_content("ok", "text/plain");
  });
  server.Start();
  constexpr int kThreads = 6, kEach = 8;
  std::vector<std::thread> threads;
  // The thread number is captured by value, since the loop changes it while earlier threads are
  // still running.
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i)
        EXPECT_EQ(HttpClient::requestText(
                      server.url("/set/t" + std::to_string(t) + "_" + std::to_string(i))),
                  "ok");
    });
  // Joined before the store is read, so that all answers are in and the variables captured by
  // reference are still alive.
  for (std::thread& thread : threads) thread.join();

  // 6 threads with 8 requests each make 48 cookies. Fewer would mean that one thread had written
  // over the change of another.
  EXPECT_EQ(CookieJar::StoredCookies().size(), std::size_t(kThreads * kEach));
  std::string stored;
  ASSERT_TRUE(ReadFileBytes(CookieJar::StoreFile(), stored));
  for (int t = 0; t < kThreads; ++t)
    for (int i = 0; i < kEach; ++i) {
      // The tabs on both sides pin the name down as a whole field of its line, with the start of
      // its value behind it.
      std::string name = "\tt" + std::to_string(t) + "_" + std::to_string(i) + "\tv";
      EXPECT_NE(stored.find(name), std::string::npos) << name;
    }
}

}  // namespace
}  // namespace cenlu

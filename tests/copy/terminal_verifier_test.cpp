/*
 * Checks the verifier that asks a person at a terminal to pass the marketplace's check in a
 * browser and then loads the cookies saved from it. FakeTerminal supplies the typed answers from
 * one temporary file and collects the printed text in another, so a whole dialogue runs without a
 * console. The fixture points the cookie jar at a store in a temporary folder and writes a
 * cookies.txt there. Each test calls Verify, then looks at its answer, the printed text and, where
 * cookies matter, the jar.
 */
#include "copy/terminal_verifier.h"

#include "net/cookie_jar.h"
#include "platform/files.h"
#include "support/test_support.h"
#include "text/encoding.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace cenlu {
namespace {

// A terminal made of two temporary files.
struct FakeTerminal {
  // Everything the person will type is written beforehand. Once it is used up the verifier meets
  // the end of input, as with a closed terminal.
  explicit FakeTerminal(const std::string& typed) {
    in = std::tmpfile();
    out = std::tmpfile();
    std::fwrite(typed.data(), 1, typed.size(), in);
    // Needed before reading: it moves back to the start and makes the switch from writing to
    // reading on the same stream valid.
    std::rewind(in);
  }
  ~FakeTerminal() {
    std::fclose(in);
    std::fclose(out);
  }
  // Gives all text printed so far. The rewind also flushes what is still buffered, so call it once
  // the verifier has finished writing.
  std::string Printed() {
    std::rewind(out);
    std::string text;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, out)) > 0) text.append(buffer, n);
#ifdef _WIN32
    return text;  // a file, not a console: Windows gets byte text there
#else
    // The output is UTF-8 on this side, so it is turned back to GBK and both platforms compare the
    // same bytes.
    return Utf8ToGbk(text);
#endif
  }
  std::FILE* in;
  std::FILE* out;
};

class TerminalVerification : public ::testing::Test {
 protected:
  void SetUp() override {
    // Keeps the test away from the cookie store a real run would use.
    CookieJar::UseStoreFile(work / "store.txt");
    ASSERT_TRUE(WriteFileBytes(work / "cookies.txt",
                               "# Netscape HTTP Cookie File\n"
                               ".taobao.com\tTRUE\t/\tFALSE\t0\tx5sec\tpassed\n"
                               "#HttpOnly_.taobao.com\tTRUE\t/\tFALSE\t0\tcookie2\tsecret\n"));
  }
  // Runs before the fixture's members are destroyed, so the store path is changed while the
  // temporary folder still exists.
  void TearDown() override { CookieJar::UseStoreFile(""); }
  test::TempDir work;
  const std::string url = "https://sec.taobao.com/query.htm?action=QueryAction";
};

TEST_F(TerminalVerification, ReadsTheSavedCookiesAfterEnter) {
  FakeTerminal terminal("\n");
  TerminalVerifier verifier(work / "cookies.txt", true, terminal.in, terminal.out);
  EXPECT_TRUE(verifier.Verify(url));
  const std::string printed = terminal.Printed();
  EXPECT_NE(printed.find(url), std::string::npos);
  EXPECT_NE(printed.find("Netscape"), std::string::npos);
  EXPECT_NE(printed.find(work / "cookies.txt"), std::string::npos);
  const std::string cookies = CookieJar::readBrowserCookies("taobao.com");
  EXPECT_NE(cookies.find("x5sec=passed"), std::string::npos);
  EXPECT_NE(cookies.find("cookie2=secret"), std::string::npos);
  EXPECT_EQ(printed.find("secret"), std::string::npos);  // cookie values are not printed
}

TEST_F(TerminalVerification, AsksForThePathWithoutCookiesOption) {
  // The first path cannot be read, so the verifier complains and asks again; the second answer
  // succeeds within the same Verify call.
  FakeTerminal terminal(work / "missing.txt" + "\n" + (work / "cookies.txt") + "\n");
  TerminalVerifier verifier("", true, terminal.in, terminal.out);
  EXPECT_TRUE(verifier.Verify(url));
  EXPECT_NE(terminal.Printed().find("cookies 文件读不出来"), std::string::npos);
  EXPECT_NE(CookieJar::readBrowserCookies("taobao.com").find("x5sec=passed"), std::string::npos);
}

TEST_F(TerminalVerification, GivesUpWithoutATerminalOrAnAnswer) {
  struct Case {
    const char* name;
    bool interactive;
    std::string typed;
    std::string cookiesFile;
    std::string said;
  } cases[] = {
      {"no terminal", false, "\n", "", "--cookies"},
      {"end of input", true, "", "", "验证已放弃"},
      {"empty path", true, "\n", "", "验证已放弃"},
      {"file never readable", true, "\n\n\n\n", "/nonexistent/c.txt", "一直读不出来"},
  };
  // Each case gets a fresh terminal, and each must still print the address, so the person can see
  // what was asked. An empty input ends at the first read; four Enters with an unreadable file
  // lead to the message about the file instead.
  for (const auto& c : cases) {
    FakeTerminal terminal(c.typed);
    TerminalVerifier verifier(c.cookiesFile, c.interactive, terminal.in, terminal.out);
    EXPECT_FALSE(verifier.Verify(url)) << c.name;
    const std::string printed = terminal.Printed();
    EXPECT_NE(printed.find(c.said), std::string::npos) << c.name << ": " << GbkToUtf8(printed);
    EXPECT_NE(printed.find(url), std::string::npos) << c.name;
  }
  EXPECT_EQ(CookieJar::readBrowserCookies("taobao.com").find("x5sec"), std::string::npos);
}

TEST_F(TerminalVerification, AnAddressOffTheMarketplaceIsReportedAndNotShownToOpen) {
  for (const std::string bad : {"http://sec.taobao.com/query.htm", "https://evil.cn/?taobao.com",
                                "https://sec.taobao.com.evil.cn/q"}) {
    FakeTerminal terminal("\n");
    TerminalVerifier verifier(work / "cookies.txt", true, terminal.in, terminal.out);
    EXPECT_FALSE(verifier.Verify(bad)) << bad;
    const std::string printed = terminal.Printed();
    // Compares the whole output, not a part of it, so a prompt printed beside the refusal would
    // fail the test.
    EXPECT_EQ(printed,
              "亲，淘宝要求验证，但给出的验证地址不是淘宝的 https 地址，为了账号安全没有打开：" +
                  bad + "\n")
        << GbkToUtf8(printed);
  }
  // The cookies file was never read.
  EXPECT_EQ(CookieJar::readBrowserCookies("taobao.com").find("x5sec"), std::string::npos);
}

}  // namespace
}  // namespace cenlu

// The login window's browser against pages served on 127.0.0.1: the verification flow and
// the cookies it hands to the shared store.

#include "gui_test.h"
#include "net/cookie_jar.h"
#include "platform/config.h"
#include "support/local_server.h"
#include "ui/taobao_login_window.h"

#include <httplib.h>

#include <QCloseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QWebEngineView>
#include <atomic>
#include <thread>

namespace cenlu {
namespace {

// A stand-in for the marketplace's login and verification pages.
class VerificationPages {
 public:
  VerificationPages() {
    server_.server().Get("/login", [this](const httplib::Request&, httplib::Response& res) {
      // The login host sets the session cookie and sends the browser back to the shop.
      res.set_header("Set-Cookie", "cenlu_session=passed42; Path=/; HttpOnly");
      res.set_redirect("http://127.0.0.1:" + std::to_string(server_.port()) + "/shop");
    });
    server_.server().Get("/shop", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("<html><body>shop</body></html>", "text/html");
    });
    server_.server().Get("/stay", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("<html><body>login form</body></html>", "text/html");
    });
    // A code page that marks its code right a moment after loading, as a person typing it.
    server_.server().Get("/checkcode", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(
          "<html><body><span id=checkcode-state class=wrong></span>"
          "<script>setTimeout(function(){document.getElementById('checkcode-state')"
          ".className='right';}, 600);</script></body></html>",
          "text/html");
    });
    server_.Start();
  }
  std::string Url(const std::string& host, const std::string& path) const {
    return "http://" + host + ":" + std::to_string(server_.port()) + path;
  }

 private:
  test::LocalServer server_;
};

class LoginWindowTest : public test::GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    // "localhost" plays the login host; 127.0.0.1 is everything after the login.
    Config::SetCurrent(
        Config::FromText("[marketplace]\nlogin_host=localhost\nverify_timeout_seconds=42\n"));
    const bool fresh = TaobaoLoginWindow::Instance() == nullptr;
    window_ = TaobaoLoginWindow::Create();
    configuredTimeoutMs_ = fresh ? window_->timing().timeoutMs : -1;
    window_->setTiming({200, 300, 20000});
  }
  // Verify on a worker thread, as the copy job does, while this thread runs the window.
  bool VerifyFromWorker(const std::string& url, int ms = 30000) {
    std::atomic<int> result{-1};
    std::thread worker([&] { result = window_->Verify(url) ? 1 : 0; });
    bool ended = test::WaitUntil([&] { return result != -1; }, ms);
    if (!ended) window_->Abandon();
    worker.join();
    return ended && result == 1;
  }

  VerificationPages pages_;
  TaobaoLoginWindow* window_ = nullptr;
  int configuredTimeoutMs_ = -1;  // the time-out the window was made with, -1 if made earlier
};

TEST_F(LoginWindowTest, WindowLooksAsDesignedAndCannotBeClosed) {
  EXPECT_EQ(window_->windowTitle(), QStringLiteral("请登录淘宝账号"));
  EXPECT_EQ(window_->size(), QSize(350, 328));
  EXPECT_EQ(window_->pos(), QPoint(50, 50));
  EXPECT_EQ(window_->browser()->objectName(), QStringLiteral("超文本浏览框1"));
  EXPECT_EQ(window_->browser()->geometry(), QRect(0, 0, 350, 300));
  EXPECT_EQ(TaobaoLoginWindow::Create(), window_);  // once per program run
  if (configuredTimeoutMs_ >= 0) {
    EXPECT_EQ(configuredTimeoutMs_, 42000);
  }
  window_->show();
  EXPECT_FALSE(window_->close());
  EXPECT_TRUE(window_->isVisible());
}

TEST_F(LoginWindowTest, CookieFromTheLoginPageReachesTheSharedStore) {
  ASSERT_TRUE(VerifyFromWorker(pages_.Url("localhost", "/login")));
  EXPECT_FALSE(window_->isVisible());  // hidden once the browser left the login host
  EXPECT_TRUE(window_->browser()->url().toString().endsWith(QStringLiteral("/shop")));
  bool found = false;
  for (const StoredCookie& c : CookieJar::StoredCookies()) {
    if (c.name != "cenlu_session") continue;
    found = true;
    EXPECT_EQ(c.value, "passed42");
    EXPECT_EQ(c.domain, "localhost");
    EXPECT_TRUE(c.httpOnly);
  }
  EXPECT_TRUE(found);
  // What the copy job's requests will send.
  EXPECT_EQ(CookieJar::readBrowserCookies("localhost", "cenlu_session"), "cenlu_session=passed42");
}

TEST_F(LoginWindowTest, CodePageChangesTheTitleUntilTheCodeIsRight) {
  QStringList titles;
  QObject::connect(window_, &QWidget::windowTitleChanged, [&](const QString& t) { titles << t; });
  ASSERT_TRUE(VerifyFromWorker(pages_.Url("127.0.0.1", "/checkcode?sid=1")));
  EXPECT_TRUE(titles.contains(QStringLiteral("请输入验证码，点击提交")));
  EXPECT_EQ(window_->windowTitle(), QStringLiteral("请登录淘宝账号"));
  EXPECT_FALSE(window_->isVisible());
}

TEST_F(LoginWindowTest, VerificationTimesOutWithAClearMessage) {
  window_->setTiming({200, 300, 1500});
  EXPECT_FALSE(VerifyFromWorker(pages_.Url("localhost", "/stay")));
  EXPECT_FALSE(window_->isVisible());
  QMessageBox* box = test::WaitForBox();
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(box->text().startsWith(QStringLiteral("亲，淘宝的验证")))
      << box->text().toStdString();
  // The window stays usable for the next verification.
  EXPECT_TRUE(VerifyFromWorker(pages_.Url("localhost", "/login")));
}

TEST_F(LoginWindowTest, AbandonReleasesAWaitingWorker) {
  std::atomic<int> result{-1};
  std::thread worker([&] { result = window_->Verify(pages_.Url("localhost", "/stay")) ? 1 : 0; });
  ASSERT_TRUE(test::WaitUntil([&] { return window_->isVisible(); }));
  window_->Abandon();
  worker.join();
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(window_->close());  // the program is ending: now it may close
}

}  // namespace
}  // namespace cenlu

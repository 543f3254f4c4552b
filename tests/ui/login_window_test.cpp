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
#include <stdexcept>
#include <thread>

namespace cenlu {
namespace {

// A self-signed certificate for the stand-in pages. The browser of these tests accepts it
// because the test program starts Qt WebEngine with --ignore-certificate-errors (gui_test.cpp):
// the window only opens https addresses, and Chromium takes no test CA.
struct PageCertificate {
  PageCertificate() {
    std::string err;
    if (test::RunCommand("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 "
                         "-nodes -days 2 -keyout " +
                             (dir / "key.pem") + " -out " + (dir / "cert.pem") +
                             " -subj /CN=localhost -addext "
                             "subjectAltName=DNS:localhost,DNS:login.localhost,DNS:sec.localhost",
                         nullptr, &err) != 0)
      throw std::runtime_error("page certificate: " + err);
  }
  test::TempDir dir;
};

// A stand-in for the marketplace's login and verification pages, served over https on the
// "localhost" domain (Chromium resolves every *.localhost name to 127.0.0.1); the shop the
// login sends the browser back to is plain http on 127.0.0.1.
class VerificationPages {
 public:
  VerificationPages() : secure_(certificate_.dir / "cert.pem", certificate_.dir / "key.pem") {
    shop_.server().Get("/shop", [this](const httplib::Request&, httplib::Response& res) {
      ++hits_;
      res.set_content("<html><body>shop</body></html>", "text/html");
    });
    shop_.Start();
    secure_.server().Get("/login", [this](const httplib::Request&, httplib::Response& res) {
      ++hits_;
      // The login host sets the session cookie and sends the browser back to the shop.
      res.set_header("Set-Cookie", "cenlu_session=passed42; Path=/; HttpOnly");
      res.set_redirect("http://127.0.0.1:" + std::to_string(shop_.port()) + "/shop");
    });
    secure_.server().Get("/stay", [this](const httplib::Request&, httplib::Response& res) {
      ++hits_;
      res.set_content("<html><body>login form</body></html>", "text/html");
    });
    // A code page that marks its code right a moment after loading, as a person typing it.
    secure_.server().Get("/checkcode", [this](const httplib::Request&, httplib::Response& res) {
      ++hits_;
      res.set_content(
          "<html><body><span id=checkcode-state class=wrong></span>"
          "<script>setTimeout(function(){document.getElementById('checkcode-state')"
          ".className='right';}, 600);</script></body></html>",
          "text/html");
    });
    secure_.Start();
  }
  std::string Url(const std::string& host, const std::string& path,
                  const std::string& scheme = "https") const {
    return scheme + "://" + host + ":" + std::to_string(secure_.port()) + path;
  }
  int hits() const { return hits_; }

 private:
  PageCertificate certificate_;
  std::atomic<int> hits_{0};
  test::LocalServer shop_;
  test::LocalServer secure_;
};

class LoginWindowTest : public test::GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    // "localhost" plays the marketplace's main domain and login.localhost its login host;
    // 127.0.0.1 is everything after the login.
    Config::SetCurrent(
        Config::FromText("[marketplace]\nmain_domain=localhost\nlogin_host=login.localhost\n"
                         "verify_timeout_seconds=42\n"));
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
  ASSERT_TRUE(VerifyFromWorker(pages_.Url("login.localhost", "/login")));
  EXPECT_FALSE(window_->isVisible());  // hidden once the browser left the login host
  EXPECT_TRUE(window_->browser()->url().toString().endsWith(QStringLiteral("/shop")));
  bool found = false;
  for (const StoredCookie& c : CookieJar::StoredCookies()) {
    if (c.name != "cenlu_session") continue;
    found = true;
    EXPECT_EQ(c.value, "passed42");
    EXPECT_EQ(c.domain, "login.localhost");
    EXPECT_TRUE(c.httpOnly);
  }
  EXPECT_TRUE(found);
  // What the copy job's requests will send.
  EXPECT_EQ(CookieJar::readBrowserCookies("login.localhost", "cenlu_session"),
            "cenlu_session=passed42");
}

TEST_F(LoginWindowTest, AnAddressOffTheMarketplaceIsReportedAndNotOpened) {
  const std::string addresses[] = {
      pages_.Url("login.localhost", "/login", "http"),  // not https
      pages_.Url("127.0.0.1", "/login"),                // not the marketplace's host
      pages_.Url("login.localhost.evil.test", "/login"),
      pages_.Url("login.localhost@127.0.0.1", "/login"),
  };
  // The window lives on from test to test: what it showed before must stay.
  const QUrl before = window_->browser()->url();
  for (const std::string& address : addresses) {
    EXPECT_FALSE(VerifyFromWorker(address)) << address;
    EXPECT_FALSE(window_->isVisible()) << address;
    QMessageBox* box = test::WaitForBox();
    ASSERT_NE(box, nullptr) << address;
    EXPECT_EQ(box->text(),
              QStringLiteral("亲，淘宝要求验证，但给出的验证地址不是淘宝的 https 地址，"
                             "为了账号安全没有打开：") +
                  QString::fromStdString(address));
    test::CloseAllBoxes();
  }
  EXPECT_EQ(pages_.hits(), 0);
  EXPECT_EQ(window_->browser()->url(), before);
}

TEST_F(LoginWindowTest, CodePageChangesTheTitleUntilTheCodeIsRight) {
  QStringList titles;
  QObject::connect(window_, &QWidget::windowTitleChanged, [&](const QString& t) { titles << t; });
  ASSERT_TRUE(VerifyFromWorker(pages_.Url("sec.localhost", "/checkcode?sid=1")));
  EXPECT_TRUE(titles.contains(QStringLiteral("请输入验证码，点击提交")));
  EXPECT_EQ(window_->windowTitle(), QStringLiteral("请登录淘宝账号"));
  EXPECT_FALSE(window_->isVisible());
}

TEST_F(LoginWindowTest, VerificationTimesOutWithAClearMessage) {
  window_->setTiming({200, 300, 1500});
  EXPECT_FALSE(VerifyFromWorker(pages_.Url("login.localhost", "/stay")));
  EXPECT_FALSE(window_->isVisible());
  QMessageBox* box = test::WaitForBox();
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(box->text().startsWith(QStringLiteral("亲，淘宝的验证")))
      << box->text().toStdString();
  // The window stays usable for the next verification.
  EXPECT_TRUE(VerifyFromWorker(pages_.Url("login.localhost", "/login")));
}

TEST_F(LoginWindowTest, AbandonReleasesAWaitingWorker) {
  std::atomic<int> result{-1};
  std::thread worker(
      [&] { result = window_->Verify(pages_.Url("login.localhost", "/stay")) ? 1 : 0; });
  ASSERT_TRUE(test::WaitUntil([&] { return window_->isVisible(); }));
  window_->Abandon();
  worker.join();
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(window_->close());  // the program is ending: now it may close
}

}  // namespace
}  // namespace cenlu

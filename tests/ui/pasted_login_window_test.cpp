// The login window that opens the verification page in the default browser and takes the
// login back as pasted cookie text or a cookies.txt: the address handed to the desktop, the
// cookies in the shared store and on the copy job's next request to a marketplace served on
// 127.0.0.1, the workers that waited, and the texts that are refused.

#include "ui/pasted_login_window.h"

#include "copy/fake_marketplace.h"
#include "copy/marketplace.h"
#include "copy/verification_gate.h"
#include "gui_test.h"
#include "net/cookie_jar.h"
#include "platform/config.h"
#include "platform/files.h"
#include "ui/ui_chooser.h"
#include "ui/ui_text.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>
#include <QTest>
#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace cenlu {
namespace {

// Receives what the program asks the desktop to open with the default browser.
class BrowserStandIn : public QObject {
  Q_OBJECT
 public:
  // Addresses in the order they were asked for; a repeated opening adds a second entry.
  std::vector<QUrl> opened;
 public slots:
  // QDesktopServices calls this by its name, given as "open" in SetUp, so it must stay a slot that
  // takes one QUrl.
  void open(const QUrl& url) { opened.push_back(url); }
};

class PastedLoginWindowTest : public test::GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    // The settings that point at the local marketplace come first, before the window is made or a
    // request is sent.
    Config::SetCurrent(Config::FromText(market_.ConfigText()));
    // Only the https scheme is routed to browser_, which is where the tests look for opened pages.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &browser_, "open");
    window_ = std::make_unique<PastedLoginWindow>();
    // Long enough that a verification ends by a paste or by Abandon; the time-out test sets its
    // own short limit.
    window_->setTimeoutMs(30000);
  }
  void TearDown() override {
    // The handler refers to browser_, so it is removed before that member is destroyed.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    window_.reset();
    GuiTest::TearDown();
  }

  QPlainTextEdit* Box() { return test::Child<QPlainTextEdit>(window_.get(), "cookieText"); }
  QString Message() { return test::Child<QLabel>(window_.get(), "loginMessage")->text(); }
  // Pasted the way a person does it: from the clipboard into the box, then 完成验证.
  void Paste(const QString& text) {
    Box()->clear();
    QGuiApplication::clipboard()->setText(text);
    QTest::keyClick(Box(), Qt::Key_V, Qt::ControlModifier);
    QTest::mouseClick(test::Child<QPushButton>(window_.get(), "takeCookies"), Qt::LeftButton);
  }
  // The cookies the copy job's next request to an item page carries, in name order. The login
  // goes over https only: where the test server cannot serve TLS (the Windows build's
  // cpp-httplib) no request is made, and the window's side alone is checked.
  void ExpectNextRequestCarries(const std::string& sent, const char* what = "") {
    if (test::FakeMarketplace::TlsAvailable()) {
      EXPECT_EQ(CookieOfNextRequest(), sent) << what;
    }
  }
  std::string CookieOfNextRequest() {
    const std::size_t before = market_.Seen().size();
    EXPECT_FALSE(FetchMarketText("https://item.taobao.com/item.htm?id=1").empty());
    const auto seen = market_.Seen();
    if (seen.size() <= before) return "(no request)";
    EXPECT_TRUE(seen.back().secure);
    QStringList items = QString::fromStdString(seen.back().cookie).split(QStringLiteral("; "));
    items.sort();
    return items.join(QStringLiteral("; ")).toStdString();
  }
  // The store's cookies, one line each, in order.
  std::string StoredNames() {
    QStringList lines;
    for (const StoredCookie& c : CookieJar::StoredCookies())
      lines << QString::fromStdString(c.domain + " " + c.name + "=" + c.value +
                                      (c.httpOnly ? " httponly" : ""));
    lines.sort();
    return lines.join(QLatin1Char('\n')).toStdString();
  }

  // Each request gets the same non-empty page, since only the cookies that came with it matter.
  test::FakeMarketplace market_{[](const httplib::Request&, httplib::Response& res) {
    res.set_content("<html>item</html>", "text/html");
  }};
  BrowserStandIn browser_;
  std::unique_ptr<PastedLoginWindow> window_;
};

TEST_F(PastedLoginWindowTest, AVerificationOpensThePageAndThePastedLoginReleasesEveryWorker) {
  const std::string page = "https://sec.taobao.com/query.htm?action=QueryAction&smApp=shop";
  VerificationGate gate(*window_);
  std::atomic<int> asked{-1};
  std::atomic<bool> waiterWent{false};
  std::thread asker([&] { asked = gate.Verify(page, gate.Pass()) ? 1 : 0; });
  std::thread waiter;
  struct Release {  // a failed check still ends both workers
    PastedLoginWindow& window;
    std::thread &a, &b;
    ~Release() {
      window.Abandon();
      a.join();
      if (b.joinable()) b.join();
    }
  } release{*window_, asker, waiter};

  ASSERT_TRUE(test::WaitUntil([&] { return window_->isVisible() && !browser_.opened.empty(); }));
  ASSERT_EQ(browser_.opened.size(), 1u);
  EXPECT_EQ(browser_.opened[0], QUrl(QString::fromStdString(page)));
  EXPECT_EQ(test::Child<QLineEdit>(window_.get(), "loginAddress")->text(),
            QString::fromStdString(page));
  EXPECT_EQ(window_->windowTitle(), QStringLiteral("请登录淘宝账号"));
  EXPECT_TRUE(test::Child<QLabel>(window_.get(), "loginState")
                  ->text()
                  .startsWith(QStringLiteral("淘宝要求验证，已在默认浏览器中打开")));
  // A second worker arrives while the question is open.
  waiter = std::thread([&] {
    gate.Pass();
    waiterWent = true;
  });
  // The window cannot be put away while the copy waits for it.
  EXPECT_FALSE(window_->close());

  // Text that holds no login leaves everyone waiting and the text in the box.
  Paste(QStringLiteral("请先登录"));
  EXPECT_EQ(Message(),
            QStringLiteral("亲，第1行不是cookie（名称=值），没有保存。请按上面的步骤重新复制。"));
  EXPECT_EQ(Box()->toPlainText(), QStringLiteral("请先登录"));
  EXPECT_FALSE(test::WaitUntil([&] { return asked != -1 || waiterWent; }, 200));

  // 打开网页 opens the page again.
  QTest::mouseClick(test::Child<QPushButton>(window_.get(), "openLoginPage"), Qt::LeftButton);
  EXPECT_EQ(browser_.opened.size(), 2u);

  Paste(QStringLiteral("Cookie: t=abc; _tb_token_=x1"));
  ASSERT_TRUE(test::WaitUntil([&] { return asked != -1 && waiterWent; }));
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(gate.questions(), 1);
  EXPECT_FALSE(window_->isVisible());
  EXPECT_TRUE(Box()->toPlainText().isEmpty());  // the login stays in the store only
  ExpectNextRequestCarries("_tb_token_=x1; t=abc");
}

TEST_F(PastedLoginWindowTest, PastedHeadersAndDeveloperToolsTablesGoWithTheNextRequest) {
  struct Case {
    const char* what;
    QString text;
    std::string sent;
  } cases[] = {
      {"header value", QStringLiteral("t=abc; cookie2=1f"), "cookie2=1f; t=abc"},
      {"developer tools' table",
       QStringLiteral("Name\tValue\tDomain\tPath\tExpires / Max-Age\tSize\tHttpOnly\tSecure\n"
                      "_m_h5_tk\tabc_1\t.taobao.com\t/\t会话\t12\t\t✓\n"
                      "cookie2\t1f\titem.taobao.com\t/\t2099-01-01T00:00:00.000Z\t9\t✓\t✓\n"
                      "cna\tC\tshop1.taobao.com\t/\t会话\t4\t\t\n"
                      "other\t1\t.example.com\t/\t会话\t6\t\t\n"),
       "_m_h5_tk=abc_1; cookie2=1f"},
  };
  for (const Case& c : cases) {
    CookieJar::ClearStore();
    Paste(c.text);
    EXPECT_TRUE(Box()->toPlainText().isEmpty()) << c.what;
    EXPECT_TRUE(Message().startsWith(QStringLiteral("淘宝的登录已保存"))) << c.what;
    // Each host gets what the browser would send it, nothing of other sites.
    ExpectNextRequestCarries(c.sent, c.what);
    EXPECT_EQ(StoredNames().find("example"), std::string::npos) << c.what;
  }
}

TEST_F(PastedLoginWindowTest, ACookiesFileIsTakenWhenChosenOrDropped) {
  const QString path = Path(QStringLiteral("浏览器导出.txt"));
  // A Netscape file has seven fields separated by tabs. An expiry of 0 marks a session cookie,
  // 4102444800 is the start of 2100, and the #HttpOnly_ prefix marks a cookie, not a remark.
  ASSERT_TRUE(WriteFileBytes(ToBytes(path),
                             "# Netscape HTTP Cookie File\n"
                             ".taobao.com\tTRUE\t/\tFALSE\t0\tt\tfromfile\n"
                             "#HttpOnly_login.taobao.com\tFALSE\t/\tTRUE\t4102444800\tsid\tS1\n"
                             ".example.com\tTRUE\t/\tFALSE\t0\tother\t1\n"));
  ChooserHooks::chooseFile = [&](QWidget*, const QString&) { return path; };
  // Plays a drag by hand: the enter event must be accepted before the drop is sent, as in a real
  // drag. sendEvent returns after delivery, so the local data outlives both events.
  auto drop = [&](QWidget* target) {
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent dropped(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &dropped);
    EXPECT_TRUE(dropped.isAccepted());
  };
  // The same file is given in three ways and must lead to the same store. The drop on the box is
  // sent to its viewport, the widget that receives mouse and drag events in a scroll area.
  struct Way {
    const char* what;
    std::function<void()> give;
  } ways[] = {
      {"chosen",
       [&] {
         QTest::mouseClick(test::Child<QPushButton>(window_.get(), "chooseCookieFile"),
                           Qt::LeftButton);
       }},
      {"dropped on the window", [&] { drop(window_.get()); }},
      {"dropped on the text box", [&] { drop(Box()->viewport()); }},
  };
  window_->show();
  for (const Way& way : ways) {
    CookieJar::ClearStore();
    // Text already in the box must not be joined to the file's cookies; it is no cookie itself and
    // would spoil them.
    Box()->setPlainText(QStringLiteral("half typed"));
    way.give();
    // The file's three cookies split into two for taobao.com, which are stored, and one for
    // example.com, which is only counted in the message.
    EXPECT_EQ(StoredNames(), ".taobao.com t=fromfile\nlogin.taobao.com sid=S1 httponly")
        << way.what;
    EXPECT_EQ(Message(), QStringLiteral("淘宝的登录已保存（2个cookie），复制宝贝时会用上。"
                                        "其他网站的1个cookie没有保存。"))
        << way.what;
  }
}

TEST_F(PastedLoginWindowTest, TextWithoutAUsableLoginIsRefusedWithItsReason) {
  QString enormous;
  while (enormous.size() <= 1024 * 1024)
    enormous += QStringLiteral("a%1=%2\n").arg(enormous.size()).arg(QString(1000, 'x'));
  struct Case {
    const char* what;
    QString text;
    QString message;
  } cases[] = {
      {"empty", QString(),
       QStringLiteral("亲，还没有粘贴淘宝的cookie哦，请按上面的步骤复制后粘贴到这里。")},
      {"blanks", QStringLiteral("  \n\t \n"),
       QStringLiteral("亲，还没有粘贴淘宝的cookie哦，请按上面的步骤复制后粘贴到这里。")},
      {"malformed line", QStringLiteral("t=abc\n这一行不是cookie"),
       QStringLiteral("亲，第2行不是cookie（名称=值），没有保存。请按上面的步骤重新复制。")},
      {"malformed item", QStringLiteral("Cookie: t=abc; 坏的"),
       QStringLiteral("亲，第1行不是cookie（名称=值），没有保存。请按上面的步骤重新复制。")},
      {"another site only", QStringLiteral("t\tabc\t.evil-taobao.com\t/\nx\t1\t.example.com\t/"),
       QStringLiteral(
           "亲，这些cookie都不是淘宝（taobao.com）的，没有保存。请在淘宝的网页上复制cookie。")},
      {"expired", QStringLiteral(".taobao.com\tTRUE\t/\tFALSE\t1000\tt\tabc\n"),
       QStringLiteral(
           "亲，这些淘宝的cookie都已经过期了，没有保存。请在浏览器里重新登录淘宝后再复制。")},
      {"enormous", enormous,
       QStringLiteral("亲，内容太大了（超过1MB或3000个cookie），这不是淘宝的登录，没有保存。"
                      "请按上面的步骤重新复制。")},
  };
  window_->show();
  for (const Case& c : cases) {
    Box()->setPlainText(c.text);
    QTest::mouseClick(test::Child<QPushButton>(window_.get(), "takeCookies"), Qt::LeftButton);
    EXPECT_EQ(Message(), c.message) << c.what;
    EXPECT_EQ(Box()->toPlainText(), c.text) << c.what;  // nothing the person typed is lost
    EXPECT_TRUE(CookieJar::StoredCookies().empty()) << c.what;
  }
  // Files: one that cannot be read, one too large to be a login.
  const QString large = Path(QStringLiteral("large.txt"));
  ASSERT_TRUE(WriteFileBytes(ToBytes(large), enormous.toStdString()));
  struct FileCase {
    QString path;
    QString message;
  } files[] = {
      // The path as the system writes it.
      {Path(QStringLiteral("没有这个文件.txt")),
       QStringLiteral("亲，cookies文件读不出来哦：") +
           QDir::toNativeSeparators(Path(QStringLiteral("没有这个文件.txt")))},
      {QString::fromStdString(dir()),
       QStringLiteral("亲，cookies文件读不出来哦：") +
           QDir::toNativeSeparators(QString::fromStdString(dir()))},
      {large, QStringLiteral("亲，内容太大了（超过1MB或3000个cookie），这不是淘宝的登录，没有保存。"
                             "请按上面的步骤重新复制。")},
  };
  for (const FileCase& f : files) {
    EXPECT_FALSE(window_->TakeFile(f.path)) << f.path.toStdString();
    EXPECT_EQ(Message(), f.message);
    EXPECT_TRUE(CookieJar::StoredCookies().empty());
  }
  // The store file holds no trace of the refused texts.
  std::string stored;
  ASSERT_TRUE(ReadFileBytes(CookieJar::StoreFile(), stored));
  EXPECT_EQ(stored.find("abc"), std::string::npos);
}

TEST_F(PastedLoginWindowTest, AnAddressOffTheMarketplaceIsNeverOpened) {
  // In the second address the marketplace's name is only the front of a longer host; in the third
  // it is a user name before the @, and the host is evil.cn.
  const std::string addresses[] = {
      "http://login.taobao.com/member/login.jhtml",  // not https
      "https://login.taobao.com.evil.cn/",
      "https://taobao.com@evil.cn/",
  };
  for (const std::string& address : addresses) {
    // get() blocks this thread, which runs the window, so Verify has to refuse such an address
    // without waiting for that thread. The message box can be looked for only afterwards.
    EXPECT_FALSE(std::async(std::launch::async, [&] { return window_->Verify(address); }).get())
        << address;
    QMessageBox* box = test::WaitForBox();
    ASSERT_NE(box, nullptr) << address;
    EXPECT_TRUE(box->text().endsWith(QString::fromStdString(address))) << address;
    test::CloseAllBoxes();
  }
  EXPECT_TRUE(browser_.opened.empty());
  EXPECT_FALSE(window_->isVisible());
}

TEST_F(PastedLoginWindowTest, AVerificationNotPassedInTimeEndsWithAMessage) {
  window_->setTimeoutMs(300);
  std::atomic<int> result{-1};
  std::thread worker(
      [&] { result = window_->Verify("https://login.taobao.com/member/login.jhtml") ? 1 : 0; });
  const bool ended = test::WaitUntil([&] { return result != -1; });
  // Used only if the limit did not end the wait by itself; otherwise join would block. The
  // assertion on ended comes after the join, because returning with a running thread would end the
  // program.
  if (!ended) window_->Abandon();
  worker.join();
  ASSERT_TRUE(ended);
  EXPECT_EQ(result, 0);
  EXPECT_FALSE(window_->isVisible());
  QMessageBox* box = test::WaitForBox();
  ASSERT_NE(box, nullptr);
  // The limit of 300 ms is told as 1 minute, not as 0.
  EXPECT_TRUE(box->text().startsWith(QStringLiteral("亲，淘宝的验证1分钟内没有完成")))
      << box->text().toStdString();
  EXPECT_TRUE(window_->close());  // no copy waits now: the person may put it away
}

TEST_F(PastedLoginWindowTest, TheProgramUsesThisWindowWhenAskedOrWithoutAnEmbeddedBrowser) {
  // LoginWindow::Create makes one window per program run. If it already exists, the setting below
  // can no longer influence its kind.
  if (LoginWindow::Instance()) GTEST_SKIP() << "an earlier test made this program run's window";
  Config::SetCurrent(Config::FromText(market_.ConfigText({}, "login_window=paste\n")));
  LoginWindow* made = LoginWindow::Create();
  // qobject_cast gives null for another kind of window; this fatal check is what allows the
  // static_cast at the end.
  ASSERT_NE(qobject_cast<PastedLoginWindow*>(made), nullptr);
  EXPECT_EQ(LoginWindow::Instance(), made);
  EXPECT_EQ(LoginWindow::Create(), made);  // once per program run
  EXPECT_EQ(made->windowTitle(), QStringLiteral("请登录淘宝账号"));
  // Before any verification it offers the login page for a login ahead of the copy.
  EXPECT_EQ(test::Child<QLineEdit>(made, "loginAddress")->text(),
            QStringLiteral("https://login.taobao.com/"));
  // The fixture's 30 seconds apply to its own window_ only; this one keeps the default of 600000
  // ms, ten minutes.
  EXPECT_EQ(static_cast<PastedLoginWindow*>(made)->timeoutMs(), 600000);
}

}  // namespace
}  // namespace cenlu

#include "pasted_login_window_test.moc"

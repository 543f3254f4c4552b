#include "ui/taobao_login_window.h"

#include "copy/marketplace.h"
#include "net/cookie_jar.h"
#include "platform/config.h"
#include "text/text_patterns.h"
#include "ui/qt_job_reporter.h"
#include "ui/ui_text.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QNetworkCookie>
#include <QThread>
#include <QUrl>
#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <algorithm>
#include <chrono>

namespace cenlu {

namespace {

QPointer<TaobaoLoginWindow> theWindow;

const QString& LoginTitle() {
  static const QString title = QStringLiteral("请登录淘宝账号");
  return title;
}

std::string RawBytes(const QByteArray& bytes) {
  return std::string(bytes.constData(), bytes.size());
}

}  // namespace

TaobaoLoginWindow* TaobaoLoginWindow::Instance() { return theWindow.data(); }

TaobaoLoginWindow* TaobaoLoginWindow::Create() {
  if (!theWindow) {
    theWindow = new TaobaoLoginWindow;
    Timing timing;
    timing.timeoutMs = Config::Current().WholeNumber(kVerifyTimeoutSetting) * 1000;
    theWindow->setTiming(timing);
  }
  return theWindow.data();
}

TaobaoLoginWindow::TaobaoLoginWindow() : QWidget(nullptr, Qt::Window) {
  setObjectName(QStringLiteral("TaobaoLoginWindow"));
  setWindowTitle(LoginTitle());
  resize(350, 328);
  move(50, 50);

  // An in-memory profile: the shared cookie store is the one place cookies are kept.
  profile_ = new QWebEngineProfile(this);
  browser_ = new QWebEngineView(this);
  browser_->setObjectName(QStringLiteral("超文本浏览框1"));
  browser_->setPage(new QWebEnginePage(profile_, browser_));
  browser_->setGeometry(0, 0, 350, 300);
  connect(profile_->cookieStore(), &QWebEngineCookieStore::cookieAdded, this,
          &TaobaoLoginWindow::TakeCookie);
  profile_->cookieStore()->loadAllCookies();

  pollTimer_.setSingleShot(true);
  codeTimer_.setSingleShot(true);
  timeoutTimer_.setSingleShot(true);
  connect(&pollTimer_, &QTimer::timeout, this, &TaobaoLoginWindow::Poll);
  connect(&timeoutTimer_, &QTimer::timeout, this, [this] { Finish(false, true); });
  connect(&codeTimer_, &QTimer::timeout, this, [this] { CheckCode(codeAddress_); });
}

TaobaoLoginWindow::~TaobaoLoginWindow() {
  Abandon();
  // The page must go before the profile it was made with.
  delete browser_;
}

void TaobaoLoginWindow::Abandon() {
  {
    std::lock_guard lock(mutex_);
    abandoned_ = true;
  }
  ended_.notify_all();
}

void TaobaoLoginWindow::closeEvent(QCloseEvent* event) {
  // Only the verification flow shows and hides this window; it ends with the program.
  std::lock_guard lock(mutex_);
  if (abandoned_)
    event->accept();
  else
    event->ignore();
}

bool TaobaoLoginWindow::Verify(const std::string& url) {
  // Waiting here on the interface thread would stop the very flow it waits for.
  if (QThread::currentThread() == thread()) return false;
  // The browser holds the person's login: it opens the marketplace's own secure pages only.
  if (!IsVerificationAddress(url)) {
    const QString text = FromBytes(RefusedVerificationMessage(url));
    QMetaObject::invokeMethod(
        this, [text] { ShowNotice(nullptr, QStringLiteral("提示"), text); }, Qt::QueuedConnection);
    return false;
  }
  {
    std::lock_guard lock(mutex_);
    if (abandoned_) return false;
    done_ = false;
    passed_ = false;
  }
  const QString address = FromBytes(url);
  QMetaObject::invokeMethod(
      this, [this, address] { Begin(address); }, Qt::QueuedConnection);
  std::unique_lock lock(mutex_);
  ended_.wait(lock, [this] { return done_ || abandoned_; });
  return done_ && passed_;
}

void TaobaoLoginWindow::Begin(const QString& url) {
  active_ = true;
  GiveStoredCookies();
  setWindowTitle(LoginTitle());
  browser_->setUrl(QUrl(url));
  show();
  raise();
  timeoutTimer_.start(timing_.timeoutMs);
  pollTimer_.start(timing_.pollMs);
}

void TaobaoLoginWindow::Poll() {
  if (!active_) return;
  const QString address = browser_->url().toString();
  if (address.contains(QStringLiteral("checkcode"))) {
    setWindowTitle(QStringLiteral("请输入验证码，点击提交"));
    codeAddress_ = address;
    codeTimer_.start(timing_.codeCheckMs);
    return;
  }
  ContinueAfter(address);
}

void TaobaoLoginWindow::CheckCode(const QString& address) {
  if (!active_) return;
  browser_->page()->toHtml([this, address](const QString& html) {
    if (!active_) return;
    // The marker is written the way the page source has it; a browser that serialises its
    // document quotes every attribute, so the quoted form counts as well.
    const std::string page = ToBytes(html);
    long next = -1;
    std::string state = TextBetween(page, "id=checkcode-state", ">", 1, &next);
    if (next < 0) state = TextBetween(page, "id=\"checkcode-state\"", ">");
    if (FindText(state, "right") < 0) {
      codeTimer_.start(timing_.codeCheckMs);
      return;
    }
    setWindowTitle(LoginTitle());
    ContinueAfter(address);
  });
}

void TaobaoLoginWindow::ContinueAfter(const QString& address) {
  const QString loginHost = FromBytes(CurrentMarketplace().loginHost);
  const bool stillVerifying =
      address.contains(QStringLiteral("event_submit_do_css=ok")) ||
      (!loginHost.isEmpty() && address.contains(loginHost, Qt::CaseInsensitive));
  if (stillVerifying)
    pollTimer_.start(timing_.pollMs);
  else
    Finish(true, false);
}

void TaobaoLoginWindow::Finish(bool passed, bool timedOut) {
  if (!active_) return;
  active_ = false;
  pollTimer_.stop();
  codeTimer_.stop();
  timeoutTimer_.stop();
  setWindowTitle(LoginTitle());
  hide();
  if (timedOut) {
    const int minutes = std::max(1, timing_.timeoutMs / 60000);
    ShowNotice(nullptr, QStringLiteral("提示"),
               QStringLiteral("亲，淘宝的验证%1分钟内没有完成，已停止等待，没有读完的店铺链接会跳过"
                              "哦！请稍后再复制一次。(么么哒~~~)")
                   .arg(minutes));
  }
  // The copy job's next requests must see what the browser received.
  CookieJar::FlushStore();
  {
    std::lock_guard lock(mutex_);
    done_ = true;
    passed_ = passed;
  }
  ended_.notify_all();
  emit verificationEnded(passed);
}

void TaobaoLoginWindow::TakeCookie(const QNetworkCookie& cookie) {
  std::int64_t expiry = cookie.isSessionCookie() ? 0 : cookie.expirationDate().toSecsSinceEpoch();
  // A cookie the store cannot hold (a tab, line break or ";" in a field) is left out: it could
  // not be sent in a Cookie header either.
  (void)CookieJar::AddCookie(RawBytes(cookie.domain().toUtf8()), RawBytes(cookie.name()),
                             RawBytes(cookie.value()), RawBytes(cookie.path().toUtf8()),
                             cookie.isHttpOnly(), expiry, cookie.isSecure());
}

void TaobaoLoginWindow::GiveStoredCookies() {
  // The browser starts from what the copy job's requests have collected, so both sides
  // present the same session.
  for (const StoredCookie& stored : CookieJar::StoredCookies()) {
    QNetworkCookie cookie(QByteArray::fromStdString(stored.name),
                          QByteArray::fromStdString(stored.value));
    cookie.setDomain(QString::fromStdString(stored.domain));
    cookie.setPath(QString::fromStdString(stored.path));
    cookie.setHttpOnly(stored.httpOnly);
    cookie.setSecure(stored.secure);
    if (stored.expiry > 0) cookie.setExpirationDate(QDateTime::fromSecsSinceEpoch(stored.expiry));
    std::string host = stored.domain;
    if (!host.empty() && host.front() == '.') host.erase(0, 1);
    QUrl origin(QStringLiteral("%1://%2/")
                    .arg(stored.secure ? "https" : "http", QString::fromStdString(host)));
    profile_->cookieStore()->setCookie(cookie, origin);
  }
}

}  // namespace cenlu

#include "ui/taobao_login_window.h"

#include "copy/marketplace.h"
#include "net/cookie_jar.h"
#include "text/text_patterns.h"
#include "ui/qt_job_reporter.h"
#include "ui/ui_text.h"

#include <QDateTime>
#include <QNetworkCookie>
#include <QUrl>
#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

namespace cenlu {

namespace {

std::string RawBytes(const QByteArray& bytes) {
  return std::string(bytes.constData(), bytes.size());
}

}  // namespace

TaobaoLoginWindow* TaobaoLoginWindow::Instance() {
  return qobject_cast<TaobaoLoginWindow*>(LoginWindow::Instance());
}

TaobaoLoginWindow* TaobaoLoginWindow::Create() {
  if (!LoginWindow::Instance()) {
    auto* window = new TaobaoLoginWindow;
    Timing timing;
    timing.timeoutMs = ConfiguredVerifyTimeoutMs();
    window->setTiming(timing);
    Adopt(window);
  }
  return Instance();
}

TaobaoLoginWindow::TaobaoLoginWindow() {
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

bool TaobaoLoginWindow::Verify(const std::string& url) {
  return AskAndWait(url, [this](const QString& address) { Begin(address); });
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
  if (timedOut)
    ShowNotice(nullptr, QStringLiteral("提示"), VerificationTimedOutText(timing_.timeoutMs));
  // The copy job's next requests must see what the browser received.
  CookieJar::FlushStore();
  Answer(passed);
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

#include "ui/login_window.h"

#include "copy/marketplace.h"
#include "platform/config.h"
#include "text/text_patterns.h"
#include "ui/pasted_login_window.h"
#include "ui/qt_job_reporter.h"
#include "ui/ui_text.h"

#include <QCloseEvent>
#include <QPointer>
#include <QThread>
#include <algorithm>

#ifdef CENLU_WEBENGINE
#include "ui/taobao_login_window.h"
#endif

namespace cenlu {

namespace {

QPointer<LoginWindow> theWindow;

}  // namespace

const QString& LoginTitle() {
  static const QString title = QStringLiteral("请登录淘宝账号");
  return title;
}

int ConfiguredVerifyTimeoutMs() {
  return Config::Current().WholeNumber(kVerifyTimeoutSetting) * 1000;
}

QString VerificationTimedOutText(int timeoutMs) {
  const int minutes = std::max(1, timeoutMs / 60000);
  return QStringLiteral(
             "亲，淘宝的验证%1分钟内没有完成，已停止等待，没有读完的店铺链接会跳过"
             "哦！请稍后再复制一次。(么么哒~~~)")
      .arg(minutes);
}

LoginWindow* LoginWindow::Instance() { return theWindow.data(); }

LoginWindow* LoginWindow::Create() {
  if (theWindow) return theWindow.data();
#ifdef CENLU_WEBENGINE
  if (!EqualsNoCase(Config::Current().Get("marketplace", "login_window"), "paste"))
    return TaobaoLoginWindow::Create();
#endif
  auto* window = new PastedLoginWindow;
  window->setTimeoutMs(ConfiguredVerifyTimeoutMs());
  Adopt(window);
  return window;
}

void LoginWindow::Adopt(LoginWindow* window) { theWindow = window; }

LoginWindow::LoginWindow() : QWidget(nullptr, Qt::Window) {}

void LoginWindow::Abandon() {
  {
    std::lock_guard lock(mutex_);
    abandoned_ = true;
  }
  ended_.notify_all();
}

bool LoginWindow::abandoned() {
  std::lock_guard lock(mutex_);
  return abandoned_;
}

void LoginWindow::closeEvent(QCloseEvent* event) {
  if (abandoned())
    event->accept();
  else
    event->ignore();
}

bool LoginWindow::AskAndWait(const std::string& url, std::function<void(const QString&)> begin) {
  // Waiting here on the interface thread would stop the very flow it waits for.
  if (QThread::currentThread() == thread()) return false;
  // The login goes to the marketplace's own secure pages only.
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
      this, [begin = std::move(begin), address] { begin(address); }, Qt::QueuedConnection);
  std::unique_lock lock(mutex_);
  ended_.wait(lock, [this] { return done_ || abandoned_; });
  return done_ && passed_;
}

void LoginWindow::Answer(bool passed) {
  {
    std::lock_guard lock(mutex_);
    done_ = true;
    passed_ = passed;
  }
  ended_.notify_all();
  emit verificationEnded(passed);
}

}  // namespace cenlu

/*
 * Carries one login request from a waiting worker to its answer. Verify passes the address to
 * AskAndWait with Begin as the step that shows the window, opens the page and starts the clock;
 * Finish puts the window away and calls Answer. Pasted text, a chosen file and a dropped file all
 * meet in TakeBytes, which parses the cookies, stores them and then either finishes the request or
 * reports what was saved. active_, set in Begin and cleared in Finish, tells the two cases apart,
 * so a login can also be handed in while nothing is waiting.
 */
#include "ui/pasted_login_window.h"

#include "copy/login_cookies.h"
#include "copy/marketplace.h"
#include "net/cookie_jar.h"
#include "ui/qt_job_reporter.h"
#include "ui/ui_chooser.h"
#include "ui/ui_text.h"
#include "ui/widget_factory.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringDecoder>
#include <QUrl>
#include <QVBoxLayout>

namespace cenlu {

namespace {

const QString& IdleText() {
  static const QString text = QStringLiteral(
      "复制宝贝时如果淘宝要求验证，这里会在默认浏览器中打开淘宝的网页。"
      "也可以现在就点“打开网页”，先登录淘宝：");
  return text;
}

const QString& AskingText() {
  static const QString text = QStringLiteral(
      "淘宝要求验证，已在默认浏览器中打开下面的网页，请在那里登录淘宝或输入验证码：");
  return text;
}

const QString& StepsText() {
  static const QString text = QStringLiteral(
      "完成后把登录拿回来：在浏览器里按F12打开开发者工具，在“网络”(Network)中点开一个淘宝网页的"
      "请求，复制请求头里“Cookie:”后面的内容（或“应用”(Application)→Cookie里的列表），"
      "粘贴到下面，再点“完成验证”。\n"
      "也可以把浏览器导出的cookies.txt文件拖到这个窗口里，或点“选择cookies.txt文件”。");
  return text;
}

// The local file of a drag, if it brings one.
QString DraggedFile(const QMimeData* data) {
  // An empty result means the drag is not ours, and the callers then leave it alone. Web links are
  // skipped: a drag holding an https link and then two local files yields the first of those
  // files, and the second is ignored.
  if (!data || !data->hasUrls()) return QString();
  for (const QUrl& url : data->urls())
    if (url.isLocalFile()) return url.toLocalFile();
  return QString();
}

// A cookies.txt is UTF-8 (or ASCII); one saved by Notepad as "Unicode" is UTF-16.
std::string AsUtf8(const QByteArray& bytes) {
  // The two-byte mark at the start decides the byte order, and mid(2) cuts it off so that it does
  // not become part of the first cookie line. For example FF FE 61 00 is little-endian and gives
  // "a". Bytes with neither mark are returned unchanged.
  const bool little = bytes.startsWith("\xFF\xFE");
  if (little || bytes.startsWith("\xFE\xFF")) {
    QStringDecoder decode(little ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
    const QString text = decode(bytes.mid(2));
    const QByteArray utf8 = text.toUtf8();
    return std::string(utf8.constData(), utf8.size());
  }
  return std::string(bytes.constData(), bytes.size());
}

// There is no default label, so an enumerator added without a case here would give an empty
// message, the same as kNone.
QString ProblemText(const LoginCookies& read) {
  switch (read.problem) {
    case LoginTextProblem::kNone:
      break;
    case LoginTextProblem::kEmpty:
      return QStringLiteral("亲，还没有粘贴淘宝的cookie哦，请按上面的步骤复制后粘贴到这里。");
    case LoginTextProblem::kTooLarge:
      return QStringLiteral(
          "亲，内容太大了（超过1MB或3000个cookie），这不是淘宝的登录，没有保存。"
          "请按上面的步骤重新复制。");
    case LoginTextProblem::kMalformed:
      // A line of 0 means there is no particular line to name; a line of 3 puts 第3行 into the
      // message.
      if (read.line > 0)
        return QStringLiteral("亲，第%1行不是cookie（名称=值），没有保存。请按上面的步骤重新复制。")
            .arg(read.line);
      return QStringLiteral("亲，里面没有找到cookie，没有保存。请按上面的步骤重新复制。");
    case LoginTextProblem::kOtherDomainsOnly:
      return QStringLiteral(
                 "亲，这些cookie都不是淘宝（%1）的，没有保存。请在淘宝的网页上复制cookie。")
          .arg(FromBytes(CurrentMarketplace().mainDomain));
    case LoginTextProblem::kExpiredOnly:
      return QStringLiteral(
          "亲，这些淘宝的cookie都已经过期了，没有保存。请在浏览器里重新登录淘宝后再复制。");
  }
  return QString();
}

}  // namespace

PastedLoginWindow::PastedLoginWindow() {
  setObjectName(QStringLiteral("TaobaoLoginWindow"));
  setWindowTitle(LoginTitle());
  resize(480, 420);
  move(50, 50);
  setAcceptDrops(true);

  auto* layout = new QVBoxLayout(this);
  state_ = Named(new QLabel(IdleText(), this), "loginState");
  state_->setWordWrap(true);
  state_->setTextFormat(Qt::PlainText);
  layout->addWidget(state_);

  auto* addressRow = new QHBoxLayout;
  address_ = Named(new QLineEdit(this), "loginAddress");
  address_->setReadOnly(true);  // selectable, for a browser the program cannot open
  openPage_ = Named(new QPushButton(QStringLiteral("打开网页"), this), "openLoginPage");
  addressRow->addWidget(address_, 1);
  addressRow->addWidget(openPage_);
  layout->addLayout(addressRow);

  auto* steps = Named(new QLabel(StepsText(), this), "loginSteps");
  steps->setWordWrap(true);
  steps->setTextFormat(Qt::PlainText);
  layout->addWidget(steps);

  cookieText_ = Named(new QPlainTextEdit(this), "cookieText");
  cookieText_->setPlaceholderText(QStringLiteral("在这里粘贴淘宝的cookie"));
  // A file dropped on the box is read as a file, not pasted as its name.
  cookieText_->installEventFilter(this);
  // Drag events over a scroll area go to its viewport, so a filter on the box alone would miss
  // them.
  cookieText_->viewport()->installEventFilter(this);
  layout->addWidget(cookieText_, 1);

  auto* buttons = new QHBoxLayout;
  chooseFile_ =
      Named(new QPushButton(QStringLiteral("选择cookies.txt文件"), this), "chooseCookieFile");
  take_ = Named(new QPushButton(QStringLiteral("完成验证"), this), "takeCookies");
  buttons->addWidget(chooseFile_);
  buttons->addStretch(1);
  buttons->addWidget(take_);
  layout->addLayout(buttons);

  message_ = Named(new QLabel(this), "loginMessage");
  message_->setWordWrap(true);
  // The message can contain a file path; as plain text, a name that looks like markup is shown
  // literally.
  message_->setTextFormat(Qt::PlainText);
  layout->addWidget(message_);

  // Before any verification the login page is offered for a login ahead of the copy.
  const std::string loginPage = "https://" + CurrentMarketplace().loginHost + "/";
  if (IsVerificationAddress(loginPage)) address_->setText(FromBytes(loginPage));
  // If the login address fails the check the box stays empty, and the button stays off until Begin
  // supplies an address.
  openPage_->setEnabled(!address_->text().isEmpty());

  connect(openPage_, &QPushButton::clicked, this, &PastedLoginWindow::OpenPage);
  connect(chooseFile_, &QPushButton::clicked, this, &PastedLoginWindow::ChooseFile);
  connect(take_, &QPushButton::clicked, this, [this] { TakeText(cookieText_->toPlainText()); });
  timeoutTimer_.setSingleShot(true);
  connect(&timeoutTimer_, &QTimer::timeout, this, [this] { Finish(false, true); });
}

PastedLoginWindow::~PastedLoginWindow() { Abandon(); }

bool PastedLoginWindow::Verify(const std::string& url) {
  return AskAndWait(url, [this](const QString& address) { Begin(address); });
}

// The old message is cleared before OpenPage, because OpenPage may put its own failure message
// there. The clock starts last and covers the whole request; the default of 600000 ms is ten
// minutes.
void PastedLoginWindow::Begin(const QString& url) {
  active_ = true;
  state_->setText(AskingText());
  address_->setText(url);
  openPage_->setEnabled(true);
  message_->clear();
  show();
  raise();
  activateWindow();
  OpenPage();
  timeoutTimer_.start(timeoutMs_);
}

void PastedLoginWindow::OpenPage() {
  // The address was checked when it came in (an https page of the marketplace).
  const QUrl page(address_->text());
  // A browser that does not open does not end the request: the clock keeps running and the person
  // can still open the address by hand.
  if (address_->text().isEmpty() || !QDesktopServices::openUrl(page))
    Say(QStringLiteral("亲，没能打开默认浏览器，请复制上面的网址，粘贴到浏览器里打开。"), true);
}

void PastedLoginWindow::ChooseFile() {
  const QString path =
      ChooserHooks::chooseFile(this, QStringLiteral("cookies.txt文件|*.txt|所有文件|*"));
  if (!path.isEmpty()) TakeFile(path);
}

// The box is emptied only on success, so text that was refused stays there to be corrected.
bool PastedLoginWindow::TakeText(const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  if (!TakeBytes(std::string(utf8.constData(), utf8.size()))) return false;
  cookieText_->clear();  // the login stays in the store only
  return true;
}

bool PastedLoginWindow::TakeFile(const QString& path) {
  QFile file(path);
  if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
    Say(QStringLiteral("亲，cookies文件读不出来哦：%1").arg(QDir::toNativeSeparators(path)), true);
    return false;
  }
  // One byte more than a login may have tells a file that is too large without reading it.
  const QByteArray bytes = file.read(static_cast<qint64>(kMaxLoginTextBytes) + 1);
  // A failed read can return only part of the file, which must not be taken for a whole login.
  if (file.error() != QFileDevice::NoError) {
    Say(QStringLiteral("亲，cookies文件读不出来哦：%1").arg(QDir::toNativeSeparators(path)), true);
    return false;
  }
  // The limit applies to the raw bytes, before conversion, so a UTF-16 file counts two bytes for
  // each ASCII character.
  if (static_cast<std::size_t>(bytes.size()) > kMaxLoginTextBytes) {
    LoginCookies tooLarge;
    tooLarge.problem = LoginTextProblem::kTooLarge;
    Say(ProblemText(tooLarge), true);
    return false;
  }
  return TakeBytes(AsUtf8(bytes));
}

// The cookies are stored before Finish answers the request, so the copy that was waiting finds
// them when it goes on. A failure at either step leaves active_ set and the clock running, and the
// person can try again.
bool PastedLoginWindow::TakeBytes(const std::string& bytes) {
  const LoginCookies read = ReadLoginCookies(bytes, CurrentMarketplace());
  if (read.problem != LoginTextProblem::kNone) {
    Say(ProblemText(read), true);
    return false;
  }
  if (!CookieJar::AddCookies(read.cookies)) {
    Say(QStringLiteral("亲，淘宝的登录没能保存，请再试一次。"), true);
    return false;
  }
  if (active_) {
    Finish(true, false);
    return true;
  }
  // Reached only when no request is waiting; otherwise Finish has hidden the window and cleared
  // the message. With 12 cookies kept and 3 from other sites, both sentences appear.
  QString saved =
      QStringLiteral("淘宝的登录已保存（%1个cookie），复制宝贝时会用上。").arg(read.cookies.size());
  if (read.otherDomains > 0)
    saved += QStringLiteral("其他网站的%1个cookie没有保存。").arg(read.otherDomains);
  Say(saved, false);
  return true;
}

// The guard lets a request be answered once: a time-out arriving after the login was taken does
// nothing. Answer comes last, when the window is already back in its idle state. The time-out
// notice has no parent because this window has just been hidden.
void PastedLoginWindow::Finish(bool passed, bool timedOut) {
  if (!active_) return;
  active_ = false;
  timeoutTimer_.stop();
  state_->setText(IdleText());
  message_->clear();
  hide();
  if (timedOut) ShowNotice(nullptr, QStringLiteral("提示"), VerificationTimedOutText(timeoutMs_));
  Answer(passed);
}

// The empty style sheet removes the red left by an earlier problem.
void PastedLoginWindow::Say(const QString& text, bool problem) {
  message_->setStyleSheet(problem ? QStringLiteral("color: #c00000;") : QString());
  message_->setText(text);
}

void PastedLoginWindow::closeEvent(QCloseEvent* event) {
  // A waiting copy needs the window; otherwise the person may put it away.
  if (active_ && !abandoned()) {
    event->ignore();
    return;
  }
  event->accept();
}

void PastedLoginWindow::dragEnterEvent(QDragEnterEvent* event) {
  // A drag that is not accepted on entry is refused, and its drop never arrives.
  if (!DraggedFile(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void PastedLoginWindow::dropEvent(QDropEvent* event) {
  const QString path = DraggedFile(event->mimeData());
  if (path.isEmpty()) return;
  event->acceptProposedAction();
  TakeFile(path);
}

// Returning true keeps the event from the text box. Drags without a local file, such as selected
// text, break out of the switch and get the box's normal handling.
bool PastedLoginWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == cookieText_ || watched == cookieText_->viewport()) {
    switch (event->type()) {
      case QEvent::DragEnter:
      case QEvent::DragMove: {
        // QDragEnterEvent derives from QDragMoveEvent, so this cast holds for both cases.
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (DraggedFile(drag->mimeData()).isEmpty()) break;
        drag->acceptProposedAction();
        return true;
      }
      case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        if (DraggedFile(drop->mimeData()).isEmpty()) break;
        dropEvent(drop);
        return true;
      }
      default:
        break;
    }
  }
  return LoginWindow::eventFilter(watched, event);
}

}  // namespace cenlu

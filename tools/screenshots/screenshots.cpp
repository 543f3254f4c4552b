// cenlu-screenshots: the pictures of the user guide, taken from the program's real windows.
//
//   cenlu-screenshots IMAGES_DIR STEP1_CSV STEP3_CSV
//
// It opens the main window, the settings window, a message box and the paste-login window,
// processes the two sample packages as a seller does (step 1, then an export after the
// upload as step 3) and saves each window as a PNG in IMAGES_DIR. The working folder, the
// settings file and cenlu.ini come from the environment (scripts/screenshots.sh sets them);
// nothing is opened in a browser and no marketplace is contacted: the login window is shown
// for an address that is never opened, and the sample's web pictures come from the local
// server the script starts.

#include "copy/marketplace.h"
#include "core/job_frame.h"
#include "net/cookie_jar.h"
#include "ui/gui_startup.h"
#include "ui/job_runner.h"
#include "ui/main_window.h"
#include "ui/pasted_login_window.h"
#include "ui/qt_job_reporter.h"
#include "ui/settings_window.h"
#include "ui/ui_chooser.h"

#include <QtCore/qtestsupport_core.h>
#include <QtWidgets/qtestsupport_widgets.h>

#include <QApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace cenlu {
namespace {

// Long enough for a slow machine; a window or a run that takes longer is a failure.
constexpr int kWindowWaitMs = 10000;
constexpr int kRunWaitMs = 120000;
// Qt's lowest PNG "quality" is its strongest (still lossless) compression: the pictures are
// committed, so smaller is better.
constexpr int kPngQuality = 0;

[[noreturn]] void Fail(const QString& what) {
  std::fprintf(stderr, "cenlu-screenshots: %s\n", qPrintable(what));
  std::fflush(nullptr);
  std::_Exit(1);
}

// Every address the program asks the desktop to open lands here instead of in a browser.
class DesktopStandIn : public QObject {
  Q_OBJECT
 public slots:
  void open(const QUrl& url) {
    std::fprintf(stderr, "not opened: %s\n", qPrintable(url.toString()));
  }
};

template <typename T>
T* Child(QObject* root, const char* name) {
  T* found = root->findChild<T*>(QString::fromUtf8(name));
  if (!found) Fail(QStringLiteral("no control named ") + QString::fromUtf8(name));
  return found;
}

QMessageBox* VisibleBox() {
  for (QWidget* top : QApplication::topLevelWidgets())
    if (auto* box = qobject_cast<QMessageBox*>(top); box && box->isVisible()) return box;
  return nullptr;
}

QMessageBox* WaitForBox(const QString& what) {
  if (!QTest::qWaitFor([] { return VisibleBox() != nullptr; }, kWindowWaitMs))
    Fail(QStringLiteral("no message box: ") + what);
  return VisibleBox();
}

void CloseBox(QMessageBox* box) {
  box->accept();
  if (!QTest::qWaitFor([] { return VisibleBox() == nullptr; }, kWindowWaitMs))
    Fail(QStringLiteral("a message box did not close"));
}

class Camera {
 public:
  explicit Camera(QString folder) : folder_(std::move(folder)) {}

  // Saves the window as it is drawn now, once it is on the screen and laid out.
  void Shoot(QWidget* window, const QString& name) {
    if (!QTest::qWaitForWindowExposed(window, kWindowWaitMs))
      Fail(QStringLiteral("window not shown for ") + name);
    QCoreApplication::processEvents();  // pending layouts and repaints
    const QString path = folder_ + QLatin1Char('/') + name + QStringLiteral(".png");
    if (!window->grab().save(path, "PNG", kPngQuality))
      Fail(QStringLiteral("cannot write ") + path);
    std::printf("%s\n", qPrintable(path));
  }

 private:
  QString folder_;
};

// The name the settings window offers for a run at that moment: fixed moments keep the
// pictures the same from one run of this program to the next.
QString NameAt(int hour, int minute, int second) {
  return DefaultPackageName(QDateTime(QDate(2026, 12, 15), QTime(hour, minute, second)));
}

// Processes `csv` through the main window's start button and the settings window, as a
// seller does, and takes the first row's status (when `runningShot` names it) and the
// completion notice, which it then closes. Anything but a finished run is a failure.
void RunPackage(MainWindow& window, Camera& camera, const QString& csv, const QString& name,
                const QString& runningShot, const QString& noticeShot) {
  Child<QLineEdit>(&window, "bjk_csv")->setText(csv);
  Child<QPushButton>(&window, "an_zh")->click();
  SettingsWindow* settings = window.settingsWindow();
  if (!settings) Fail(QStringLiteral("the start button opened no settings window"));
  if (!QTest::qWaitForWindowExposed(settings, kWindowWaitMs))
    Fail(QStringLiteral("settings window not shown"));
  Child<QLineEdit>(settings, "bjk_wjm")->setText(name);

  bool shotWhileRunning = runningShot.isEmpty();
  QMetaObject::Connection during;
  if (!shotWhileRunning) {
    // The first row's status, taken as the window shows it while the rows are worked on.
    during = QObject::connect(&window.jobs().reporter(), &QtJobReporter::statusChanged, &window,
                              [&](const QString& text) {
                                if (shotWhileRunning || !text.startsWith(QStringLiteral("处理中")))
                                  return;
                                shotWhileRunning = true;
                                camera.Shoot(&window, runningShot);
                              });
  }
  bool ended = false;
  auto end = QObject::connect(&window.jobs(), &JobRunner::finished, &window, [&] { ended = true; });
  Child<QPushButton>(settings, "an_qd")->click();
  if (!QTest::qWaitFor([&] { return ended; }, kRunWaitMs))
    Fail(QStringLiteral("the run of ") + csv + QStringLiteral(" did not end"));
  QObject::disconnect(end);
  QObject::disconnect(during);
  if (window.jobs().lastResult().outcome != JobOutcome::kFinished)
    Fail(QStringLiteral("the run of ") + csv + QStringLiteral(" did not finish"));
  if (!shotWhileRunning) Fail(QStringLiteral("no row status was shown for ") + csv);

  QMessageBox* notice = WaitForBox(QStringLiteral("completion notice"));
  camera.Shoot(notice, noticeShot);
  CloseBox(notice);
}

void ShootMainAndSettings(Camera& camera, const QString& step1Csv, const QString& step3Csv) {
  MainWindow window(false);  // no update check, notices or user count: no product server
  bool started = false;
  QObject::connect(&window, &MainWindow::startedUp, [&] { started = true; });
  window.show();
  if (!QTest::qWaitFor([&] { return started; }, kWindowWaitMs))
    Fail(QStringLiteral("the main window did not start up"));

  // The processing page with a package chosen, as after 选择.
  Child<QLineEdit>(&window, "bjk_csv")->setText(step1Csv);
  camera.Shoot(&window, QStringLiteral("main-window"));

  // The link panel with links pasted over the hint.
  window.ShowCopyMode(true);
  Child<QPlainTextEdit>(&window, "bjk_lj")
      ->setPlainText(
          QStringLiteral("https://shop123456789.taobao.com/\n"
                         "https://shop123456789.taobao.com/category-1234567890.htm\n"
                         "https://shop123456789.taobao.com/search.htm?keyword=%E6%8C%89%E6%91%A9\n"
                         "https://item.taobao.com/item.htm?id=600000000001\n"
                         "https://item.taobao.com/item.htm?id=600000000002"));
  camera.Shoot(&window, QStringLiteral("link-panel"));
  window.ShowCopyMode(false);

  // The settings window as the start button opens it.
  Child<QLineEdit>(&window, "bjk_csv")->setText(step1Csv);
  Child<QPushButton>(&window, "an_zh")->click();
  SettingsWindow* settings = window.settingsWindow();
  if (!settings) Fail(QStringLiteral("the start button opened no settings window"));
  auto* nameBox = Child<QLineEdit>(settings, "bjk_wjm");
  nameBox->setText(NameAt(10, 23, 53));
  camera.Shoot(settings, QStringLiteral("settings-window"));

  // A refusal: the output folder is not there.
  auto* folderBox = Child<QLineEdit>(settings, "bjk_wjj");
  const QString folder = folderBox->text();
  folderBox->setText(folder + QStringLiteral("/不存在的文件夹"));
  Child<QPushButton>(settings, "an_qd")->click();
  QMessageBox* refusal = WaitForBox(QStringLiteral("folder refusal"));
  camera.Shoot(refusal, QStringLiteral("message-folder-missing"));
  CloseBox(refusal);
  folderBox->setText(folder);
  settings->hide();

  // Step 1: the sample package as a supplier gives it.
  RunPackage(window, camera, step1Csv, NameAt(10, 23, 53), QStringLiteral("processing-running"),
             QStringLiteral("notice-step1"));
  camera.Shoot(&window, QStringLiteral("processing-done"));
  // Step 3: the package exported from the client after the upload.
  RunPackage(window, camera, step3Csv, NameAt(16, 5, 20), QString(),
             QStringLiteral("notice-step3"));
}

void ShootLoginWindow(Camera& camera) {
  PastedLoginWindow login;
  login.setTimeoutMs(kRunWaitMs);
  login.show();
  camera.Shoot(&login, QStringLiteral("login-window-idle"));

  // A verification as a copy run asks for it, from a worker thread; the address goes to the
  // stand-in, never to a browser.
  const std::string address =
      "https://" + CurrentMarketplace().loginHost + "/member/login.jhtml?style=verify";
  bool passed = false;
  std::thread copyWorker([&] { passed = login.Verify(address); });
  auto* state = Child<QLabel>(&login, "loginState");
  const QString idle = state->text();
  if (!QTest::qWaitFor([&] { return state->text() != idle && login.isVisible(); }, kWindowWaitMs))
    Fail(QStringLiteral("the login window did not ask"));
  auto* box = Child<QPlainTextEdit>(&login, "cookieText");
  box->setPlainText(QStringLiteral("cookie2=1f2e3d4c5b6a; _tb_token_=e5d4c3b2a1; t=9a8b7c6d5e4f"));
  camera.Shoot(&login, QStringLiteral("login-window"));

  // A text that holds no login is refused in the window.
  box->setPlainText(QStringLiteral("这不是cookie"));
  Child<QPushButton>(&login, "takeCookies")->click();
  camera.Shoot(&login, QStringLiteral("login-window-refused"));

  // The login taken back ends the verification, and the waiting worker goes on.
  box->setPlainText(QStringLiteral("cookie2=1f2e3d4c5b6a; _tb_token_=e5d4c3b2a1; t=9a8b7c6d5e4f"));
  Child<QPushButton>(&login, "takeCookies")->click();
  copyWorker.join();
  if (!passed) Fail(QStringLiteral("the pasted login was not taken"));
}

}  // namespace
}  // namespace cenlu

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: cenlu-screenshots IMAGES_DIR STEP1_CSV STEP3_CSV\n");
    return 2;
  }
  cenlu::PrepareGuiEnvironment();
  QApplication app(argc, argv);
  cenlu::ApplyProgramLook(app);
  // A caret that blinks would make each run's pictures differ.
  QApplication::setCursorFlashTime(0);

  cenlu::DesktopStandIn desktop;
  for (const char* scheme : {"http", "https", "file"})
    QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &desktop, "open");
  cenlu::ChooserHooks::openUrl = [](const QUrl& url) {
    std::fprintf(stderr, "not opened: %s\n", qPrintable(url.toString()));
    return true;
  };

  const QString images = QString::fromLocal8Bit(argv[1]);
  if (!QDir().mkpath(images)) cenlu::Fail(QStringLiteral("cannot create ") + images);
  const QString step1 = QFileInfo(QString::fromLocal8Bit(argv[2])).absoluteFilePath();
  const QString step3 = QFileInfo(QString::fromLocal8Bit(argv[3])).absoluteFilePath();
  cenlu::Camera camera(images);
  cenlu::ShootMainAndSettings(camera, step1, step3);
  cenlu::ShootLoginWindow(camera);
  for (const char* scheme : {"http", "https", "file"})
    QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
  cenlu::CookieJar::FlushStore();
  return 0;
}

#include "screenshots.moc"

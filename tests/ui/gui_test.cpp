#include "gui_test.h"

#include "net/cookie_jar.h"
#include "platform/config.h"
#include "ui/gui_startup.h"
#include "ui/login_window.h"
#include "ui/ui_chooser.h"

#include <QClipboard>
#include <QDeadlineTimer>
#include <QTest>
#include <cstdlib>

namespace cenlu::test {

void GuiTest::SetUp() {
  const std::string base = dir_.path();
  SetEnv("CENLU_WORK_DIR", base + "/work");
  SetEnv("CENLU_SETTINGS", base + "/senlu.ini");
  SetEnv("CENLU_CONFIG", base + "/cenlu.ini");
  Config::SetCurrent(Config());
  CookieJar::UseStoreFile(base + "/cookies.txt");
  chooseFile_ = ChooserHooks::chooseFile;
  chooseFolder_ = ChooserHooks::chooseFolder;
  ChooserHooks::openUrl = [this](const QUrl& url) {
    opened_.push_back(url);
    return true;
  };
  QGuiApplication::clipboard()->clear();
}

void GuiTest::TearDown() {
  CloseAllBoxes();
  ChooserHooks::chooseFile = chooseFile_;
  ChooserHooks::chooseFolder = chooseFolder_;
  CookieJar::UseStoreFile("");
}

QString GuiTest::Path(const QString& name) const {
  return QString::fromStdString(dir_.path()) + QLatin1Char('/') + name;
}

std::vector<QMessageBox*> OpenBoxes() {
  std::vector<QMessageBox*> boxes;
  // A message box with a parent is still a window of its own, so it is listed here as well.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) boxes.push_back(box);
  return boxes;
}

// The condition is tested before the deadline, so one that already holds returns true without
// processing events, even with ms at 0. The short sleep keeps the loop from spinning.
bool WaitUntil(const std::function<bool()>& done, int ms) {
  QDeadlineTimer deadline(ms);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QTest::qSleep(5);
  }
  return true;
}

QMessageBox* WaitForBox(int ms) {
  QMessageBox* found = nullptr;
  // The result can be ignored, because found stays null on a timeout.
  WaitUntil(
      [&] {
        auto boxes = OpenBoxes();
        if (!boxes.empty()) found = boxes.front();
        return found != nullptr;
      },
      ms);
  return found;
}

void CloseAllBoxes() {
  for (QMessageBox* box : OpenBoxes()) box->done(QMessageBox::Ok);
  // A box that deletes itself on closing does so through a DeferredDelete event. Sending those
  // here removes it now instead of at some later turn of an event loop.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace cenlu::test

int main(int argc, char** argv) {
  // Qt reads the platform when QApplication is constructed, so this must come first; a value set
  // outside wins.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The login window opens https pages only; its tests serve them with a self-signed
  // certificate, and Chromium takes no test CA.
  if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--ignore-certificate-errors");
  cenlu::PrepareGuiEnvironment();
  QApplication app(argc, argv);
  cenlu::ApplyProgramLook(app);
  testing::InitGoogleTest(&argc, argv);
  int rc = RUN_ALL_TESTS();
  // The login window (an embedded browser's profile) must go before the application.
  delete cenlu::LoginWindow::Instance();
  return rc;
}

// cenlu-gui: the desktop program.

#include "net/cookie_jar.h"
#include "platform/config.h"
#include "platform/program_swap.h"
#include "ui/gui_startup.h"
#include "ui/job_runner.h"
#include "ui/main_window.h"
#include "ui/qt_job_reporter.h"
#include "ui/taobao_login_window.h"
#include "ui/ui_text.h"

#include <QApplication>
#include <QFont>
#include <chrono>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  // What an earlier update set aside: the program it replaced, free to go now.
  (void)cenlu::RemoveSetAsidePrograms();
  cenlu::PrepareGuiEnvironment();
  QApplication app(argc, argv);
  cenlu::ApplyProgramLook(app);

  auto* window = new cenlu::MainWindow;
  QObject::connect(window, &cenlu::MainWindow::endRequested, &app, &QApplication::quit,
                   Qt::QueuedConnection);
  window->show();
  // A number setting of cenlu.ini that cannot be used is said once, before anything uses it.
  QStringList warnings;
  for (const std::string& warning : cenlu::WholeNumberWarnings(cenlu::Config::Current()))
    warnings << cenlu::FromBytes(warning);
  if (!warnings.isEmpty())
    cenlu::ShowNotice(window, QStringLiteral("提示"), warnings.join(QLatin1Char('\n')));
  app.exec();

  // The windows are gone. A running job was stopped when the window closed: it writes the
  // rows whose work was whole and names the package, which takes well under a second, so it
  // is waited for within a bound. An update check is not waited for, so no destructor may
  // run while it still uses the windows and the reporter.
  window->hide();
  window->jobs().Stop();
  window->jobs().WaitForEnd(std::chrono::seconds(10));
  cenlu::CookieJar::FlushStore();
  std::fflush(nullptr);
  std::_Exit(0);
}

// cenlu-gui: the desktop program.

#include "net/cookie_jar.h"
#include "platform/config.h"
#include "ui/gui_startup.h"
#include "ui/main_window.h"
#include "ui/qt_job_reporter.h"
#include "ui/taobao_login_window.h"
#include "ui/ui_text.h"

#include <QApplication>
#include <QFont>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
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

  // Closing ends the program at once: a running job or update check is not waited for, so
  // no destructor may run while they still use the windows and the reporter.
  cenlu::CookieJar::FlushStore();
  std::fflush(nullptr);
  std::_Exit(0);
}

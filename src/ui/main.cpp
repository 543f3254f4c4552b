// cenlu-gui: the desktop program.

#include "net/cookie_jar.h"
#include "ui/gui_startup.h"
#include "ui/main_window.h"
#include "ui/taobao_login_window.h"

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
  app.exec();

  // Closing ends the program at once: a running job or update check is not waited for, so
  // no destructor may run while they still use the windows and the reporter.
  cenlu::CookieJar::FlushStore();
  std::fflush(nullptr);
  std::_Exit(0);
}

#include "ui/gui_startup.h"

#include <unistd.h>

#include <QApplication>
#include <QFont>
#include <QFontDatabase>

namespace cenlu {

void PrepareGuiEnvironment() {
  // Chromium refuses to start its sandbox for root; the login window's pages are only the
  // marketplace's verification pages.
  if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

void ApplyProgramLook(QApplication& app) {
  QFont font = app.font();
  const QString chinese = QStringLiteral("WenQuanYi Micro Hei");
  if (QFontDatabase::families().contains(chinese)) font.setFamily(chinese);
  font.setPixelSize(13);
  app.setFont(font);
  app.setApplicationName(QStringLiteral("cenlu-gui"));
}

}  // namespace cenlu

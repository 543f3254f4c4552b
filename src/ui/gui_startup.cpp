#include "ui/gui_startup.h"

#ifndef _WIN32
#include <unistd.h>
#endif

#include <QApplication>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace cenlu {

void PrepareGuiEnvironment() {
  // Chromium refuses to start its sandbox for root; the login window's pages are only the
  // marketplace's verification pages.
#ifndef _WIN32
  if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
#endif
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

void ApplyProgramLook(QApplication& app) {
  QFont font = app.font();
  const QString chinese = QStringLiteral("WenQuanYi Micro Hei");
  if (QFontDatabase::families().contains(chinese)) font.setFamily(chinese);
  font.setPixelSize(13);
  app.setFont(font);
  app.setApplicationName(QStringLiteral("cenlu-gui"));
  // Every window of the program speaks Chinese, whatever the system's language: Qt's own
  // buttons and dialogs must too (the default locale names the file kinds in the dialogs).
  QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
  LoadQtTranslations(app, QtTranslationFolders());
}

QStringList QtTranslationFolders() {
  return {QCoreApplication::applicationDirPath() + QStringLiteral("/translations"),
          QLibraryInfo::path(QLibraryInfo::TranslationsPath)};
}

namespace {

// The kinds the file dialogs show for folders, drives and links: Qt 6.4's Chinese catalog
// has no entry for them, so its dialogs would list every folder as "Folder". A catalog that
// has them is searched first and wins.
class FileKindTexts : public QTranslator {
 public:
  using QTranslator::QTranslator;
  bool isEmpty() const override { return false; }
  QString translate(const char* context, const char* source, const char* /*disambiguation*/,
                    int /*n*/) const override {
    if (qstrcmp(context, "QAbstractFileIconProvider") != 0) return QString();
    static const char* const kTexts[][2] = {{"Folder", "文件夹"},
                                            {"File Folder", "文件夹"},
                                            {"Drive", "驱动器"},
                                            {"Shortcut", "快捷方式"},
                                            {"Unknown", "未知"}};
    for (const auto& [english, chinese] : kTexts)
      if (qstrcmp(source, english) == 0) return QString::fromUtf8(chinese);
    return QString();
  }
};

// Only a folder that holds the catalog under its full name counts: QTranslator would
// otherwise settle for a shorter name (qtbase.qm) of another language.
QTranslator* LoadCatalog(QCoreApplication& app, const QString& folder, const QString& name) {
  const QString path = folder + QLatin1Char('/') + name + QStringLiteral("_zh_CN.qm");
  if (!QFileInfo(path).isFile()) return nullptr;
  auto* catalog = new QTranslator(&app);
  if (catalog->load(path)) return catalog;
  delete catalog;  // damaged or not a catalog
  return nullptr;
}

}  // namespace

QString LoadQtTranslations(QCoreApplication& app, const QStringList& folders) {
  for (const QString& folder : folders) {
    if (folder.isEmpty()) continue;
    QTranslator* base = LoadCatalog(app, folder, QStringLiteral("qtbase"));
    if (!base) continue;
    QCoreApplication::installTranslator(new FileKindTexts(&app));
    QCoreApplication::installTranslator(base);
    // The login window's browser menus; a build without the browser ships no such catalog.
    if (QTranslator* browser = LoadCatalog(app, folder, QStringLiteral("qtwebengine")))
      QCoreApplication::installTranslator(browser);
    return folder;
  }
  return QString();
}

}  // namespace cenlu

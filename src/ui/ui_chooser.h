#pragma once
// The system dialogs that pick a file or a folder. Tests put their own answer in place of
// the dialog, since a native dialog cannot be driven on the offscreen platform.

#include <QString>
#include <QUrl>
#include <QWidget>
#include <functional>

namespace cenlu {

struct ChooserHooks {
  // Returns the chosen file's full path, "" when cancelled.
  static std::function<QString(QWidget* parent, const QString& filter)> chooseFile;
  // Returns the chosen folder, "" when cancelled.
  static std::function<QString(QWidget* parent, const QString& title)> chooseFolder;
  // Opens a local file or a web address with its default handler.
  static std::function<bool(const QUrl& url)> openUrl;
};

// "描述|*.csv" (the filter form the windows write) as a Qt file dialog filter "描述 (*.csv)".
QString QtFileFilter(const QString& barFilter);

}  // namespace cenlu

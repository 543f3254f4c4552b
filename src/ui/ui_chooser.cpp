#include "ui/ui_chooser.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QStringList>
#include <QUrl>

namespace cenlu {

QString QtFileFilter(const QString& barFilter) {
  const QStringList parts = barFilter.split(QLatin1Char('|'));
  QStringList filters;
  for (int i = 0; i + 1 < parts.size(); i += 2)
    filters << QStringLiteral("%1 (%2)").arg(parts[i], QString(parts[i + 1]).replace(';', ' '));
  return filters.join(QStringLiteral(";;"));
}

std::function<QString(QWidget*, const QString&)> ChooserHooks::chooseFile =
    [](QWidget* parent, const QString& filter) {
      return QFileDialog::getOpenFileName(parent, QString(), QString(), QtFileFilter(filter));
    };

std::function<QString(QWidget*, const QString&)> ChooserHooks::chooseFolder =
    [](QWidget* parent, const QString& title) {
      return QFileDialog::getExistingDirectory(parent, title);
    };

std::function<bool(const QUrl&)> ChooserHooks::openUrl = [](const QUrl& url) {
  return QDesktopServices::openUrl(url);
};

}  // namespace cenlu

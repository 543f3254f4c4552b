/*
 * Supplies the default behaviour behind three replaceable static functions: two modal pickers and
 * an opener that hands an address to the desktop. Assigning another function to a hook changes it
 * for the whole process.
 */
#include "ui/ui_chooser.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QStringList>
#include <QUrl>

namespace cenlu {

QString QtFileFilter(const QString& barFilter) {
  const QStringList parts = barFilter.split(QLatin1Char('|'));
  QStringList filters;
  // Parts go in pairs, label then patterns: "表格|*.csv;*.txt" gives "表格 (*.csv *.txt)". A last part
  // without a partner is dropped, so text with no bar gives an empty filter.
  for (int i = 0; i + 1 < parts.size(); i += 2)
    filters << QStringLiteral("%1 (%2)").arg(parts[i], QString(parts[i + 1]).replace(';', ' '));
  return filters.join(QStringLiteral(";;"));
}

std::function<QString(QWidget*, const QString&)> ChooserHooks::chooseFile =
    [](QWidget* parent, const QString& filter) {
      QFileDialog dialog(parent, QString(), QString(), QtFileFilter(filter));
      dialog.setObjectName(QStringLiteral("通用对话框1"));
      dialog.setFileMode(QFileDialog::ExistingFile);
      dialog.setAcceptMode(QFileDialog::AcceptOpen);
      if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
      return dialog.selectedFiles().constFirst();
    };

std::function<QString(QWidget*, const QString&)> ChooserHooks::chooseFolder =
    [](QWidget* parent, const QString& title) {
      return QFileDialog::getExistingDirectory(parent, title);
    };

std::function<bool(const QUrl&)> ChooserHooks::openUrl = [](const QUrl& url) {
  return QDesktopServices::openUrl(url);
};

}  // namespace cenlu

#pragma once
#include <QString>
#include <QStringList>

class QApplication;
class QCoreApplication;

namespace cenlu {

// Before the QApplication exists: the browser's sandbox cannot run as root, and the browser
// needs shared GL contexts.
void PrepareGuiEnvironment();
// After it exists: the font that has the Chinese glyphs, and Qt's own Chinese texts.
void ApplyProgramLook(QApplication& app);

// Where Qt's translations are looked for, in this order: a `translations` folder beside the
// program (what the Windows build ships), then the folder of the Qt the program runs on.
QStringList QtTranslationFolders();
// Installs Qt's Simplified Chinese texts (standard buttons, file and folder dialogs, the
// browser's menus) from the first folder whose catalog loads; returns that folder, "" when
// none has one (Qt's English texts stay).
QString LoadQtTranslations(QCoreApplication& app, const QStringList& folders);

}  // namespace cenlu

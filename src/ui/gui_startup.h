#pragma once
class QApplication;

namespace cenlu {

// Before the QApplication exists: the browser's sandbox cannot run as root, and the browser
// needs shared GL contexts.
void PrepareGuiEnvironment();
// After it exists: the font that has the Chinese glyphs.
void ApplyProgramLook(QApplication& app);

}  // namespace cenlu

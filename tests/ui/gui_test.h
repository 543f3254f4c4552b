#pragma once
// Shared set-up of the GUI tests: a private working folder, settings file and cookie store
// per test, recorded "open" requests instead of a desktop, and helpers to find widgets and
// message boxes.

#include "support/test_support.h"
#include "ui/ui_chooser.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QString>
#include <QUrl>
#include <QWidget>
#include <ostream>
#include <string>
#include <vector>

// Failed comparisons show texts as text (found by argument lookup, hence outside namespaces).
inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}

namespace cenlu::test {

class GuiTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Paths inside this test's own folder (UTF-8 / QString).
  QString Path(const QString& name) const;
  std::string dir() const { return dir_.path(); }

  std::vector<QUrl> opened_;  // what the program asked the desktop to open

 private:
  TempDir dir_;
  // The program's own dialogs come back after a test that answered for them.
  decltype(ChooserHooks::chooseFile) chooseFile_;
  decltype(ChooserHooks::chooseFolder) chooseFolder_;
};

// The child named `name` (object name, UTF-8), failing the test when missing.
template <typename T>
T* Child(QObject* root, const char* name) {
  T* found = root->findChild<T*>(QString::fromUtf8(name));
  EXPECT_NE(found, nullptr) << "no control named " << name;
  return found;
}

// Visible message boxes, oldest first.
std::vector<QMessageBox*> OpenBoxes();
// Waits up to `ms` for a visible message box; null when none came.
QMessageBox* WaitForBox(int ms = 5000);
void CloseAllBoxes();
// Processes events until `done` holds or `ms` pass; returns `done()`.
bool WaitUntil(const std::function<bool()>& done, int ms = 10000);

}  // namespace cenlu::test

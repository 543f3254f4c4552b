#pragma once
// The login window without a browser of its own: it opens the verification page in the
// person's default browser, says what to do there, and takes the login back as the cookie
// text copied from that browser (pasted into the window) or a cookies.txt (chosen or dropped
// onto it). Only the marketplace's cookies go into the shared cookie store, and only when the
// whole text or file could be read; nothing of the login is kept anywhere else.

#include "ui/login_window.h"

#include <QTimer>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace cenlu {

class PastedLoginWindow : public LoginWindow {
  Q_OBJECT
 public:
  PastedLoginWindow();
  ~PastedLoginWindow() override;

  // Worker thread: opens the page and returns once the person has given the login back;
  // false on time-out or when the program is ending. An address that is not https on the
  // marketplace's login host or main domain is reported and not opened (false).
  bool Verify(const std::string& url) override;

  // The whole verification; [marketplace] verify_timeout_seconds, tests shorten it.
  void setTimeoutMs(int ms) { timeoutMs_ = ms; }
  int timeoutMs() const { return timeoutMs_; }

  // Interface thread: reads cookie text (pasted) or a cookies.txt into the shared store.
  // False, with the reason shown in the window and nothing stored, when it holds no
  // usable login.
  bool TakeText(const QString& text);
  bool TakeFile(const QString& path);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Begin(const QString& url);
  void OpenPage();
  void ChooseFile();
  bool TakeBytes(const std::string& bytes);
  void Finish(bool passed, bool timedOut);
  void Say(const QString& text, bool problem);

  QLabel* state_;
  QLineEdit* address_;
  QPushButton* openPage_;
  QPlainTextEdit* cookieText_;
  QPushButton* chooseFile_;
  QPushButton* take_;
  QLabel* message_;
  QTimer timeoutTimer_;
  int timeoutMs_ = 600000;
  bool active_ = false;  // interface thread only
};

}  // namespace cenlu

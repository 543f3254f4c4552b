#pragma once
// The window in which the person passes the marketplace's verification for the copy job. The
// copy worker asks through Verifier::Verify and waits; the window itself is driven on the
// interface thread. Whatever the window learns of the login goes into the program's shared
// cookie store, so the copy job's next requests carry it.
//
// Two kinds: TaobaoLoginWindow embeds a browser (builds with Qt WebEngine); PastedLoginWindow
// opens the page in the person's default browser and takes the login back as cookie text or
// a cookies.txt (every build; the only one where Qt WebEngine does not exist).

#include "copy/link_collection.h"

#include <QString>
#include <QWidget>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

namespace cenlu {

class LoginWindow : public QWidget, public Verifier {
  Q_OBJECT
 public:
  // The one window of this program run, or null before the first copy job made it.
  static LoginWindow* Instance();
  // Makes the window (interface thread) unless there is one; it lives until the program
  // ends. Builds with the embedded browser use it unless cenlu.ini says
  // [marketplace] login_window=paste.
  static LoginWindow* Create();

  // The program is ending: a waiting worker is released and the window may close.
  void Abandon();

 signals:
  // A verification ended on the interface thread (true: passed).
  void verificationEnded(bool passed);

 protected:
  LoginWindow();
  // Makes `window` the one window of this program run.
  static void Adopt(LoginWindow* window);

  // The worker's side of Verify: refuses an address off the marketplace (reported, false),
  // runs `begin` with the address on the interface thread and waits for Answer or Abandon.
  bool AskAndWait(const std::string& url, std::function<void(const QString&)> begin);
  // Interface thread: the verification ended; the waiting worker goes on.
  void Answer(bool passed);
  bool abandoned();

  // Only the verification flow shows and hides the window; it ends with the program.
  void closeEvent(QCloseEvent* event) override;

 private:
  std::mutex mutex_;
  std::condition_variable ended_;
  bool done_ = false;
  bool passed_ = false;
  bool abandoned_ = false;
};

// The windows' title.
const QString& LoginTitle();
// How long a verification may take: [marketplace] verify_timeout_seconds.
int ConfiguredVerifyTimeoutMs();
// What the person is told when a verification was not passed within `timeoutMs`.
QString VerificationTimedOutText(int timeoutMs);

}  // namespace cenlu

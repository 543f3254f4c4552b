#pragma once
// The small browser window in which the person passes the marketplace's verification pages.
// The copy worker asks for a verification through Verifier::Verify and waits; the window
// itself is driven on the interface thread. Every cookie the browser receives goes into the
// program's shared cookie store, so the copy job's next requests carry it.

#include "copy/link_collection.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <condition_variable>
#include <mutex>

class QNetworkCookie;
class QWebEngineProfile;
class QWebEngineView;

namespace cenlu {

class TaobaoLoginWindow : public QWidget, public Verifier {
  Q_OBJECT
 public:
  // The one window of this program run, or null before the first copy job made it.
  static TaobaoLoginWindow* Instance();
  // Makes the window (interface thread). It lives until the program ends.
  static TaobaoLoginWindow* Create();

  ~TaobaoLoginWindow() override;

  // Worker thread: shows the page and returns once the browser has left the verification
  // and login pages; false on time-out or when the program is ending. An address that is not
  // https on the marketplace's login host or main domain is reported and not opened (false).
  bool Verify(const std::string& url) override;

  // The program is ending: a waiting worker is released and the window may close.
  void Abandon();

  // The waits of the flow; the defaults are the product's, tests shorten them.
  struct Timing {
    int pollMs = 2000;        // how often the address is read
    int codeCheckMs = 10000;  // how often a code page is asked whether the code was right
    int timeoutMs = 600000;   // the whole verification; [marketplace] verify_timeout_seconds
  };
  void setTiming(const Timing& timing) { timing_ = timing; }
  const Timing& timing() const { return timing_; }

  QWebEngineView* browser() const { return browser_; }

 signals:
  // A verification ended on the interface thread (true: passed).
  void verificationEnded(bool passed);

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  TaobaoLoginWindow();
  void Begin(const QString& url);
  void Poll();
  void CheckCode(const QString& address);
  void ContinueAfter(const QString& address);
  void Finish(bool passed, bool timedOut);
  void TakeCookie(const QNetworkCookie& cookie);
  void GiveStoredCookies();

  QWebEngineProfile* profile_;
  QWebEngineView* browser_;
  QTimer pollTimer_;
  QTimer codeTimer_;
  QTimer timeoutTimer_;
  Timing timing_;
  QString codeAddress_;
  bool active_ = false;  // interface thread only

  std::mutex mutex_;
  std::condition_variable ended_;
  bool done_ = false;
  bool passed_ = false;
  bool abandoned_ = false;
};

}  // namespace cenlu

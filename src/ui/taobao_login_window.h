#pragma once
// The login window with an embedded browser: the person passes the marketplace's
// verification pages in it, and every cookie the browser receives goes into the shared
// cookie store (builds with Qt WebEngine).

#include "ui/login_window.h"

#include <QTimer>

class QNetworkCookie;
class QWebEngineProfile;
class QWebEngineView;

namespace cenlu {

class TaobaoLoginWindow : public LoginWindow {
  Q_OBJECT
 public:
  // The one login window of this program run when it is this kind, else null.
  static TaobaoLoginWindow* Instance();
  // Makes this kind the login window (interface thread) unless there is one already; null
  // when the one there is of the other kind. It lives until the program ends.
  static TaobaoLoginWindow* Create();

  ~TaobaoLoginWindow() override;

  // Worker thread: shows the page and returns once the browser has left the verification
  // and login pages; false on time-out or when the program is ending. An address that is not
  // https on the marketplace's login host or main domain is reported and not opened (false).
  bool Verify(const std::string& url) override;

  // The waits of the flow; the defaults are the product's, tests shorten them.
  struct Timing {
    int pollMs = 2000;        // how often the address is read
    int codeCheckMs = 10000;  // how often a code page is asked whether the code was right
    int timeoutMs = 600000;   // the whole verification; [marketplace] verify_timeout_seconds
  };
  void setTiming(const Timing& timing) { timing_ = timing; }
  const Timing& timing() const { return timing_; }

  QWebEngineView* browser() const { return browser_; }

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
};

}  // namespace cenlu

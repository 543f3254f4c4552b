#pragma once
// JobReporter for the Qt program. A job runs on a worker thread and must never touch a
// widget, so every call is queued into the interface thread; a question blocks the worker
// until the person answers it (or the program is closing).

#include "platform/job_reporter.h"

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <condition_variable>
#include <mutex>
#include <string>

class QMessageBox;

namespace cenlu {

class QtJobReporter : public QObject, public JobReporter {
  Q_OBJECT
 public:
  // Message boxes are owned by `boxParent`.
  explicit QtJobReporter(QWidget* boxParent, QObject* parent = nullptr);
  ~QtJobReporter() override;

  void Status(const std::string& text) override;
  void Message(const std::string& title, const std::string& text) override;
  bool Question(const std::string& title, const std::string& text) override;
  void SetClipboard(const std::string& text) override;
  void Completed(const std::string& text, const std::string& csvPath) override;

  // The program is closing: pending and later questions answer Cancel, nothing more is shown.
  void Shutdown();
  bool shuttingDown() const;

 signals:
  void statusChanged(const QString& text);
  // The job finished; the status shown now is its closing one, naming `csvPath`.
  void completed(const QString& csvPath);
  // A box was opened; tests use it to find and answer boxes.
  void boxShown(QMessageBox* box);

 private:
  void Post(std::function<void()> call);
  QMessageBox* OpenBox(const QString& title, const QString& text, bool question);

  QPointer<QWidget> boxParent_;
  mutable std::mutex mutex_;
  std::condition_variable answered_;
  bool shuttingDown_ = false;
  long questionSerial_ = 0;
};

// A message box with one OK button, title and text as given; opened without a nested event
// loop, deleted when closed. Returns the box so callers (and tests) can find it.
QMessageBox* ShowNotice(QWidget* parent, const QString& title, const QString& text);

}  // namespace cenlu

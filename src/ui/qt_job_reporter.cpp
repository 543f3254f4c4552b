/*
 * Carries a job's reports from its worker thread to the interface thread. Text is converted to
 * QString on the calling thread, captured by value in a lambda and queued through Post; the lambda
 * then emits a signal, sets the clipboard or opens a box. Question alone waits for a result: it
 * sleeps on answered_ until the box's finished handler or Shutdown wakes it. mutex_ guards both
 * the shutdown flag and the answer, because both are part of that wait's condition.
 */
#include "ui/qt_job_reporter.h"

#include "ui/ui_text.h"

#include <QApplication>
#include <QClipboard>
#include <QMessageBox>
#include <QThread>
#include <memory>

namespace cenlu {

QMessageBox* ShowNotice(QWidget* parent, const QString& title, const QString& text) {
  auto* box = new QMessageBox(QMessageBox::Information, title, text, QMessageBox::Ok, parent);
  box->setObjectName(QStringLiteral("提示框"));
  box->setTextFormat(Qt::PlainText);  // names and paths in the text are shown as they are
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->open();
  return box;
}

QtJobReporter::QtJobReporter(QWidget* boxParent, QObject* parent)
    : QObject(parent), boxParent_(boxParent) {}

QtJobReporter::~QtJobReporter() { Shutdown(); }

void QtJobReporter::Shutdown() {
  {
    // The flag changes under the mutex so that a worker which has just tested it and is about to
    // sleep cannot miss the wake-up that follows.
    std::lock_guard lock(mutex_);
    shuttingDown_ = true;
  }
  answered_.notify_all();
}

bool QtJobReporter::shuttingDown() const {
  std::lock_guard lock(mutex_);
  return shuttingDown_;
}

// Takes mutex_ through shuttingDown(), and the mutex is not recursive, so this must not be called
// with it held.
void QtJobReporter::Post(std::function<void()> call) {
  if (shuttingDown()) return;
  QMetaObject::invokeMethod(
      this,
      [this, call = std::move(call)] {
        // Tested a second time because Shutdown may have run while the call was waiting in the
        // event queue. The lock is already released when call() runs, so the call may take it
        // itself.
        if (!shuttingDown()) call();
      },
      Qt::QueuedConnection);
}

void QtJobReporter::Status(const std::string& text) {
  QString shown = FromBytes(text);
  Post([this, shown] { emit statusChanged(shown); });
}

void QtJobReporter::Completed(const std::string& text, const std::string& csvPath) {
  QString shown = FromBytes(text), path = FromBytes(csvPath);
  Post([this, shown, path] {
    // Both signals go out in one queued call, so no other queued report can come between them.
    emit statusChanged(shown);
    emit completed(path);
  });
}

void QtJobReporter::Message(const std::string& title, const std::string& text) {
  QString t = FromBytes(title), m = FromBytes(text);
  Post([this, t, m] { OpenBox(t, m, false); });
}

void QtJobReporter::SetClipboard(const std::string& text) {
  QString copied = FromBytes(text);
  Post([copied] { QGuiApplication::clipboard()->setText(copied); });
}

QMessageBox* QtJobReporter::OpenBox(const QString& title, const QString& text, bool question) {
  auto* box = new QMessageBox(QMessageBox::Information, title, text,
                              question ? QMessageBox::Ok | QMessageBox::Cancel : QMessageBox::Ok,
                              boxParent_.data());
  box->setObjectName(question ? QStringLiteral("询问框") : QStringLiteral("提示框"));
  box->setTextFormat(Qt::PlainText);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->open();
  emit boxShown(box);
  return box;
}

bool QtJobReporter::Question(const std::string& title, const std::string& text) {
  QString t = FromBytes(title), m = FromBytes(text);
  if (QThread::currentThread() == thread()) {
    // Called on the interface thread itself: nobody else could answer, so ask in place.
    if (shuttingDown()) return false;
    QMessageBox box(QMessageBox::Question, t, m, QMessageBox::Ok | QMessageBox::Cancel,
                    boxParent_.data());
    box.setTextFormat(Qt::PlainText);
    return box.exec() == QMessageBox::Ok;
  }

  // The answer outlives this call if the box is answered after a shutdown released us.
  struct Answer {
    bool given = false;
    bool ok = false;
  };
  auto answer = std::make_shared<Answer>();
  Post([this, t, m, answer] {
    QMessageBox* box = OpenBox(t, m, true);
    connect(box, &QMessageBox::finished, this, [this, box, answer](int) {
      {
        std::lock_guard lock(mutex_);
        // Closing the box without OK still counts as an answer: given becomes true, ok stays
        // false, and the worker goes on as after Cancel.
        answer->ok = box->clickedButton() == box->button(QMessageBox::Ok);
        answer->given = true;
      }
      answered_.notify_all();
    });
  });
  std::unique_lock lock(mutex_);
  // If Post dropped the question because of a shutdown, the flag is already true and this returns
  // at once instead of waiting for a box that never opens.
  answered_.wait(lock, [&] { return answer->given || shuttingDown_; });
  // An answer recorded before the shutdown still counts; without one the result is false.
  return answer->given && answer->ok;
}

}  // namespace cenlu

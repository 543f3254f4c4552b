#pragma once
// How a job (processing or copying) talks to the person. A job never touches a widget: the
// Qt program marshals these calls into the interface thread, the command line answers them
// on the terminal. All texts are byte text. Besides the texts the person reads, a job reports
// typed events (a row started, the job ended and how): front ends act on those and never
// read meaning out of a text.

#include <string>

namespace cenlu {

// A written row's pictures, choices and problems (core/run_report.h).
struct RowRecord;

class JobReporter {
 public:
  virtual ~JobReporter() = default;
  // The status label bq_xx.
  virtual void Status(const std::string& text) = 0;
  // A message box with one OK button.
  virtual void Message(const std::string& title, const std::string& text) = 0;
  // An OK/Cancel question; true for OK.
  virtual bool Question(const std::string& title, const std::string& text) = 0;
  virtual void SetClipboard(const std::string& text) = 0;
  // Row progress for a progress bar; optional.
  virtual void Progress(long /*done*/, long /*total*/) {}
  // Row `row` of `total` started; `text` is its status line. A front end with a progress bar
  // may leave the line out; by default it is a status.
  virtual void RowStarted(long /*row*/, long /*total*/, const std::string& text) { Status(text); }
  // The job finished: `text` is its closing status, `csvPath` the package written.
  virtual void Completed(const std::string& text, const std::string& /*csvPath*/) { Status(text); }
  // The job was stopped; the package holds the rows written so far under its final name.
  virtual void Stopped(const std::string& text, const std::string& /*csvPath*/,
                       long /*rowsWritten*/) {
    Status(text);
  }
  // An error inside the program ended the job; `text` says so in the product's words.
  virtual void Failed(const std::string& text, const std::string& /*reason*/) { Status(text); }
  // The job has ended, whichever way (the start button is enabled again).
  virtual void Finished() {}
  // Row (or item) `record.number` was written, or listed as failed: what it did with its
  // pictures and why. Comes in row order; the run report is made from these.
  virtual void RowRecorded(const RowRecord& /*record*/) {}
};

}  // namespace cenlu

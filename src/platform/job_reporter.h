#pragma once
// How a job (processing or copying) talks to the person. A job never touches a widget: the
// Qt program marshals these calls into the interface thread, the command line answers them
// on the terminal. All texts are byte text.

#include <string>

namespace cenlu {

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
  // The job has ended (the start button is enabled again).
  virtual void Finished() {}
};

}  // namespace cenlu

#pragma once
// How a job (processing or copying) talks to the person. A job never touches a widget: the
// Qt program marshals these calls into the interface thread, the command line answers them
// on the terminal. All texts are byte text.

#include <mutex>
#include <string>
#include <vector>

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

// Remembers everything; answers questions with a preset answer. For tests and for callers
// that have nobody to ask.
class RecordingReporter : public JobReporter {
 public:
  explicit RecordingReporter(bool answer = true) : answer_(answer) {}
  void Status(const std::string& text) override {
    std::lock_guard lock(mutex_);
    statuses.push_back(text);
  }
  void Message(const std::string& title, const std::string& text) override {
    std::lock_guard lock(mutex_);
    messages.push_back({title, text});
  }
  bool Question(const std::string& title, const std::string& text) override {
    std::lock_guard lock(mutex_);
    questions.push_back({title, text});
    return answer_;
  }
  void SetClipboard(const std::string& text) override {
    std::lock_guard lock(mutex_);
    clipboard = text;
  }
  void Finished() override {
    std::lock_guard lock(mutex_);
    ++finished;
  }

  struct Box {
    std::string title, text;
  };
  std::vector<std::string> statuses;
  std::vector<Box> messages;
  std::vector<Box> questions;
  std::string clipboard;
  int finished = 0;

 private:
  std::mutex mutex_;
  bool answer_;
};

}  // namespace cenlu

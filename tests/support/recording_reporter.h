#pragma once
// A JobReporter for tests and benchmarks: what a job told the person, in order.

#include "platform/job_reporter.h"

#include <mutex>
#include <string>
#include <vector>

namespace cenlu {

// Remembers everything a job reports; answers questions with a preset answer.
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

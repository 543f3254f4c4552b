#pragma once
// The command line's side of a job: status and a progress bar on stderr, message boxes and
// the completion notice on stdout, questions on the terminal.

#include "platform/job_reporter.h"

#include <cstdio>
#include <string>

namespace cenlu {

// Text for the terminal: titles and addresses from pages may hold escape sequences and
// other control characters that would move the cursor, rewrite lines or retitle the window;
// they go. Line feeds and tabs stay (a CR LF becomes a line feed).
std::string TerminalSafe(const std::string& text);

class TerminalReporter : public JobReporter {
 public:
  // assumeYes answers every question with OK; without a terminal a question is cancelled.
  explicit TerminalReporter(bool assumeYes = false);
  void Status(const std::string& text) override;
  void Message(const std::string& title, const std::string& text) override;
  bool Question(const std::string& title, const std::string& text) override;
  void SetClipboard(const std::string& text) override;
  void Progress(long done, long total) override;
  void RowStarted(long row, long total, const std::string& text) override;
  void Finished() override;

  const std::string& clipboard() const { return clipboard_; }

 private:
  void ClearBar();
  bool assumeYes_;
  bool stderrIsTerminal_;
  bool barShown_ = false;
  std::string clipboard_;
};

// Prints byte text as UTF-8.
void PrintText(std::FILE* stream, const std::string& text);

}  // namespace cenlu

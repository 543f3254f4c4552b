/*
 * Writes a job's progress and messages to the terminal and reads yes-or-no answers from it.
 * Progress leaves an unfinished line on stderr and sets barShown_; the methods that print text
 * clear that line first, so that their output does not land on the bar. Titles and texts pass
 * through TerminalSafe before printing, while the stored clipboard text stays unfiltered.
 */
#include "app/terminal_reporter.h"

#include "platform/console.h"
#include "text/encoding.h"

#include <algorithm>
#include <iostream>

namespace cenlu {

void PrintText(std::FILE* stream, const std::string& text) { WriteText(stream, text); }

std::string TerminalSafe(const std::string& text) {
  std::string safe;
  safe.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    // At least one byte, so the loop moves on even if CharLength gives 0. Only the control bytes
    // themselves go: "a\x1b[2Jb" becomes "a[2Jb".
    const std::size_t length = std::max<std::size_t>(1, CharLength(text, i));
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (length > 1 || c == '\n' || c == '\t' || (c >= 0x20 && c != 0x7F))
      safe.append(text, i, length);
    i += length;
  }
  return safe;
}

TerminalReporter::TerminalReporter(bool assumeYes)
    : assumeYes_(assumeYes), stderrIsTerminal_(IsTerminal(stderr)) {}

void TerminalReporter::ClearBar() {
  if (barShown_) {
    ClearTerminalLine(stderr);
    barShown_ = false;
  }
}

void TerminalReporter::Status(const std::string& text) {
  ClearBar();
  PrintText(stderr, TerminalSafe(text) + "\n");
}

void TerminalReporter::RowStarted(long /*row*/, long /*total*/, const std::string& text) {
  // On a terminal the progress bar shows the rows; elsewhere every status is a line.
  if (!stderrIsTerminal_) Status(text);
}

void TerminalReporter::Progress(long done, long total) {
  if (!stderrIsTerminal_ || total <= 0) return;
  const int width = 40;
  // 3 of 8 gives 40 * 3 / 8 = 15 marks and 25 dashes. `done` must lie between 0 and `total`, or a
  // negative count turns into a huge size.
  int filled = int(width * done / total);
  std::string bar(std::size_t(filled), '#');
  bar.append(std::size_t(width - filled), '-');
  std::fprintf(stderr, "\r[%s] %ld/%ld", bar.c_str(), done, total);
  std::fflush(stderr);
  barShown_ = true;
}

void TerminalReporter::Message(const std::string& title, const std::string& text) {
  ClearBar();
  // Every "\r\n" becomes "\n"; dropping a "\r" can make a new pair one byte earlier.
  std::string flat = text;
  for (std::size_t p = 0; (p = flat.find("\r\n", p)) != std::string::npos;) {
    // In "\r\r\n" the pair is found at 1; the erase leaves "\r\n", and stepping back to 0 finds it
    // again.
    flat.erase(p, 1);
    if (p > 0) --p;
  }
  PrintText(stdout, "【" + TerminalSafe(title) + "】\n" + TerminalSafe(flat) + "\n");
}

bool TerminalReporter::Question(const std::string& title, const std::string& text) {
  ClearBar();
  Message(title, text);
  // Comes after Message, so the question is still shown when it is answered automatically.
  if (assumeYes_) return true;
  // The links may come through stdin; the answer then comes from the controlling terminal.
  std::FILE* input = IsTerminal(stdin) ? stdin : OpenTerminalInput();
  if (!input) {
    PrintText(stderr, "没有终端可以回答，视为取消。\n");
    return false;
  }
  PrintText(stderr, "确定请输入 y，取消请输入 n：");
  char line[64] = {};
  bool got = std::fgets(line, sizeof line, input) != nullptr;
  if (input != stdin) std::fclose(input);
  // End of input gives an empty answer, which counts as no, like anything but y, Y and yes.
  std::string answer = got ? line : "";
  while (!answer.empty() && (answer.back() == '\n' || answer.back() == '\r')) answer.pop_back();
  return answer == "y" || answer == "Y" || answer == "yes";
}

void TerminalReporter::SetClipboard(const std::string& text) {
  clipboard_ = text;
  ClearBar();
  PrintText(stderr, "路径：" + TerminalSafe(text) + "\n");
}

void TerminalReporter::Finished() { ClearBar(); }

}  // namespace cenlu

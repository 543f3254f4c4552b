#pragma once
// The terminal: writing byte text so that a Chinese console shows it, telling whether a
// stream is a terminal, and finding the terminal to ask a question on.

#include <cstdio>
#include <string_view>

namespace cenlu {

// Writes byte text to a stream and flushes it. A terminal shows it as Chinese (UTF-8 here;
// UTF-16 through the console itself on Windows). Redirected to a file or pipe it is UTF-8
// here and byte text (GB18030, which Chinese Windows reads as its own code page) on Windows.
void WriteText(std::FILE* stream, std::string_view text);
[[nodiscard]] bool IsTerminal(std::FILE* stream);
// The terminal to read an answer from when stdin carries data, or nullptr when there is
// none. The caller closes it.
[[nodiscard]] std::FILE* OpenTerminalInput();
// Blanks the terminal line a progress bar was drawn on and returns to its start.
void ClearTerminalLine(std::FILE* stream);

}  // namespace cenlu

/*
 * Writes byte text to a stream in the form its reader expects and answers questions about
 * terminals, with one implementation for Windows and one for POSIX systems. On Windows everything
 * hangs on ConsoleOf: a stream with a console gets UTF-16 straight through the console API,
 * another one gets the bytes unchanged. Elsewhere the text is converted to UTF-8 whether or not
 * the stream is a terminal.
 */
#include "platform/console.h"

#include "platform/wide_text.h"
#include "text/encoding.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <string>

namespace cenlu {

#ifdef _WIN32
namespace {

HANDLE ConsoleOf(std::FILE* stream) {
  HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  DWORD mode = 0;
  // GetConsoleMode fails for files and pipes, which is what tells a console from a redirected
  // stream.
  return (h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode)) ? h : nullptr;
}

}  // namespace

void WriteText(std::FILE* stream, std::string_view text) {
  // Text still buffered in the stream is flushed first; otherwise it would appear after what goes
  // past the stream to the console.
  if (HANDLE console = ConsoleOf(stream)) {
    // The console shows UTF-16 whatever its code page is.
    std::fflush(stream);
    std::wstring units = platform_internal::WideText(text);
    const wchar_t* p = units.data();
    DWORD left = DWORD(units.size());
    while (left > 0) {
      DWORD written = 0;
      // The console may take only part of the text, so the loop goes on with the rest; zero units
      // written ends it, as it would never finish.
      if (!WriteConsoleW(console, p, left, &written, nullptr) || written == 0) break;
      p += written;
      left -= written;
    }
    return;
  }
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

bool IsTerminal(std::FILE* stream) { return ConsoleOf(stream) != nullptr; }

std::FILE* OpenTerminalInput() {
  std::FILE* input = _wfopen(L"CONIN$", L"r");
  if (input && !IsTerminal(input)) {
    std::fclose(input);
    return nullptr;
  }
  return input;
}

// 79 blanks stay one short of an 80-column line, so the cursor does not wrap and the last "\r"
// returns to the same line.
void ClearTerminalLine(std::FILE* stream) {
  // Plain spaces: a console without escape sequences shows the same.
  WriteText(stream, "\r" + std::string(79, ' ') + "\r");
}

#else

void WriteText(std::FILE* stream, std::string_view text) {
  std::string utf8 = GbkToUtf8(text);
  std::fwrite(utf8.data(), 1, utf8.size(), stream);
  std::fflush(stream);
}

bool IsTerminal(std::FILE* stream) { return isatty(fileno(stream)) != 0; }

std::FILE* OpenTerminalInput() { return std::fopen("/dev/tty", "r"); }

void ClearTerminalLine(std::FILE* stream) {
  std::fputs("\r\033[K", stream);
  std::fflush(stream);
}

#endif

}  // namespace cenlu

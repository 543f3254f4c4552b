/*
 * Starts detached programs, reads the program's own arguments and quotes text for the shell. On
 * Windows the arguments are joined into one command line that the started program splits again, so
 * QuoteArgument must mirror that splitting. Elsewhere a double fork detaches the program, and a
 * close-on-exec pipe brings back whether the exec worked.
 */
#include "platform/process.h"

#include "platform/files.h"
#include "platform/wide_text.h"
#include "text/encoding.h"

#ifdef _WIN32
#include <windows.h>
// needs windows.h first
#include <shellapi.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace cenlu {

#ifdef _WIN32
namespace {

using platform_internal::WideText;

// One argument quoted the way the C runtime splits a command line back into argv.
std::wstring QuoteArgument(const std::wstring& a) {
  // An empty argument still needs quotes, or it would vanish from the command line.
  if (!a.empty() && a.find_first_of(L" \t\n\v\"") == std::wstring::npos) return a;
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : a) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are special only before a quote: there the run is doubled and one more escapes
    // the quote, so a\"b becomes "a\\\"b". Before other characters the run is copied as it is.
    if (c == L'"')
      quoted.append(2 * backslashes + 1, L'\\');
    else
      quoted.append(backslashes, L'\\');
    backslashes = 0;
    quoted.push_back(c);
  }
  quoted.append(2 * backslashes, L'\\');
  quoted.push_back(L'"');
  return quoted;
}

}  // namespace

bool StartDetachedProcess(const std::string& program, const std::vector<std::string>& arguments,
                          const std::string& workingFolder) {
  if (program.empty() || !FileExists(program)) return false;
  std::wstring wideProgram = WideText(program);
  std::wstring commandLine = QuoteArgument(wideProgram);
  for (const std::string& a : arguments) commandLine += L" " + QuoteArgument(WideText(a));
  std::wstring folder = WideText(workingFolder);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  // CreateProcessW may write into the command line, hence the mutable buffer.
  if (!CreateProcessW(wideProgram.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                      DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP, nullptr,
                      folder.empty() ? nullptr : folder.c_str(), &startup, &info)) {
    return false;
  }
  // Closing the handles only gives up this process's references; the started program runs on.
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return true;
}

std::vector<std::string> ProgramArguments(int, char**) {
  std::vector<std::string> arguments;
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!wide) return arguments;
  for (int i = 0; i < count; ++i) {
    // With length -1 the count includes the terminating zero: "ab" gives 3, cut to 2 below. A
    // failed conversion gives an empty argument, so later ones keep their positions.
    int n = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
    std::string utf8(std::size_t(n > 0 ? n : 1), '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, utf8.data(), n, nullptr, nullptr);
    utf8.resize(utf8.size() - 1);  // the terminating zero
    arguments.push_back(utf8);
  }
  LocalFree(wide);
  return arguments;
}

// Windows runs any .exe it can read.
bool MakeExecutable(const std::string& path) { return FileExists(path); }

#else

bool StartDetachedProcess(const std::string& program, const std::vector<std::string>& arguments,
                          const std::string& workingFolder) {
  if (program.empty()) return false;
  const std::string nativeProgram = NativePath(program);
  const std::string nativeFolder =
      workingFolder.empty() ? std::string() : NativePath(workingFolder);
  std::vector<std::string> args;
  args.reserve(arguments.size() + 1);
  args.push_back(nativeProgram);
  for (const std::string& a : arguments) args.push_back(a);
  // These pointers lead into the strings of args, which must not change until the exec. The list
  // is built before the fork because the child may not allocate memory.
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  // The grandchild reports a failed exec through this pipe; a successful exec closes it.
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return false;

  pid_t child = fork();
  if (child < 0) {
    ::close(report[0]);
    ::close(report[1]);
    return false;
  }
  if (child == 0) {
    // Only async-signal-safe calls from here on.
    ::close(report[0]);
    // A new session separates the program from this one's terminal, so a hang-up there does not
    // reach it.
    setsid();
    pid_t grandchild = fork();
    if (grandchild < 0) {
      int e = errno;
      (void)!write(report[1], &e, sizeof e);
      _exit(1);
    }
    // _exit skips the exit handlers and stdio buffers copied from the parent, which would
    // otherwise run or be written twice.
    if (grandchild > 0) _exit(0);  // the grandchild is adopted by init: no zombie here
    if (!nativeFolder.empty() && chdir(nativeFolder.c_str()) != 0) {
      int e = errno;
      (void)!write(report[1], &e, sizeof e);
      _exit(127);
    }
    int devnull = open("/dev/null", O_RDWR);
    if (devnull >= 0) {
      dup2(devnull, 0);
      dup2(devnull, 1);
      dup2(devnull, 2);
      // If a standard descriptor was closed before, open may return 0, 1 or 2; closing that would
      // undo the redirection.
      if (devnull > 2) ::close(devnull);
    }
    execv(argv[0], argv.data());
    int e = errno;
    (void)!write(report[1], &e, sizeof e);
    _exit(127);
  }
  ::close(report[1]);
  int status = 0;
  // Reaps the first child, which exits right after its fork; a signal only restarts the wait.
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // The read sees the end of the pipe only when the last write end is closed, which is why the
  // parent closed its own copy first.
  int error = 0;
  ssize_t got;
  do {
    got = read(report[0], &error, sizeof error);
  } while (got < 0 && errno == EINTR);
  ::close(report[0]);
  // A failed fork, chdir or exec sends its errno, so got is then above 0.
  return got == 0;  // closed by a successful exec, nothing written
}

bool MakeExecutable(const std::string& path) { return chmod(NativePath(path).c_str(), 0755) == 0; }
#endif

#ifndef _WIN32
std::vector<std::string> ProgramArguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}
#endif

// A quote cannot be escaped inside single quotes, so each one closes the text, adds an escaped
// quote and opens it again: it's becomes 'it'\''s'. Empty text gives '', still one argument.
std::string ShellQuote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  quoted += "'";
  return quoted;
}

}  // namespace cenlu

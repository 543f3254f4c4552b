/*
 * Gives tests a private temporary folder, environment changes, fixture bytes, captured command
 * runs and timed waiting, with Windows and POSIX branches where the system calls differ.
 * RunCommand sends a shell's output into files in its own TempDir, waits for the shell to end,
 * reads the files back and lets the folder go on return. Files are read through Slurp, which
 * throws when one cannot be opened, so a missing fixture is reported with its path.
 */
#include "support/test_support.h"

#include "text/encoding.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/wait.h>
#endif

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace cenlu::test {
namespace fs = std::filesystem;

TempDir::TempDir() {
#ifdef _WIN32
  std::random_device random;
  for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
    fs::path candidate = fs::temp_directory_path() / ("cenlu-test-" + std::to_string(random()));
    std::error_code ec;
    // create_directory returns false for a name already taken as well as for an error, so path_ is
    // set only by the call that really made the folder.
    if (fs::create_directory(candidate, ec)) path_ = candidate.string();
  }
  if (path_.empty()) throw std::runtime_error("cannot create a temporary folder");
#else
  std::string tmpl = (fs::temp_directory_path() / "cenlu-test-XXXXXX").string();
  // mkdtemp writes the final name over the six X's, so it needs a writable string, and tmpl holds
  // the real path afterwards.
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
#endif
}

#ifdef _WIN32
static std::wstring WideFromUtf8(const std::string& text) {
  // The first call only measures. Empty text gives 0 here, and the second call is then left out.
  int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
  std::wstring wide(std::size_t(n > 0 ? n : 0), L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), wide.data(), n);
  return wide;
}

void SetEnv(const std::string& name, const std::string& value) {
  _wputenv_s(WideFromUtf8(name).c_str(), WideFromUtf8(value).c_str());
}

// The Windows runtime removes a variable that is given an empty value, so SetEnv with an empty
// value removes it here too; setenv in the other branch keeps an empty variable.
void UnsetEnv(const std::string& name) { _wputenv_s(WideFromUtf8(name).c_str(), L""); }
#else
void SetEnv(const std::string& name, const std::string& value) {
  setenv(name.c_str(), value.c_str(), 1);
}

void UnsetEnv(const std::string& name) { unsetenv(name.c_str()); }
#endif

TempDir::~TempDir() {
  std::error_code ec;
  // A test may have taken rights off the folder, and without them its entries cannot be listed or
  // removed. Only the folder itself gets them back, not folders inside it. Errors go to ec because
  // a destructor must not throw.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

static std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read fixture " + path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string ReadFixture(const std::string& relative) {
  return Slurp(std::string(CENLU_FIXTURES) + "/" + relative);
}

std::string ReadSharedFixture(const std::string& name) {
  return Slurp(std::string(CENLU_SHARED_FIXTURES) + "/" + name);
}

bool SharedFixturesPresent() { return fs::exists(CENLU_SHARED_FIXTURES); }

static std::string EscapeForSingleQuotes(const std::string& s) {
  std::string out;
  for (char c : s) {
    // A quote cannot be escaped inside single quotes, so the string is closed, an escaped quote
    // added and the string opened again: it's becomes it'\''s.
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out;
}

#ifdef _WIN32
int RunCommand(const std::string& command, std::string* out, std::string* err) {
  TempDir dir;
  std::string o = dir / "out", e = dir / "err";
  // With /s, cmd strips just the outermost pair of quotes, so the quotes around the two file names
  // survive.
  std::string full = "cmd /s /c \"" + command + " >\"" + o + "\" 2>\"" + e + "\" <NUL\"";
  int rc = _wsystem(WideFromUtf8(full).c_str());
  if (out) *out = Slurp(o);
  if (err) *err = Slurp(e);
  return rc;
}
#else
// The redirections stand outside the quoted command, so the output of a command with several
// parts, such as a; b, is captured whole.
int RunCommand(const std::string& command, std::string* out, std::string* err) {
  TempDir dir;
  std::string o = dir / "out", e = dir / "err";
  // setsid: no controlling terminal, so a program that would ask the person gives up
  // instead of waiting for someone at the terminal the tests were started from.
  std::string full =
      "setsid -w sh -c '" + EscapeForSingleQuotes(command) + "' >" + o + " 2>" + e + " </dev/null";
  int rc = std::system(full.c_str());
  if (out) *out = Slurp(o);
  if (err) *err = Slurp(e);
  if (rc == -1) return -1;
  // A run ended by signal 9 comes back as 137, the way shells report it.
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : 128 + WTERMSIG(rc);
}
#endif

bool WaitFor(const std::function<bool()>& condition, int milliseconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  // The condition is checked before the clock, so it runs at least once even with 0 milliseconds.
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

bool StaysFalse(const std::function<bool()>& condition, int milliseconds) {
  // A true result always costs the whole waiting time, so long times slow the tests down.
  return !WaitFor(condition, milliseconds);
}

bool HasFourByteCharacter(const std::string& text) {
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    auto lead = static_cast<unsigned char>(text[i]);
    auto next = static_cast<unsigned char>(text[i + 1]);
    // These bytes start no longer character, so the walk moves on by one. In B1 A6 94 39 FC 36, A6
    // is stepped over as a second byte, then 94 followed by the digit 39 gives true.
    if (lead < 0x81 || lead == 0xFF) continue;
    if (next >= 0x30 && next <= 0x39) return true;  // lead, digit: the four-byte form
    ++i;                                            // a double-byte character
  }
  return false;
}

bool SkipFourByteCase(const std::string& text) {
  return !FourByteCharactersSupported() && HasFourByteCharacter(text);
}

}  // namespace cenlu::test

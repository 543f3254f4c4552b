#pragma once
// Helpers shared by the tests: temporary folders, fixture files, running the program.

#include <functional>
#include <string>

namespace cenlu::test {

// A fresh folder under the system's temporary folder, removed when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  // Joined with the separator the program itself writes, so paths compare as it gives them.
  std::string operator/(const std::string& name) const {
#ifdef _WIN32
    return path_ + "\\" + name;
#else
    return path_ + "/" + name;
#endif
  }

 private:
  std::string path_;
};

// Bytes of a file under tests/fixtures, or of a real-world fixture under ../shared.
std::string ReadFixture(const std::string& relative);
std::string ReadSharedFixture(const std::string& name);
bool SharedFixturesPresent();

// Checks `condition` every few milliseconds until it holds (true) or `milliseconds` pass
// (false): waits on what the test needs instead of sleeping for a guessed time.
bool WaitFor(const std::function<bool()>& condition, int milliseconds = 10000);
// The opposite watch, for things that must not happen: true when `condition` stayed false for
// the whole time, false as soon as it holds.
bool StaysFalse(const std::function<bool()>& condition, int milliseconds);

// Sets or removes an environment variable of this process (the value is UTF-8).
void SetEnv(const std::string& name, const std::string& value);
void UnsetEnv(const std::string& name);

// Runs a command line through /bin/sh (cmd.exe on Windows), returns its exit code; stdout and
// stderr captured.
int RunCommand(const std::string& command, std::string* out = nullptr, std::string* err = nullptr);

// True when the byte text holds a four-byte GB18030 character. A Windows host without code
// page 54936 (Wine 8) converts byte text through code page 936, which has none: tests skip
// those cases there (text::FourByteCharactersSupported() says which host this is).
bool HasFourByteCharacter(const std::string& text);
// True when such a case cannot run on this host.
bool SkipFourByteCase(const std::string& text);

}  // namespace cenlu::test

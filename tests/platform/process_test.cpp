/*
 * Starts real programs through StartDetachedProcess and judges them by the file they leave in a
 * temporary working folder, since the call itself returns only whether the start worked. The
 * Windows half hands commands to the command interpreter; the other half writes small shell
 * scripts and marks them executable first. Both halves also check that starts which cannot work
 * return false. The last test sends difficult texts through a shell and compares what comes back.
 */
#include "platform/process.h"

#include "platform/files.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace cenlu {
namespace {

using test::TempDir;


#ifdef _WIN32
// Looks once more after the deadline, so a file that appears during the last 10 ms sleep still
// counts. It proves only that the file exists, not that its text is complete.
bool WaitForFile(const std::string& path, int milliseconds) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (!FileExists(path) && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return FileExists(path);
}

// Windows starts programs by their .exe; the command interpreter writes what it was given.
TEST(ProcessTest, StartsAProgramDetachedInItsFolder) {
  TempDir dir;
  std::string cmd = "c:\\windows\\system32\\cmd.exe";
  ASSERT_TRUE(FileExists(cmd));
  ASSERT_TRUE(StartDetachedProcess(cmd, {"/c", "echo a b>here.txt"}, dir.path()));
  ASSERT_TRUE(WaitForFile(dir / "here.txt", 20000));
  std::string text;
  // The redirection creates here.txt before echo has filled it, so the file is read up to 100
  // times, 20 ms apart, until the line end has arrived.
  for (int i = 0; i < 100 && text.find('\n') == std::string::npos; ++i) {
    ReadFileBytes(dir / "here.txt", text);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(text, "a b\r\n");
}

TEST(ProcessTest, MissingProgramIsReported) {
  TempDir dir;
  EXPECT_FALSE(StartDetachedProcess(dir / "missing.exe"));
  EXPECT_FALSE(StartDetachedProcess(""));
  EXPECT_FALSE(MakeExecutable(dir / "missing.exe"));
  // The program exists here, so only the missing working folder can make this start fail.
  EXPECT_FALSE(StartDetachedProcess("c:\\windows\\system32\\cmd.exe", {"/c", "exit"},
                                    dir / "no-such-folder"));
}
#else
TEST(ProcessTest, StartsAProgramDetachedInItsFolder) {
  TempDir dir;
  const std::string program = dir / "新版本.exe";
  // Writes its arguments into a file of its working folder.
  ASSERT_TRUE(WriteFileBytes(program, "#!/bin/sh\necho \"$1|$2\" > here.txt\n"));
  ASSERT_TRUE(MakeExecutable(program));
  ASSERT_TRUE(StartDetachedProcess(program, {"a b", "it's"}, dir.path()));
  // The program runs on its own: wait for its whole line, not only for the file.
  std::string text;
  ASSERT_TRUE(test::WaitFor(
      [&] { return ReadFileBytes(dir / "here.txt", text) && text.find('\n') != std::string::npos; },
      5000));
  EXPECT_EQ(text, "a b|it's\n");
}

TEST(ProcessTest, MissingOrNotExecutableProgramIsReported) {
  TempDir dir;
  EXPECT_FALSE(StartDetachedProcess(dir / "missing.exe"));
  EXPECT_FALSE(StartDetachedProcess(""));
  const std::string plain = dir / "plain.exe";
  ASSERT_TRUE(WriteFileBytes(plain, "#!/bin/sh\ntouch ran\n"));
  EXPECT_FALSE(StartDetachedProcess(plain, {}, dir.path()));  // no execute permission
  EXPECT_FALSE(MakeExecutable(dir / "missing.exe"));
  EXPECT_TRUE(MakeExecutable(plain));
  // The file is executable by now, so the refusal comes from the folder alone.
  EXPECT_FALSE(StartDetachedProcess(plain, {}, dir / "no-such-folder"));
}

#endif

#ifndef _WIN32
TEST(ProcessTest, ShellQuoteKeepsEveryCharacter) {
  const std::string texts[] = {"plain", "a b", "it's", "$(touch x); `y` \"z\" \\ *", "岑鹭", ""};
  for (const std::string& t : texts) {
    std::string out;
    // Without proper quoting the shell would run $(touch x) and print its empty output instead of
    // the text. printf %s adds no line end, so the output must equal the text exactly.
    ASSERT_EQ(test::RunCommand("printf %s " + ShellQuote(t), &out), 0) << t;
    EXPECT_EQ(out, t);
  }
}
#endif

}  // namespace
}  // namespace cenlu

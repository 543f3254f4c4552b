#include "platform/process.h"

#include "platform/files.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace cenlu {
namespace {

using test::TempDir;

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
  EXPECT_FALSE(StartDetachedProcess(plain, {}, dir / "no-such-folder"));
}

TEST(ProcessTest, ShellQuoteKeepsEveryCharacter) {
  const std::string texts[] = {"plain", "a b", "it's", "$(touch x); `y` \"z\" \\ *", "岑鹭", ""};
  for (const std::string& t : texts) {
    std::string out;
    ASSERT_EQ(test::RunCommand("printf %s " + ShellQuote(t), &out), 0) << t;
    EXPECT_EQ(out, t);
  }
}

}  // namespace
}  // namespace cenlu

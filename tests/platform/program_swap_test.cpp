#include "platform/program_swap.h"

#include "platform/files.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cenlu {
namespace {

using test::TempDir;

std::string Bytes(const std::string& path) {
  std::string bytes;
  return ReadFileBytes(path, bytes) ? bytes : "(missing)";
}

std::vector<std::string> SetAside(const TempDir& dir, const std::string& name) {
  std::vector<std::string> found;
  ListFolder(dir.path(), name + ".*.old", found, true);
  return found;
}

TEST(ProgramSwapTest, NewFileTakesTheNameAndTheOldOneWaitsAside) {
  TempDir dir;
  const std::string program = dir / "岑鹭 数据包.exe";  // a Chinese name with a blank
  const std::string fresh = dir / "岑鹭CR用品宝贝复制数据包处理工具6.8.exe";
  ASSERT_TRUE(WriteFileBytes(program, "old"));
  ASSERT_TRUE(WriteFileBytes(fresh, "new"));
  ProgramSwap swap = SwapProgramFile(program, fresh);
  ASSERT_TRUE(swap.done());
  EXPECT_EQ(Bytes(program), "new");
  EXPECT_FALSE(FileExists(fresh));
  EXPECT_EQ(SetAside(dir, FileNameOf(program)), std::vector<std::string>{swap.setAside});
  EXPECT_EQ(Bytes(swap.setAside), "old");
  EXPECT_EQ(swap.setAside.rfind(program + ".", 0), 0u) << swap.setAside;

  // Another program's files and the program itself are never taken for set-aside files.
  ASSERT_TRUE(WriteFileBytes(dir / "cenlu.exe.1.old", "another program's"));
  ASSERT_TRUE(WriteFileBytes(program + ".old", "no unique part"));
  EXPECT_EQ(RemoveSetAsidePrograms(program), 1u);
  EXPECT_FALSE(FileExists(swap.setAside));
  EXPECT_EQ(Bytes(program), "new");
  EXPECT_TRUE(FileExists(dir / "cenlu.exe.1.old"));
  EXPECT_TRUE(FileExists(program + ".old"));
  EXPECT_EQ(RemoveSetAsidePrograms(program), 0u);
}

TEST(ProgramSwapTest, UndoPutsBothFilesBack) {
  TempDir dir;
  const std::string program = dir / "cenlu-gui.exe";
  const std::string fresh = dir / "new.exe";
  ASSERT_TRUE(WriteFileBytes(program, "old"));
  ASSERT_TRUE(WriteFileBytes(fresh, "new"));
  ProgramSwap swap = SwapProgramFile(program, fresh);
  ASSERT_TRUE(swap.done());
  ASSERT_TRUE(UndoProgramSwap(program, fresh, swap));
  EXPECT_EQ(Bytes(program), "old");
  EXPECT_EQ(Bytes(fresh), "new");
  EXPECT_TRUE(SetAside(dir, "cenlu-gui.exe").empty());
}

TEST(ProgramSwapTest, AFailedStepLeavesTheProgramInPlace) {
  TempDir dir;
  const std::string program = dir / "cenlu-gui.exe";
  ASSERT_TRUE(WriteFileBytes(program, "old"));
  struct Case {
    const char* what;
    std::string programPath;
    std::string newPath;
    ProgramSwap::Failure failure;
  } cases[] = {
      {"no program to set aside", dir / "missing.exe", dir / "new.exe",
       ProgramSwap::Failure::kSetAside},
      {"no new file to move in", program, dir / "never-downloaded.exe",
       ProgramSwap::Failure::kMoveIn},
  };
  ASSERT_TRUE(WriteFileBytes(dir / "new.exe", "new"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProgramSwap swap = SwapProgramFile(c.programPath, c.newPath);
    EXPECT_EQ(swap.failure, c.failure);
    EXPECT_TRUE(swap.setAside.empty());
    EXPECT_FALSE(UndoProgramSwap(c.programPath, c.newPath, swap));
    EXPECT_EQ(Bytes(program), "old");
    EXPECT_EQ(Bytes(dir / "new.exe"), "new");
    EXPECT_TRUE(SetAside(dir, "cenlu-gui.exe").empty());
  }
}

}  // namespace
}  // namespace cenlu

#include "platform/paths.h"

#include "platform/files.h"
#include "support/test_support.h"
#include "text/encoding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cenlu {
namespace {

using test::TempDir;

// The link list and failure list go beside the program only when it may write there (not in
// an install under Program Files): otherwise into the working folder.
TEST(ProgramFolderTest, AFolderThatTakesNoFileGivesTheWorkingFolder) {
  TempDir dir;
  TempDir work;
  test::SetEnv("CENLU_WORK_DIR", GbkToUtf8(work.path()));
  ASSERT_TRUE(WriteFileBytes(dir / "a file", "not a folder"));
  struct Case {
    const char* what;
    std::string folder;
    std::string expected;
    bool existingFolder = false;  // checked, so the case shows what it says
  } cases[] = {
      {"writable", dir.path(), dir.path()},
      {"missing", dir / "missing", work.path()},
      {"a file, not a folder", dir / "a file", work.path()},
      {"empty", "", work.path()},
  // A folder that exists and refuses every new file, even root's (the tests may run as
  // root, whom no permission bits stop): the kernel's process folder.
#ifdef _WIN32
      {"read-only folder", "Z:\\proc", work.path(), true},
#else
      {"read-only folder", "/proc", work.path(), true},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.existingFolder) {
      ASSERT_TRUE(FolderExists(c.folder));
    }
    EXPECT_EQ(ProgramFolderOrWorkDir(c.folder), c.expected);
  }
  // The trial file is gone again.
  std::vector<std::string> left;
  ListFolder(dir.path(), "*", left, false);
  EXPECT_EQ(left, std::vector<std::string>{"a file"});
  test::UnsetEnv("CENLU_WORK_DIR");
}

}  // namespace
}  // namespace cenlu

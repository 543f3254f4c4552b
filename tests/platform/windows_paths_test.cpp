// What only Windows has: backslash paths, drive letters, paths longer than 260 characters,
// the console's encoding and the d: drive fallback.
#ifdef _WIN32

#include "platform/console.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "support/test_support.h"
#include "text/encoding.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>

namespace cenlu {
namespace {

TEST(WindowsPaths, BackslashNamesAndExtensions) {
  struct Case {
    std::string path, name, extension;
  } cases[] = {
      {"d:\\岑鹭数据包\\宝贝.csv", "宝贝.csv", ".csv"},
      {"d:/岑鹭数据包/宝贝.csv", "宝贝.csv", ".csv"},
      {"d:\\a.b\\c", "c", ""},
      // 0x5C is the second byte of this character, not a separator.
      {"d:\\a\\x\x81\x5C.jpg", "x\x81\x5C.jpg", ".jpg"},
      {"d:\\", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FileNameOf(c.path), c.name) << c.path;
    EXPECT_EQ(PathExtensionOf(c.path), c.extension) << c.path;
  }
  EXPECT_EQ(WithTrailingBackslash("d:\\岑鹭数据包"), "d:\\岑鹭数据包\\");
  EXPECT_EQ(WithTrailingBackslash("d:\\岑鹭数据包\\"), "d:\\岑鹭数据包\\");
  // The last byte is 0x5C but belongs to the two-byte character before it, so a separator must
  // still be added. A check of the last byte alone would leave it out.
  EXPECT_EQ(WithTrailingBackslash("d:\\\x81\x5C"), "d:\\\x81\x5C\\");
}

// Every file operation on a path with spaces, Chinese characters and more than 260 characters.
TEST(WindowsPaths, LongChinesePathsWithSpaces) {
  test::TempDir dir;
  std::string folder = dir.path();
  for (int i = 0; folder.size() < 320; ++i) folder += "\\岑鹭 数据包 " + std::to_string(i);
  ASSERT_EQ(CreateFolderPath(folder), 1);
  // A folder that is already there is no failure: the first call returns 1 for a new folder, the
  // second 0.
  EXPECT_EQ(CreateFolderPath(folder), 0);
  ASSERT_TRUE(FolderExists(folder));
  const std::string file = folder + "\\宝贝 图片.jpg";
  ASSERT_TRUE(WriteFileBytes(file, "bytes"));
  EXPECT_TRUE(FileExists(file));
  EXPECT_FALSE(FolderExists(file));
  EXPECT_EQ(FileSize(file), 5);
  std::string back;
  ASSERT_TRUE(ReadFileBytes(file, back));
  EXPECT_EQ(back, "bytes");
  std::vector<std::string> names;
  // The upper-case pattern has to find the lower-case extension, and the list holds the bare file
  // name without its folder.
  EXPECT_EQ(ListFolder(folder, "*.JPG", names, false), 1u);
  EXPECT_EQ(names, std::vector<std::string>{"宝贝 图片.jpg"});
  ASSERT_TRUE(CopyFileTo(file, folder + "\\副本.jpg"));
  // Only the copy is moved, so the original is still there for the stamp and deletion checks
  // below.
  ASSERT_TRUE(MoveFileTo(folder + "\\副本.jpg", folder + "\\改名.jpg"));
  EXPECT_FALSE(FileExists(folder + "\\副本.jpg"));
  EXPECT_EQ(FileSize(folder + "\\改名.jpg"), 5);
  FileStamp stamp = StampOf(file);
  EXPECT_TRUE(stamp.exists);
  EXPECT_EQ(stamp.size, 5);
  EXPECT_TRUE(DeleteFileAt(file));
  EXPECT_FALSE(FileExists(file));
  EXPECT_FALSE(StampOf(file).exists);
}

TEST(WindowsPaths, WildcardsMatchCharactersInEitherCase) {
  test::TempDir dir;
  for (const char* name : {"a.csv", "B.CSV", "宝贝.csv", "宝贝.csvx", "x.txt"})
    ASSERT_TRUE(WriteFileBytes(dir.path() + "\\" + name, "x"));
  // Each ? stands for one character, not one byte: ?.csv finds a.csv and B.CSV but not the
  // two-character 宝贝.csv, while 宝?.csv finds it although 贝 takes two bytes. *.csv finds those
  // three and leaves out .csvx.
  struct Case {
    std::string pattern;
    std::size_t count;
  } cases[] = {{"*.csv", 3}, {"?.csv", 2}, {"宝?.csv", 1}, {"宝贝.*", 2}, {"*", 5}, {"*.bmp", 0}};
  for (const auto& c : cases) {
    std::vector<std::string> names;
    EXPECT_EQ(ListFolder(dir.path(), c.pattern, names, true), c.count) << c.pattern;
  }
}

TEST(WindowsPaths, DriveFallbackOfWorkingFolderAndSettings) {
  // A set variable takes the place of the drive rule, as the end of this test shows, so they are
  // cleared before the rule is checked.
  test::UnsetEnv("CENLU_WORK_DIR");
  test::UnsetEnv("CENLU_SETTINGS");
  test::UnsetEnv("CENLU_CONFIG");
  wchar_t system[MAX_PATH];
  ASSERT_GT(GetSystemDirectoryW(system, MAX_PATH), 0u);
  // Setting bit 0x20 makes the letter lower case: C is 0x43 and becomes 0x63, c.
  EXPECT_TRUE(DriveUsable(char(system[0] | 0x20)));  // the system's own drive
  DWORD drives = GetLogicalDrives();
  char missing = 0;
  // Bit 0 of the mask is drive a, so q is bit 16. The loop stops at the first letter without a
  // drive; if all nine from q to y are taken, the assertion below ends the test.
  for (char letter = 'q'; letter <= 'y' && !missing; ++letter)
    if (!(drives & (1u << (letter - 'a')))) missing = letter;
  ASSERT_NE(missing, 0);
  EXPECT_FALSE(DriveUsable(missing));

  // The expected result depends on the machine. With a usable d: drive there is nothing to report;
  // without one both paths move to the user's profile folder and the notice has to name it.
  if (DriveUsable('d')) {
    EXPECT_EQ(WorkDir(), "d:\\岑鹭数据包");
    EXPECT_EQ(SettingsFile(), "d:\\senlu.ini");
    EXPECT_EQ(FallbackNotice(), "");
  } else {
    // Utf16ToGbk takes UTF-16 as plain bytes, hence the cast and a length of two bytes for each
    // wchar_t.
    std::string profile =
        Utf16ToGbk(std::string(reinterpret_cast<const char*>(_wgetenv(L"USERPROFILE")),
                               2 * wcslen(_wgetenv(L"USERPROFILE"))));
    EXPECT_EQ(WorkDir(), profile + "\\岑鹭数据包");
    EXPECT_EQ(SettingsFile(), profile + "\\senlu.ini");
    EXPECT_NE(FallbackNotice().find(profile), std::string::npos);
  }
  // The variables are given as UTF-8, while the functions return GBK byte text that compares equal
  // to the plain literals.
  test::SetEnv("CENLU_WORK_DIR", GbkToUtf8("e:\\工作"));
  test::SetEnv("CENLU_SETTINGS", GbkToUtf8("e:\\设置.ini"));
  EXPECT_EQ(WorkDir(), "e:\\工作");
  EXPECT_EQ(SettingsFile(), "e:\\设置.ini");
  EXPECT_EQ(ConfigFile(), "e:\\工作\\cenlu.ini");
  EXPECT_EQ(FallbackNotice(), "");
  // The environment belongs to the whole process, so values left here would change the paths seen
  // by later tests.
  test::UnsetEnv("CENLU_WORK_DIR");
  test::UnsetEnv("CENLU_SETTINGS");
}

// A file is no console: byte text goes out unchanged, so a redirected run writes GB18030.
TEST(WindowsConsole, RedirectedTextIsByteText) {
  test::TempDir dir;
  const std::string path = dir.path() + "\\out.txt";
  // Binary mode stops the C library from turning \n into \r\n, which would break the byte
  // comparison.
  std::FILE* f = OpenFile(path, "wb");
  ASSERT_NE(f, nullptr);
  EXPECT_FALSE(IsTerminal(f));
  WriteText(f, "处理完成 点击复制(岑鹭)\n");
  // Closing writes out what the stream still buffers, so it has to come before the file is read
  // back.
  std::fclose(f);
  std::string bytes;
  ASSERT_TRUE(ReadFileBytes(path, bytes));
  EXPECT_EQ(bytes, "处理完成 点击复制(岑鹭)\n");
}

TEST(WindowsProgram, ExecutableAndProgramFolder) {
  std::string exe = ExecutablePath();
  EXPECT_EQ(PathExtensionOf(exe), ".exe");
  EXPECT_TRUE(FileExists(exe));
  test::UnsetEnv("CENLU_WORK_DIR");
  // This holds only while CENLU_WORK_DIR is unset, because that variable replaces the program
  // folder, as the next check shows.
  EXPECT_EQ(WithTrailingBackslash(ProgramFolder()) + FileNameOf(exe), exe);
  test::SetEnv("CENLU_WORK_DIR", GbkToUtf8("e:\\工作"));
  EXPECT_EQ(ProgramFolder(), "e:\\工作");
  test::UnsetEnv("CENLU_WORK_DIR");
}

}  // namespace
}  // namespace cenlu

#endif  // _WIN32

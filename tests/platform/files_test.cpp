#include "platform/files.h"

#include "platform/clock.h"
#include "platform/config.h"
#include "platform/paths.h"
#include "support/test_support.h"
#include "text/encoding.h"

#include <gtest/gtest.h>

#include <algorithm>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace cenlu {
namespace {

TEST(FileNames, NameAndExtension) {
  struct Case {
    std::string path, name, stem, extension;
  } cases[] = {
      {"/a/b/c.jpg", "c.jpg", "c", ".jpg"},
      {"/a/b.d/c", "c", "c", ""},
      {"c.tar.gz", "c.tar.gz", "c.tar", ".gz"},
      {"/a/图片.tbi", "图片.tbi", "图片", ".tbi"},
      {"/a/", "", "", ""},
      {"", "", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FileNameOf(c.path), c.name) << c.path;
    EXPECT_EQ(FileNameOf(c.path, false), c.stem) << c.path;
    EXPECT_EQ(PathExtensionOf(c.path), c.extension) << c.path;
  }
}

TEST(Folders, CreateListAndSizes) {
  test::TempDir dir;
  const std::string base = Utf8ToGbk(dir.path());
  EXPECT_EQ(CreateFolderPath("   "), -1);
  EXPECT_EQ(CreateFolderPath(base + "/新/a/b/"), 1);
  EXPECT_EQ(CreateFolderPath("  " + base + "/新/a/b  "), 0);
  EXPECT_TRUE(FolderExists(base + "/新/a/b"));
  ASSERT_TRUE(WriteFileBytes(base + "/新/1.jpg", "abc"));
  ASSERT_TRUE(WriteFileBytes(base + "/新/2.png", ""));
  EXPECT_EQ(FileSize(base + "/新/1.jpg"), 3);
  EXPECT_EQ(FileSize(base + "/新/none"), -1);
  EXPECT_EQ(FileSize(base + "/新"), -1);

  std::vector<std::string> names{"kept"};
  EXPECT_EQ(ListFolder(base + "/新", "*.jpg", names, false), 2u);  // appends
  EXPECT_EQ(names[1], "1.jpg");
  std::vector<std::string> all;
  ListFolder(base + "/新/", "*.*", all, true);
  std::sort(all.begin(), all.end());
  EXPECT_EQ(all, (std::vector<std::string>{base + "/新/1.jpg", base + "/新/2.png"}));
  std::vector<std::string> none;
  EXPECT_EQ(ListFolder(base + "/missing", "*", none, true), 0u);

  std::string bytes = "stale";
  EXPECT_FALSE(ReadFileBytes(base + "/新", bytes));  // a folder is no file
  EXPECT_FALSE(WriteFileBytes(base + "/missing/x", "y"));
  EXPECT_TRUE(CopyFileTo(base + "/新/1.jpg", base + "/新/a/copy.jpg"));
  EXPECT_FALSE(CopyFileTo(base + "/新/1.jpg", base + "/新/a/copy.jpg", false));
  EXPECT_TRUE(MoveFileTo(base + "/新/a/copy.jpg", base + "/新/a/moved.jpg"));
  EXPECT_TRUE(FileExists(base + "/新/a/moved.jpg"));
  EXPECT_TRUE(DeleteFileAt(base + "/新/a/moved.jpg"));
  EXPECT_FALSE(FileExists(base + "/新/a/moved.jpg"));
}

TEST(Clock, MillisecondText) {
  EXPECT_EQ(MillisText(1577836800000), "1577836800000");  // 2020-01-01 00:00:00 UTC
  std::string now = NowMillis();
  EXPECT_EQ(now.size(), 13u);
  EXPECT_EQ(now.find_first_not_of("0123456789"), std::string::npos);
}

// New files are created, never opened over an earlier one; renames never replace.
TEST(Files, NewFilesAndRenamesNeverReplace) {
  test::TempDir dir;
  const std::string path = dir.path() + "/宝贝.csv";
  ASSERT_TRUE(WriteFileBytes(path, "old bytes"));
  EXPECT_EQ(CreateNewFile(path), nullptr);
  std::string bytes;
  ASSERT_TRUE(ReadFileBytes(path, bytes));
  EXPECT_EQ(bytes, "old bytes");

  const std::string fresh = dir.path() + "/新.csv";
  std::FILE* f = CreateNewFile(fresh);
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(std::fwrite("new", 1, 3, f), 3u);
  std::fclose(f);
  EXPECT_FALSE(RenameNoReplace(fresh, path));
  ASSERT_TRUE(ReadFileBytes(path, bytes));
  EXPECT_EQ(bytes, "old bytes");
  const std::string moved = dir.path() + "/移.csv";
  EXPECT_TRUE(RenameNoReplace(fresh, moved));
  EXPECT_FALSE(FileExists(fresh));
  ASSERT_TRUE(ReadFileBytes(moved, bytes));
  EXPECT_EQ(bytes, "new");

  EXPECT_TRUE(CreateNewFolder(dir.path() + "/包"));
  EXPECT_FALSE(CreateNewFolder(dir.path() + "/包"));
  EXPECT_FALSE(CreateNewFolder(path));
}

// A replaced file is whole before and after; nothing is left beside it.
TEST(Files, ReplaceFileBytesKeepsTheOldFileUntilTheNewOneIsWhole) {
  test::TempDir dir;
  const std::string path = dir.path() + "/senlu.ini";
  ASSERT_TRUE(ReplaceFileBytes(path, "first", true));
#ifndef _WIN32
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
#endif
  ASSERT_TRUE(ReplaceFileBytes(path, "second"));
  std::string bytes;
  ASSERT_TRUE(ReadFileBytes(path, bytes));
  EXPECT_EQ(bytes, "second");
#ifndef _WIN32
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);  // kept on replacement
#endif
  std::vector<std::string> entries;
  ListFolder(dir.path(), "*", entries, false);
  EXPECT_EQ(entries, std::vector<std::string>{"senlu.ini"});
  // A folder that refuses the temporary file: the old file is untouched.
  EXPECT_FALSE(ReplaceFileBytes(dir.path() + "/no-such-folder/senlu.ini", "x"));

  // A crash between writing and renaming leaves the old file whole.
  struct Crash {};
  gBeforeReplaceRenameForTests = [] { throw Crash{}; };
  EXPECT_THROW((void)ReplaceFileBytes(path, "third, never named"), Crash);
  gBeforeReplaceRenameForTests = nullptr;
  ASSERT_TRUE(ReadFileBytes(path, bytes));
  EXPECT_EQ(bytes, "second");
}

// Files with secrets are the user's alone: made private, they are no longer readable by
// others; the check sees a file that others may read.
TEST(Files, PrivateFilesAreTheUsersAlone) {
  test::TempDir dir;
  const std::string path = dir.path() + "/cenlu.ini";
  ASSERT_TRUE(WriteFileBytes(path, "[database]\npassword=x\n"));
#ifndef _WIN32
  ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
#endif
  EXPECT_TRUE(ReadableByOthers(path));  // a new file takes the folder's or the umask's access
  ASSERT_TRUE(MakePrivateToUser(path));
#ifdef _WIN32
  // Wine accepts an access list but reads back one made from the Unix mode bits (Everyone
  // may read): what the list holds afterwards can only be seen on Windows itself.
  if (GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr)
    GTEST_SKIP() << "Wine does not keep file access lists";
#endif
  EXPECT_FALSE(ReadableByOthers(path));
  std::string bytes;
  ASSERT_TRUE(ReadFileBytes(path, bytes));  // and the user still reads it
  EXPECT_EQ(bytes, "[database]\npassword=x\n");

  const std::string store = dir.path() + "/cookies.txt";
  ASSERT_TRUE(EnsurePrivateFile(store, "# Netscape HTTP Cookie File\n"));
  EXPECT_FALSE(ReadableByOthers(store));
  // Replaced whole, a private file stays private.
  ASSERT_TRUE(ReplaceFileBytes(store, "# Netscape HTTP Cookie File\n.taobao.com\n"));
  EXPECT_FALSE(ReadableByOthers(store));
}

// Names from addresses, pages and packages: each hostile form becomes one plain name.
TEST(SafeFileNames, HostileFormsStayOneNameInTheFolder) {
  struct Case {
    std::string name, safe;
  } cases[] = {
      {"1.jpg", "1.jpg"},
      {"宝贝图片.png", "宝贝图片.png"},
      {"c-0-k-800-j-1...http..-h-x.jpg", "c-0-k-800-j-1...http..-h-x.jpg"},
      {"a/b", "a-b"},
      {"x\\..\\..\\..\\岑鹭数据包\\cenlu.ini", "x-..-..-..-岑鹭数据包-cenlu.ini"},
      {"../../etc/passwd", "..-..-etc-passwd"},
      {"..", "_"},
      {".", "_"},
      {"...", "_"},
      {"", "_"},
      {"C:evil.exe", "C-evil.exe"},
      {"d:\\x", "d--x"},
      {"file.jpg:stream", "file.jpg-stream"},
      {"CON", "_CON"},
      {"nul.txt", "_nul.txt"},
      {"Com1.jpg", "_Com1.jpg"},
      {"LPT9", "_LPT9"},
      {"AUX .jpg", "_AUX .jpg"},
      {"CONSOLE.jpg", "CONSOLE.jpg"},
      {"COM10", "COM10"},
      {"name. . ", "name"},
      {"a\tb\r\nc\x01\x7F.jpg", "abc.jpg"},
      // 0x5C as the second byte of a character is part of the character.
      {"x\x81\x5C.jpg", "x\x81\x5C.jpg"},
      // A byte that starts no character goes: it must not pair with the next one once the
      // control characters between them are gone, which would free a 0x5C.
      {std::string("x \xC8\0\x0F\x81\x5C.j.g", 11), "x \x81\x5C.j.g"},
      {"a\x80" "b\xFF", "ab"},
  };
  test::TempDir dir;
  const std::string folder = Utf8ToGbk(dir.path()) + kPathSeparator + "web";
  ASSERT_EQ(CreateFolderPath(folder), 1);
  for (const Case& c : cases) {
    const std::string safe = SafeFileName(c.name);
    EXPECT_EQ(safe, c.safe) << c.name;
    EXPECT_EQ(SafeFileName(safe), safe) << c.name;  // a safe name stays as it is
    const std::string path = folder + kPathSeparator + safe;
    EXPECT_TRUE(IsDirectlyInside(folder, path)) << c.name;
    ASSERT_TRUE(WriteFileBytes(path, "x")) << c.name;
    EXPECT_TRUE(FileExists(path)) << c.name;
  }
  // Everything written is in the folder itself, nothing above it.
  std::vector<std::string> above;
  ListFolder(Utf8ToGbk(dir.path()), "*", above, false);
  EXPECT_EQ(above, std::vector<std::string>{"web"});
}

TEST(SafeFileNames, ResolvedParentCheck) {
  test::TempDir dir;
  const std::string folder = Utf8ToGbk(dir.path()) + kPathSeparator + "row";
  ASSERT_EQ(CreateFolderPath(folder + kPathSeparator + "web"), 1);
  const char sep = kPathSeparator;
  EXPECT_TRUE(IsDirectlyInside(folder, folder + sep + "1.jpg"));
  EXPECT_TRUE(IsDirectlyInside(folder + sep, folder + sep + "1.jpg"));
  EXPECT_FALSE(IsDirectlyInside(folder, folder + sep + "web" + sep + "1.jpg"));
  EXPECT_FALSE(IsDirectlyInside(folder, folder + sep + ".." + sep + "1.jpg"));
  EXPECT_FALSE(
      IsDirectlyInside(folder, folder + sep + "web" + sep + ".." + sep + ".." + sep + "x"));
  EXPECT_FALSE(IsDirectlyInside(folder, folder));
#ifdef _WIN32
  EXPECT_FALSE(IsDirectlyInside(folder, folder + "\\x\\..\\..\\cenlu.ini"));
  EXPECT_FALSE(IsDirectlyInside(folder, folder + "\\1.jpg:stream"));
  EXPECT_TRUE(IsDirectlyInside(folder, folder + "/1.jpg"));
#else
  // A link in the folder that points elsewhere is not a place inside it.
  ASSERT_EQ(::symlink("/tmp", (dir.path() + "/row/out").c_str()), 0);
  EXPECT_FALSE(IsDirectlyInside(folder, folder + "/out/x.jpg"));
  EXPECT_FALSE(IsDirectlyInside(folder, folder + "/out"));
#endif
}

TEST(SafeFileNames, NetworkPaths) {
  struct Case {
    std::string path;
    bool network;
  } cases[] = {
      {"\\\\server\\share\\a.jpg", true},
      {"//server/share/a.jpg", true},
      {"\\\\?\\UNC\\server\\share\\a.jpg", true},
      {"\\\\.\\pipe\\x", true},
      {"/\\server\\share", true},
      {"/home/a/1.jpg", false},
      {"C:\\a\\1.jpg", false},
      {"C:/a/1.jpg", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsNetworkPath(c.path), c.network) << c.path;
}

TEST(Config, IniTextAndWorkingFolder) {
  Config c = Config::FromText(
      "; comment\n[network]\nconnect_to = ::127.0.0.1:1 \r\n[database]\nport=4684\nuser=\n# x\nbad "
      "line\n");
  EXPECT_EQ(c.Get("network", "connect_to"), "::127.0.0.1:1");
  EXPECT_EQ(c.WholeNumber(kDatabasePortSetting), 4684);
  EXPECT_EQ(c.Get("database", "user", "fallback"), "fallback");  // empty takes the fallback
  EXPECT_EQ(c.Get("nothing", "here"), "");

  test::TempDir dir;
  test::SetEnv("CENLU_WORK_DIR", (dir.path() + "/work/"));
  test::UnsetEnv("CENLU_CONFIG");
  const std::string work = dir.path() + "/work";
  EXPECT_EQ(WorkDir(), work);
  EXPECT_EQ(ConfigFile(), work + kPathSeparator + "cenlu.ini");
  EXPECT_EQ(DiagnosticFile(), work + kPathSeparator + "新建文本文档0.txt");
  test::UnsetEnv("CENLU_WORK_DIR");

  ASSERT_TRUE(WriteFileBytes(dir.path() + "/cenlu.ini", "[a]\nb=c\n"));
#ifndef _WIN32
  chmod((dir.path() + "/cenlu.ini").c_str(), 0644);
  EXPECT_TRUE(ConfigReadableByOthers(dir.path() + "/cenlu.ini"));
  chmod((dir.path() + "/cenlu.ini").c_str(), 0600);
  EXPECT_FALSE(ConfigReadableByOthers(dir.path() + "/cenlu.ini"));
#endif
  EXPECT_EQ(Config::FromFile(dir.path() + "/cenlu.ini").Get("a", "b"), "c");
}

}  // namespace
}  // namespace cenlu

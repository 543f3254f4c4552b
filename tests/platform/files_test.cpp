#include "platform/files.h"

#include "platform/clock.h"
#include "platform/config.h"
#include "platform/paths.h"
#include "support/test_support.h"
#include "text/encoding.h"

#include <gtest/gtest.h>

#include <algorithm>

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

// A package being written is held: a second writer is refused until the first one closes.
TEST(Files, ExclusiveWriterHoldsTheFile) {
  test::TempDir dir;
  const std::string path = dir.path() + "/宝贝.csv";
  ASSERT_TRUE(WriteFileBytes(path, "old bytes"));
  std::FILE* first = OpenExclusiveForWriting(path);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(FileSize(path), 0);  // truncated once it is ours
  EXPECT_EQ(OpenExclusiveForWriting(path), nullptr);
  std::string bytes;
  EXPECT_TRUE(ReadFileBytes(path, bytes));  // readers are welcome
  ASSERT_EQ(std::fwrite("new", 1, 3, first), 3u);
  std::fclose(first);
  std::FILE* second = OpenExclusiveForWriting(path);
  ASSERT_NE(second, nullptr);
  std::fclose(second);
}

TEST(Config, IniTextAndWorkingFolder) {
  Config c = Config::FromText(
      "; comment\n[network]\nconnect_to = ::127.0.0.1:1 \r\n[database]\nport=4684\nuser=\n# x\nbad "
      "line\n");
  EXPECT_EQ(c.Get("network", "connect_to"), "::127.0.0.1:1");
  EXPECT_EQ(c.GetInt("database", "port", 0), 4684);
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
#endif
  EXPECT_FALSE(ConfigReadableByOthers(dir.path() + "/cenlu.ini"));
  EXPECT_EQ(Config::FromFile(dir.path() + "/cenlu.ini").Get("a", "b"), "c");
}

}  // namespace
}  // namespace cenlu

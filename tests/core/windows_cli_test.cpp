// End-to-end runs of cenlu.exe on Windows (under Wine in the tests): long Chinese paths with
// spaces, refused output folders, redirected output in byte text, and the golden packages.
#ifdef _WIN32

#include "core/package_format.h"
#include "media/description_cleanup.h"
#include "platform/files.h"
#include "support/golden.h"
#include "support/picture_server.h"
#include "support/test_support.h"
#include "text/encoding.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>

namespace cenlu {
namespace {
namespace fs = std::filesystem;

std::string Quote(const std::string& s) { return "\"" + s + "\""; }

// Byte text of a folder name that no drive of this machine has.
std::string MissingDrive() {
  DWORD drives = GetLogicalDrives();
  for (char letter = 'q'; letter <= 'y'; ++letter)
    if (!(drives & (1u << (letter - 'a')))) return std::string(1, letter) + ":\\cenlu";
  return "";
}

class WindowsCli : public testing::Test {
 protected:
  void SetUp() override {
    server_.PutFolder(std::string(CENLU_SOURCE_DIR) + "/examples");
    config_ = server_.InstallConfig(work_.path());
    test::SetEnv("CENLU_WORK_DIR", work_.path());
    test::SetEnv("CENLU_SETTINGS", work_ / "senlu.ini");
    test::SetEnv("CENLU_CONFIG", config_);
  }
  void TearDown() override {
    for (const char* name : {"CENLU_WORK_DIR", "CENLU_SETTINGS", "CENLU_CONFIG"})
      test::UnsetEnv(name);
  }
  // Arguments are byte text; redirected output comes back as byte text too.
  int Run(const std::string& args, std::string* out = nullptr, std::string* err = nullptr) {
    std::string program = std::string("Z:") + CENLU_BINARY;
    return test::RunCommand(GbkToUtf8(Quote(program) + " " + args), out, err);
  }
  test::TempDir work_, out_;
  test::PictureServer server_;
  std::string config_;
};

TEST_F(WindowsCli, VersionGoesToStdout) {
  std::string out;
  EXPECT_EQ(Run("--version", &out), 0);
  EXPECT_EQ(out.substr(0, 4), "6.73");
}

// A package whose path has spaces, Chinese characters and more than 260 characters, written
// into a folder with the same kind of path.
TEST_F(WindowsCli, LongChinesePathWithSpaces) {
  std::string folder = out_.path();
  for (int i = 0; folder.size() < 300; ++i)
    folder += "\\岑鹭 数据包 " + std::to_string(i) + " 宝贝 文件夹";
  ASSERT_EQ(CreateFolderPath(folder), 1);
  ASSERT_TRUE(FolderExists(folder));
  std::string input = folder + "\\宝贝 数据包.csv";
  ASSERT_TRUE(WriteFileBytes(input, test::ReadFixture("packages/basic.csv")));
  ASSERT_GT(input.size(), 260u);

  std::string out, err;
  ASSERT_EQ(Run("process " + Quote(input) + " --out " + Quote(folder) + " --name " + Quote("新 包"),
                &out, &err),
            0)
      << GbkToUtf8(err);
  EXPECT_TRUE(FileExists(folder + "\\新 包.csv"));
  // The notice and the path arrive as byte text when stdout is redirected.
  EXPECT_NE(out.find("【数据包处理完成】"), std::string::npos) << GbkToUtf8(out);
  EXPECT_NE(out.find(folder + "\\新 包.csv"), std::string::npos) << GbkToUtf8(out);
  std::string bytes;
  ASSERT_TRUE(ReadFileBytes(folder + "\\新 包.csv", bytes));
  EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
}

// Output folders that cannot take a package: a clear message and a non-zero exit.
TEST_F(WindowsCli, RefusedOutputFolders) {
  std::string input = out_ / "in.csv";
  ASSERT_TRUE(WriteFileBytes(input, test::ReadFixture("packages/basic.csv")));
  std::string missingDrive = MissingDrive();
  ASSERT_FALSE(missingDrive.empty());
  struct Case {
    std::string out, name;
    int code;
    std::string message;
  } cases[] = {
      {missingDrive, "a", 4, "亲选择的保存文件夹不存在哦，么么哒"},
      {missingDrive, "", 4, "亲选择的保存文件夹不存在哦，么么哒"},
      {out_ / "nowhere", "a", 4, "亲选择的保存文件夹不存在哦，么么哒"},
      // Wine shows the machine's root as Z:; nobody may create files under /proc.
      {"Z:\\proc\\self", "x", 4, "写入失败"},
  };
  for (const auto& c : cases) {
    std::string args = "process " + Quote(input) + " --out " + Quote(c.out);
    if (!c.name.empty()) args += " --name " + c.name;
    std::string out, err;
    EXPECT_EQ(Run(args, &out, &err), c.code) << GbkToUtf8(args);
    EXPECT_NE((out + err).find(c.message), std::string::npos) << GbkToUtf8(args) << "\n"
                                                              << GbkToUtf8(out + err);
  }
}

// The working folder on a machine without a usable d: drive moves to the profile folder and
// the program says so in one line.
TEST_F(WindowsCli, WorkingFolderWithoutDriveD) {
  std::string input = out_ / "in.csv";
  ASSERT_TRUE(WriteFileBytes(input, test::ReadFixture("packages/basic.csv")));
  test::UnsetEnv("CENLU_WORK_DIR");
  test::UnsetEnv("CENLU_SETTINGS");
  std::string out, err;
  int code =
      Run("process " + Quote(input) + " --out " + Quote(out_.path()) + " --name d", &out, &err);
  EXPECT_EQ(code, 0) << GbkToUtf8(err);
  wchar_t root[] = L"d:\\";
  UINT type = GetDriveTypeW(root);
  bool driveD = type == DRIVE_FIXED || type == DRIVE_REMOVABLE || type == DRIVE_REMOTE ||
                type == DRIVE_RAMDISK;
  EXPECT_EQ(err.find("本机没有D盘") != std::string::npos, !driveD) << GbkToUtf8(err);
}

// Every golden case: the Windows program writes the same package as the Linux one, FILE:///
// references included (they carry the drive letter and "/" for "\").
TEST_F(WindowsCli, GoldenPackages) {
  fs::path root = fs::path(CENLU_FIXTURES) / "golden";
  int cases = 0;
  for (auto& entry : fs::directory_iterator(root)) {
    if (!entry.is_directory()) continue;
    ++cases;
    SCOPED_TRACE(entry.path().filename().string());
    test::TempDir run;
    fs::copy(entry.path(), run.path(), fs::copy_options::recursive);
    std::string args;
    std::getline(std::ifstream(entry.path() / "args.txt"), args);
    std::string out, err;
    int code = Run("process " + Quote(run / "input.csv") + " --out " + Quote(run.path()) +
                       " --name output " + args,
                   &out, &err);
    ASSERT_EQ(code, 0) << GbkToUtf8(err);
    std::string actualBytes, expectedBytes;
    ASSERT_TRUE(ReadFileBytes(run / "output.csv", actualBytes));
    std::string actual = test::NormaliseRunText(actualBytes, PathForReference(run.path()));
    ASSERT_TRUE(ReadFileBytes((entry.path() / "expected.csv").string(), expectedBytes));
    std::string expected = Utf8ToGbk(expectedBytes);
    EXPECT_EQ(test::FirstDifference(expected, actual), "");
    EXPECT_EQ(actualBytes.substr(0, 2), "\xFF\xFE");
  }
  EXPECT_GT(cases, 0);
}

}  // namespace
}  // namespace cenlu

#endif  // _WIN32

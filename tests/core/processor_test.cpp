/*
 * Runs the package job on files in a temporary folder and checks what it leaves on disk and what
 * it tells its reporter; the first tests pin the rules it rests on, such as the step of a row and
 * the output name. Inputs are a stored fixture, raw bytes or rows made with BuildRow and
 * PackageWriter. Results are read back through ReadPackageText and the field lookup, so a row is
 * judged after a full round trip. Failing runs are held to the same contract as good ones: an
 * outcome, a text for the user, and one finished call.
 */
#include "core/field_rules.h"
#include "core/output_target.h"
#include "core/package_format.h"
#include "core/package_processor.h"
#include "core/picture_selection.h"
#include "core/row_stages.h"
#include "platform/files.h"
#include "support/recording_reporter.h"
#include "support/test_support.h"
#include "text/encoding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <stdexcept>

namespace cenlu {
namespace {

// The id is looked at first. A positive one gives step 3 if the picture field holds cenlu or is
// under 15 bytes, otherwise step 1. With id 0 a single entry gives step 2, while an empty field or
// three entries give step 1. A negative id gives step 1 even with the marker.
TEST(DecideRowStep, Rules) {
  struct Case {
    std::string id, pictures;
    RowStep step;
  } cases[] = {
      {"0", "cenlu:1:0:;", RowStep::kStep2},
      {"12345", "cenlu:1:0:;", RowStep::kStep3},
      {"12345", "", RowStep::kStep3},
      {"12345", "abcdefghijklmn", RowStep::kStep3},   // 14 bytes
      {"12345", "abcdefghijklmno", RowStep::kStep1},  // 15 bytes, no marker
      {"12345", "aa11:1:0:;bb22:1:1:;cenlu", RowStep::kStep3},
      {"0", "", RowStep::kStep1},
      {"0", "a:1:0:;", RowStep::kStep2},
      {"0", "aa11:1:0:;bb22:1:1:;cc33:1:2:;", RowStep::kStep1},
      {"0", "x05e0c655-5192-49a7-9f4f-6987f4afb5a6:1:0:;", RowStep::kStep2},
      {"", "abc", RowStep::kStep2},  // not a number reads as 0
      {"-5", "", RowStep::kStep1},
      {"-5", "cenlu:1:0:;", RowStep::kStep1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DecideRowStep(c.id, c.pictures), c.step) << c.id << " " << c.pictures;
}

TEST(CompletionNotice, TextsByStep) {
  EXPECT_EQ(CompletionNoticeText(RowStep::kNone, ""), "");
  std::string one = CompletionNoticeText(RowStep::kStep1, "");
  // rfind with position 0 can match only at the very start, so a result of 0 is a prefix test.
  EXPECT_EQ(one.rfind("1、请现在到助理【本地库存宝贝】", 0), 0u);
  EXPECT_NE(one.find("\r\n\r\n2、导入完成以后，到【图片空间】新建一个文件夹。\r\n\r\n3、"),
            std::string::npos);
  EXPECT_EQ(CompletionNoticeText(RowStep::kStep2, "")
                .rfind("1、请先将助理【本地库存宝贝】里面导出来的宝贝删除。", 0),
            0u);
  EXPECT_EQ(
      CompletionNoticeText(RowStep::kStep3, "2").rfind("1、请现在到助理【线上仓库中的宝贝】", 0),
      0u);
  EXPECT_EQ(CompletionNoticeText(RowStep::kStep3, "1").rfind("1、请现在到助理【出售中的宝贝】", 0),
            0u);

  // Copying the path and showing instructions are separate: without a step the path still reaches
  // the clipboard, but no message appears.
  RecordingReporter reporter;
  CompletionNotice(reporter, "/x/a.csv", RowStep::kNone, "");
  EXPECT_EQ(reporter.clipboard, "/x/a.csv");
  EXPECT_TRUE(reporter.messages.empty());
  CompletionNotice(reporter, "/x/b.csv", RowStep::kStep2, "");
  ASSERT_EQ(reporter.messages.size(), 1u);
  EXPECT_EQ(reporter.messages[0].title, "数据包处理完成");
}

// Numbers are joined without padding, and zero parts are dropped from the end only. 10:00:00
// leaves just 10 after the date, midnight leaves the date alone, but 00:00:05 gives 005 because
// the zeros stand before a part that counts.
TEST(OutputTarget, DefaultNameExamples) {
  struct Case {
    int h, m, s;
    std::string name;
  } cases[] = {{10, 23, 53, "2015728102353"},
               {10, 23, 0, "20157281023"},
               {10, 0, 0, "201572810"},
               {0, 0, 0, "2015728"},
               {0, 0, 5, "2015728005"}};
  for (const auto& c : cases) {
    std::tm t{};
    // tm_year counts from 1900 and tm_mon from 0, so 115 and 6 mean July 2015.
    t.tm_year = 115;
    t.tm_mon = 6;
    t.tm_mday = 28;
    t.tm_hour = c.h;
    t.tm_min = c.m;
    t.tm_sec = c.s;
    EXPECT_EQ(DefaultPackageName(t), c.name);
  }
}

TEST(OutputTarget, FolderAndNameChecks) {
  test::TempDir dir;
  std::string f = Utf8ToGbk(dir.path());
  EXPECT_EQ(CheckOutputTarget(f + "/missing", "a"), TargetCheck::kFolderMissing);
  EXPECT_EQ(CheckOutputTarget(f, "新包"), TargetCheck::kOk);
  // A trailing separator makes no difference. That the name is still free here also shows that the
  // check before it created nothing. Later either a folder or a .csv file of that name is enough
  // to take it.
  EXPECT_EQ(CheckOutputTarget(f + "/", "新包"), TargetCheck::kOk);
  CreateFolderPath(f + "/新包");
  EXPECT_EQ(CheckOutputTarget(f, "新包"), TargetCheck::kNameTaken);
  ASSERT_TRUE(WriteFileBytes(f + "/只有表格.csv", "x"));
  EXPECT_EQ(CheckOutputTarget(f, "只有表格"), TargetCheck::kNameTaken);
  EXPECT_EQ(NameTakenMessage("新包"), "新包已存在，请换一个");
}

// Gives each test a temporary folder of its own, since gtest builds a new fixture object per test.
// The program takes paths in GBK, so Folder() converts, and tests that call std::filesystem or the
// shell convert back to UTF-8.
class ProcessorRun : public testing::Test {
 protected:
  std::string Folder() { return Utf8ToGbk(dir_.path()); }
  // The name counts as typed by the user unless the test sets packageNameGenerated, which decides
  // whether a taken name is refused or numbered.
  ProcessOptions Options(const std::string& name) {
    ProcessOptions o;
    o.outputFolder = Folder() + "/";
    o.packageName = name;
    return o;
  }
  test::TempDir dir_;
};

TEST_F(ProcessorRun, NotAPackageWritesNothing) {
  // Nothing at all, bytes that are no package, and a UTF-16 mark followed by half a code unit.
  for (const std::string& content :
       {std::string(), std::string("random bytes \x01\x02"), std::string("\xFF\xFE\x41", 3)}) {
    std::string input = Folder() + "/in.csv";
    ASSERT_TRUE(WriteFileBytes(input, content));
    RecordingReporter reporter;
    ProcessResult r = PackageProcessor(input, Options("out"), reporter).Run();
    EXPECT_EQ(r.outcome, ProcessResult::kNotAPackage);
    ASSERT_EQ(reporter.statuses.size(), 2u);
    EXPECT_EQ(reporter.statuses[0], "正在检查CSV文件，转码中...");
    EXPECT_EQ(reporter.statuses[1],
              "亲，转码失败了哦，可能是亲选择的不是标准的淘宝数据包哦！(么么哒~~~)");
    EXPECT_EQ(reporter.finished, 1);
    EXPECT_FALSE(FolderExists(Folder() + "/out"));
    EXPECT_FALSE(FileExists(Folder() + "/out.csv"));
    std::string after;
    ASSERT_TRUE(ReadFileBytes(input, after));
    EXPECT_EQ(after, content);
  }
  // A file that cannot be opened ends the same way as one that cannot be decoded.
  RecordingReporter reporter;
  EXPECT_EQ(PackageProcessor(Folder() + "/missing.csv", Options("out"), reporter).Run().outcome,
            ProcessResult::kNotAPackage);
}

TEST_F(ProcessorRun, RebuildsEveryRowAndReportsTheFirstStep) {
  std::string input = Folder() + "/basic.csv";
  std::string original = test::ReadFixture("packages/basic.csv");
  ASSERT_TRUE(WriteFileBytes(input, original));
  RecordingReporter reporter;
  ProcessResult r = PackageProcessor(input, Options("结果"), reporter).Run();
  ASSERT_EQ(r.outcome, ProcessResult::kFinished);
  // The path must match to the byte, as the statuses and the clipboard text below are compared
  // with it. It has the platform's separator although the folder was given with a slash.
  EXPECT_EQ(r.csvPath, Folder() + kPathSeparator + "结果.csv");
  EXPECT_EQ(r.rowsWritten, 3);
  EXPECT_EQ(r.firstStep, RowStep::kStep1);

  std::string input_after;
  ASSERT_TRUE(ReadFileBytes(input, input_after));
  EXPECT_EQ(input_after, original);

  // 29093 bytes is the length of the marker picture, so the file was written in full.
  EXPECT_EQ(FileSize(Folder() + "/结果/cenlu.tbi"), 29093);
  for (const char* sub : {"/结果/images/1/web", "/结果/images/2/wap", "/结果/images/3/web"})
    EXPECT_TRUE(FolderExists(Folder() + sub)) << sub;

  EXPECT_EQ(reporter.statuses.front(), "正在检查CSV文件，转码中...");
  EXPECT_EQ(reporter.statuses[1], "处理中 1/3 (" + r.csvPath + ")");
  EXPECT_EQ(reporter.statuses.back(), "处理完成 点击复制(" + r.csvPath + ")");
  EXPECT_EQ(reporter.clipboard, r.csvPath);
  ASSERT_EQ(reporter.messages.size(), 1u);
  EXPECT_EQ(reporter.messages[0].text, CompletionNoticeText(RowStep::kStep1, ""));

  std::string bytes, header;
  ASSERT_TRUE(ReadFileBytes(r.csvPath, bytes));
  std::string rows = ReadPackageText(bytes, &header);
  ASSERT_EQ(CountRows(rows), 3);
  // RowFields keeps views into the row, so the row texts must outlive it.
  const std::string secondRow = RowAt(rows, 2), thirdRow = RowAt(rows, 3);
  RowFields second(secondRow, header);
  EXPECT_EQ(second.Get("增加商品资质"), "1");
  // A condom row of the second step without pictures: the template with both placeholders.
  EXPECT_EQ(second.Get("商品资质"), EncodeQualification(QualificationTemplate()));
  RowFields third(thirdRow, header);
  EXPECT_EQ(third.Get("增加商品资质"), "0");
  EXPECT_EQ(third.Get("数字ID"), "527532089576");
  EXPECT_EQ(third.Get("会员打折"), "0");  // read as 会员折扣, which the input lacks
}

// Runs in the same second make the same generated name: each gets a package of its own, and
// none replaces another. A typed name taken meanwhile is refused, nothing written over.
TEST_F(ProcessorRun, RunsWithOneGeneratedNameGiveSeparatePackages) {
  const std::string input = Folder() + "/in.csv";
  {
    // The inner block matters: the writer works under a temporary name and the package gets its
    // own name on closing, here when w is destroyed. Without the block the run would find no
    // input.
    PackageWriter w;
    ASSERT_TRUE(w.Open(input));
    ASSERT_TRUE(w.WriteHeader());
    RowValues v;
    v[ColumnIndex("title")] = "甲";
    ASSERT_TRUE(w.AppendRow(BuildRow(v), "\r\n"));
  }
  std::vector<std::string> paths;
  for (int run = 0; run < 3; ++run) {
    ProcessOptions o = Options("2015728102353");
    // This flag alone separates these runs from the refused one below: a taken generated name gets
    // _2, then _3, while a typed one is left to the user to change.
    o.packageNameGenerated = true;
    RecordingReporter reporter;
    ProcessResult r = PackageProcessor(input, o, reporter).Run();
    ASSERT_EQ(r.outcome, ProcessResult::kFinished) << run;
    EXPECT_EQ(reporter.clipboard, r.csvPath);
    paths.push_back(r.csvPath);
  }
  const std::string base = Folder() + kPathSeparator + "2015728102353";
  EXPECT_EQ(paths, (std::vector<std::string>{base + ".csv", base + "_2.csv", base + "_3.csv"}));
  for (const std::string& path : paths) {
    std::string bytes, header;
    ASSERT_TRUE(ReadFileBytes(path, bytes));
    EXPECT_EQ(CountRows(ReadPackageText(bytes, &header)), 1) << path;
  }
  std::string first;
  ASSERT_TRUE(ReadFileBytes(paths[0], first));

  // The same name typed: refused with the product's message, the earlier package untouched.
  RecordingReporter reporter;
  ProcessResult r = PackageProcessor(input, Options("2015728102353"), reporter).Run();
  EXPECT_EQ(r.outcome, JobOutcome::kNameTaken);
  ASSERT_FALSE(reporter.messages.empty());
  EXPECT_EQ(reporter.messages.back().text, NameTakenMessage("2015728102353"));
  std::string after;
  ASSERT_TRUE(ReadFileBytes(paths[0], after));
  EXPECT_EQ(after, first);
  // No temporary file is left behind by any of the runs.
  std::vector<std::string> temporaries;
  ListFolder(Folder(), "*.tmp", temporaries, false);
  EXPECT_TRUE(temporaries.empty());
}

TEST_F(ProcessorRun, StepThreeNoticeFollowsTheFirstWarehouseValue) {
  RowValues a, b;
  a[ColumnIndex("title")] = "甲";
  a[ColumnIndex("num_id")] = "12345";
  a[ColumnIndex("approve_status")] = "";
  b[ColumnIndex("title")] = "乙";
  b[ColumnIndex("num_id")] = "12346";
  b[ColumnIndex("approve_status")] = "2";
  std::string input = Folder() + "/in.csv";
  {
    PackageWriter w;
    ASSERT_TRUE(w.Open(input));
    ASSERT_TRUE(w.WriteHeader());
    // An empty approve_status is replaced by a default, so the built text is edited instead. The
    // pattern finds the 0 by its neighbours; swapping tab, 0, tab for two tabs empties the value
    // and keeps the column count. If the defaults change and the pattern is gone, replace throws
    // and the test fails. The notice must then take its 2 from the second row.
    std::string rowA = BuildRow(a), rowB = BuildRow(b);
    // The builder fills defaults; blank the warehouse flag of the first row again.
    rowA.replace(rowA.find("\t0\t1\t\"1980"), 3, "\t\t");
    ASSERT_TRUE(w.AppendRow(rowA, "\r\n"));
    ASSERT_TRUE(w.AppendRow(rowB, "\r\n"));
  }
  RecordingReporter reporter;
  ProcessResult r = PackageProcessor(input, Options("x"), reporter).Run();
  EXPECT_EQ(r.firstStep, RowStep::kStep3);
  ASSERT_EQ(reporter.messages.size(), 1u);
  EXPECT_EQ(reporter.messages[0].text, CompletionNoticeText(RowStep::kStep3, "2"));
}

TEST_F(ProcessorRun, HeaderOnlyPackageWritesNoRow) {
  std::string input = Folder() + "/empty.csv";
  {
    PackageWriter w;
    ASSERT_TRUE(w.Open(input));
    ASSERT_TRUE(w.WriteHeader());
  }
  RecordingReporter reporter;
  ProcessResult r = PackageProcessor(input, Options("空"), reporter).Run();
  ASSERT_EQ(r.outcome, ProcessResult::kFinished);
  EXPECT_EQ(r.rowsWritten, 0);
  EXPECT_EQ(r.firstStep, RowStep::kNone);
  EXPECT_TRUE(reporter.messages.empty());  // no row, no instructions
  EXPECT_EQ(reporter.clipboard, r.csvPath);
  std::string bytes;
  ASSERT_TRUE(ReadFileBytes(r.csvPath, bytes));
  // A separator is written in front of a row, not after the header, so without rows the file ends
  // right at the last column name.
  EXPECT_EQ(bytes, "\xFF\xFE" + GbkToUtf16(HeaderTemplate(), Utf16End::kNoTerminator));
}

// A package folder that exists belongs to an earlier package: nothing is written into it.
TEST_F(ProcessorRun, ExistingPackageFolderIsNeverWrittenInto) {
  std::string input = Folder() + "/basic.csv";
  ASSERT_TRUE(WriteFileBytes(input, test::ReadFixture("packages/basic.csv")));
  CreateFolderPath(Folder() + "/已有");
  // A run writes its marker picture under this very name, so the four bytes would be lost if it
  // entered the folder before checking the name.
  ASSERT_TRUE(WriteFileBytes(Folder() + "/已有/cenlu.tbi", "mine"));
  RecordingReporter reporter;
  ProcessResult r = PackageProcessor(input, Options("已有"), reporter).Run();
  EXPECT_EQ(r.outcome, JobOutcome::kNameTaken);
  EXPECT_EQ(reporter.finished, 1);
  std::string marker;
  ASSERT_TRUE(ReadFileBytes(Folder() + "/已有/cenlu.tbi", marker));
  EXPECT_EQ(marker, "mine");
  EXPECT_FALSE(FolderExists(Folder() + "/已有/images"));
  EXPECT_FALSE(FileExists(Folder() + "/已有.csv"));
}

TEST_F(ProcessorRun, ReadOnlyOutputFolderGivesAClearMessage) {
  {
    // Even root cannot create files under /proc, so this refuses writes for every user.
    std::string input = Folder() + "/basic.csv";
    ASSERT_TRUE(WriteFileBytes(input, test::ReadFixture("packages/basic.csv")));
    ProcessOptions o = Options("x");
    // This folder exists, so the run is stopped by the failed write and not by the check for a
    // missing folder.
    o.outputFolder = "/proc/self";
    RecordingReporter reporter;
    ProcessResult r = PackageProcessor(input, o, reporter).Run();
    EXPECT_EQ(r.outcome, ProcessResult::kCannotWrite);
    ASSERT_FALSE(reporter.messages.empty());
    EXPECT_NE(reporter.messages[0].text.find("写入失败"), std::string::npos);
    EXPECT_EQ(reporter.finished, 1);
  }
}

// A row folder that cannot be made is a write failure: the run says so instead of finishing,
// and the rows before it stay readable. The same with one worker and with several.
TEST_F(ProcessorRun, RowFolderThatCannotBeMadeIsAWriteFailure) {
  const std::string input = Folder() + "/basic.csv";
  ASSERT_TRUE(WriteFileBytes(input, test::ReadFixture("packages/basic.csv")));
  for (int jobs : {1, 3}) {
    SCOPED_TRACE(jobs);
    // The first round leaves its package behind, so the second needs another name to avoid being
    // refused as taken.
    const std::string name = "挡住" + std::to_string(jobs);
    // A file where the second row's folder belongs, put there while the first row is read
    // (the package folder is the run's own from its start).
    struct Blocking : RecordingReporter {
      std::string blocker;
      // The status of row 1 is the hook, because the package folder exists by then and row 2 has
      // not got its folder yet. The write result can be ignored: if the blocker were missing, the
      // run would finish and the outcome check would fail. The base call keeps the statuses
      // recorded for the checks below.
      void Status(const std::string& text) override {
        if (text.rfind("处理中 1/", 0) == 0) (void)WriteFileBytes(blocker, "not a folder");
        RecordingReporter::Status(text);
      }
    } reporter;
    reporter.blocker = Folder() + "/" + name + "/images/2";
    ProcessResult r = PackageProcessor(input, Options(name), reporter, RunSettings{jobs}).Run();
    EXPECT_EQ(r.outcome, JobOutcome::kCannotWrite);
    EXPECT_EQ(r.rowsWritten, 1);
    EXPECT_EQ(reporter.finished, 1);
    ASSERT_EQ(reporter.messages.size(), 1u);
    EXPECT_EQ(reporter.messages[0].title, "提示");
    EXPECT_EQ(reporter.messages[0].text, kWriteFailedMessage);
    EXPECT_EQ(reporter.statuses.back(), kWriteFailedMessage);
    for (const auto& status : reporter.statuses)
      EXPECT_EQ(status.find("处理完成"), std::string::npos) << status;
    // With three workers too, row 3 may leave no folder behind once row 2 has failed.
    EXPECT_FALSE(FolderExists(Folder() + "/" + name + "/images/3"));
    std::string bytes, header;
    ASSERT_TRUE(ReadFileBytes(r.csvPath, bytes));
    EXPECT_EQ(CountRows(ReadPackageText(bytes, &header)), 1);
  }
}

// An error inside the program (here the second row's report throws) ends the job with the
// product's message, never std::terminate or a hang; the rows before it stay readable under
// the package's name.
TEST_F(ProcessorRun, AnErrorInsideEndsTheJobCleanly) {
  const std::string input = Folder() + "/basic.csv";
  ASSERT_TRUE(WriteFileBytes(input, test::ReadFixture("packages/basic.csv")));
  for (int jobs : {1, 3}) {
    SCOPED_TRACE(jobs);
    // Throws before the base class records anything, so the error comes out of a callback in the
    // middle of the job, not out of the job's own file or text handling.
    struct Throwing : RecordingReporter {
      void RowStarted(long row, long total, const std::string& text) override {
        if (row == 2) throw std::runtime_error("report refused");
        RecordingReporter::RowStarted(row, total, text);
      }
    } reporter;
    const std::string name = "出错" + std::to_string(jobs);
    ProcessResult r = PackageProcessor(input, Options(name), reporter, RunSettings{jobs}).Run();
    EXPECT_EQ(r.outcome, JobOutcome::kFailed);
    EXPECT_EQ(reporter.finished, 1);
    ASSERT_EQ(reporter.messages.size(), 1u);
    EXPECT_EQ(reporter.messages[0].text, std::string(kJobFailedMessage) + "（report refused）");
    for (const auto& status : reporter.statuses)
      EXPECT_EQ(status.find("处理完成"), std::string::npos) << status;
    std::string bytes;
    ASSERT_TRUE(ReadFileBytes(Folder() + "/" + name + ".csv", bytes));
    // CountRows gives 1 even for empty text, so this equality together with the bound below passes
    // only if exactly one row was written.
    EXPECT_EQ(CountRows(ReadPackageText(bytes, nullptr)), r.rowsWritten);
    EXPECT_LE(r.rowsWritten, 1);
  }
}

}  // namespace
}  // namespace cenlu

namespace cenlu {
namespace {

// Descriptions far larger than any real one still give a well-formed package.
TEST_F(ProcessorRun, HugeDescriptionsStayWhole) {
  struct Case {
    std::size_t bytes;
    bool process;  // the 200 MB one is only read, the 20 MB one goes through every stage
  } cases[] = {{20u << 20, true}, {200u << 20, false}};
  for (const auto& c : cases) {
    RowValues v;
    v[ColumnIndex("title")] = "大";
    v[ColumnIndex("num_id")] = "0";
    std::string description = "<p>";
    // One chunk is 23 bytes in GBK and loses one of them, the bar, when the package is read. That
    // is about 4 percent, well inside the tenth allowed below.
    const std::string chunk = "说明文字 <b>加粗</b> | ";
    while (description.size() < c.bytes) description += chunk;
    v[ColumnIndex("description")] = description;
    const std::string input = Folder() + "/big" + std::to_string(c.bytes) + ".csv";
    {
      PackageWriter w;
      ASSERT_TRUE(w.Open(input));
      ASSERT_TRUE(w.WriteHeader());
      ASSERT_TRUE(w.AppendRow(BuildRow(v), "\r\n"));
    }
    if (!c.process) {
      std::string bytes, header;
      ASSERT_TRUE(ReadFileBytes(input, bytes));
      std::string rows = ReadPackageText(bytes, &header);
      bytes.clear();
      ASSERT_EQ(CountRows(rows), 1);
      // With a single row the whole text is that row, so RowAt and its extra copy are not needed.
      std::string value = FieldOf(rows, header, "宝贝描述");
      EXPECT_GT(value.size(), c.bytes - c.bytes / 10);  // the "|" are gone, the rest is there
      EXPECT_EQ(value.find('|'), std::string::npos);
      continue;
    }
    RecordingReporter reporter;
    ProcessResult r = PackageProcessor(input, Options("大包"), reporter).Run();
    ASSERT_EQ(r.outcome, ProcessResult::kFinished);
    std::string bytes, header;
    ASSERT_TRUE(ReadFileBytes(r.csvPath, bytes));
    std::string rows = ReadPackageText(bytes, &header);
    EXPECT_EQ(CountRows(rows), 1);
    EXPECT_GT(FieldOf(rows, header, "宝贝描述").size(), c.bytes - c.bytes / 10);
  }
}

// A picture tag of 50 MB is more than the regular-expression engine searches: that row is
// written as it was read and its status says why; the rows around it are processed.
TEST_F(ProcessorRun, RowTooComplexToSearchIsWrittenAsItWasRead) {
  RowValues plain;
  plain[ColumnIndex("num_id")] = "0";
  plain[ColumnIndex("description")] = "<p>a</p>";
  RowValues complex = plain;
  // An ordinary image and a wireless text accompany the oversized tag so that a half-processed row
  // would show: both fields must come back exactly as they went in.
  std::string description = "<p>b</p><img src=\"\"http://127.0.0.1:9/1.jpg\"\"><img ";
  description.append(50u << 20, 'x');
  description += ">";
  complex[ColumnIndex("description")] = description;
  complex[ColumnIndex("wireless_desc")] = "<wapDesc><txt>m</txt></wapDesc>";
  const std::string input = Folder() + "/complex.csv";
  {
    PackageWriter w;
    ASSERT_TRUE(w.Open(input));
    ASSERT_TRUE(w.WriteHeader());
    for (const RowValues* v : {&plain, &complex, &plain})
      ASSERT_TRUE(w.AppendRow(BuildRow(*v), "\r\n"));
  }
  RecordingReporter reporter;
  ProcessResult r = PackageProcessor(input, Options("复杂"), reporter).Run();
  ASSERT_EQ(r.outcome, ProcessResult::kFinished);
  EXPECT_EQ(r.rowsWritten, 3);
  for (long row : {1, 2, 3}) {
    const bool said = std::count(reporter.statuses.begin(), reporter.statuses.end(),
                                 TextTooComplexStatus(row)) == 1;
    EXPECT_EQ(said, row == 2) << row;
  }
  std::string bytes, header;
  ASSERT_TRUE(ReadFileBytes(r.csvPath, bytes));
  const std::string rows = ReadPackageText(bytes, &header);
  bytes.clear();
  ASSERT_EQ(CountRows(rows), 3);
  const std::string second = RowAt(rows, 2);
  // Compared inside EXPECT_TRUE because EXPECT_EQ would print both 50 MB strings on a mismatch.
  EXPECT_TRUE(FieldOf(second, header, "宝贝描述") == description);
  // Empty here, while the processed rows carry the cenlu entry: the row's picture field was not
  // filled either.
  EXPECT_EQ(FieldOf(second, header, "新图片"), "");
  EXPECT_EQ(FieldOf(second, header, "无线详情"), "<wapDesc><txt>m</txt></wapDesc>");
  for (long row : {1, 3}) {
    const std::string other = RowAt(rows, row);
    EXPECT_EQ(FieldOf(other, header, "新图片"), "cenlu:1:0:;") << row;  // read without "|"
    EXPECT_NE(FieldOf(other, header, "宝贝描述"), "<p>a</p>") << row;   // the filler went on
  }
}

}  // namespace
}  // namespace cenlu

namespace cenlu {
namespace {

// A package file over 2 GB (sparse, so it costs no disk) is refused before it is read, with a
// message, and stays as it was.
TEST_F(ProcessorRun, PackageOverTwoGigabytesIsRefusedUnread) {
  const std::string input = Folder() + "/huge.csv";
  // The little-endian mark makes the file look like a package at its start, so the refusal has to
  // come from its size.
  ASSERT_TRUE(WriteFileBytes(input, "\xFF\xFE"));
  const std::uintmax_t size = (std::uintmax_t(1) << 31) + 1;  // 2 GB and one byte
  // std::filesystem needs the name as the system knows it, hence UTF-8. Growing the file fills it
  // with zeros that are not written out.
  std::filesystem::resize_file(GbkToUtf8(input), size);
  RecordingReporter reporter;
  ProcessResult r = PackageProcessor(input, Options("out"), reporter).Run();
  EXPECT_EQ(r.outcome, ProcessResult::kNotAPackage);
  ASSERT_EQ(reporter.messages.size(), 1u);
  EXPECT_NE(reporter.messages[0].text.find("超过2G"), std::string::npos);
  EXPECT_EQ(reporter.finished, 1);
  EXPECT_FALSE(FolderExists(Folder() + "/out"));
  EXPECT_EQ(std::uintmax_t(FileSize(input)), size);
}

// A disk that fills while the package is written: a clear message, and the rows written
// until then stay a readable package. Needs a small tmpfs (root in a machine that allows it).
TEST_F(ProcessorRun, FullDiskStopsWithAClearMessageAndAReadablePackage) {
  const std::string disk = GbkToUtf8(Folder()) + "/disk";
  std::filesystem::create_directory(disk);
  if (std::system(("mount -t tmpfs -o size=512k tmpfs '" + disk + "' 2>/dev/null").c_str()) != 0)
    GTEST_SKIP() << "no tmpfs can be mounted here";
  std::string input = Folder() + "/many.csv";
  {
    PackageWriter w;
    ASSERT_TRUE(w.Open(input));
    ASSERT_TRUE(w.WriteHeader());
    // A description alone takes 40,000 bytes in UTF-16, so 100 rows need about 4 MB against the
    // 524,288 bytes of the small disk. The input lies outside that disk, so only the output runs
    // out of room.
    for (int i = 0; i < 100; ++i) {
      RowValues v;
      v[ColumnIndex("title")] = "宝贝" + std::to_string(i);
      v[ColumnIndex("num_id")] = "0";
      v[ColumnIndex("description")] = "<p>" + std::string(20000, 'x') + "</p>";
      ASSERT_TRUE(w.AppendRow(BuildRow(v), "\r\n"));
    }
  }
  std::string before;
  ASSERT_TRUE(ReadFileBytes(input, before));
  ProcessOptions o = Options("满");
  o.outputFolder = Utf8ToGbk(disk) + "/";
  RecordingReporter reporter;
  ProcessResult r = PackageProcessor(input, o, reporter).Run();
  std::string bytes, header;
  // The package must be read before the unmount, which discards the contents of a tmpfs. The
  // result is kept and asserted afterwards, since a failing ASSERT returns at once and would leave
  // the disk mounted.
  const bool read = ReadFileBytes(r.csvPath, bytes);
  std::system(("umount '" + disk + "'").c_str());

  EXPECT_EQ(r.outcome, ProcessResult::kCannotWrite);
  ASSERT_TRUE(read) << r.csvPath;
  ASSERT_FALSE(reporter.messages.empty());
  EXPECT_NE(reporter.messages.back().text.find("磁盘是否已满"), std::string::npos);
  EXPECT_EQ(reporter.finished, 1);
  std::string rows = ReadPackageText(bytes, &header);
  long written = CountRows(rows);
  EXPECT_GT(written, 0);
  EXPECT_LT(written, 100);
  // Titles were numbered from 0, so row n must be 宝贝 followed by n - 1. This shows the kept rows
  // are an unbroken run from the first one, with none skipped or cut.
  for (long n = 1; n <= written; ++n)
    EXPECT_EQ(FieldOf(RowAt(rows, n), header, "宝贝名称"), "宝贝" + std::to_string(n - 1));
  std::string after;
  ASSERT_TRUE(ReadFileBytes(input, after));
  EXPECT_EQ(after, before);
}

}  // namespace
}  // namespace cenlu

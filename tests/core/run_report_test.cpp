// The run report beside the package: every picture a row touched with what became of it and
// why, the problem rows listed first, titles and addresses shown as text; the package itself
// is the same with or without it.

#include "core/run_report.h"

#include "core/field_rules.h"
#include "core/package_format.h"
#include "core/package_processor.h"
#include "platform/config.h"
#include "platform/files.h"
#include "support/golden.h"
#include "support/picture_server.h"
#include "support/pictures.h"
#include "support/recording_reporter.h"
#include "support/test_support.h"
#include "text/encoding.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>
#include <vector>

namespace cenlu {
namespace {

using Row = test::PackageRow;

std::string ReadAll(const std::string& path) {
  std::string bytes;
  EXPECT_TRUE(ReadFileBytes(path, bytes)) << path;
  return bytes;
}

// The report read back: each row's section by its number, the problem list and the facts.
// The page is this program's own well-formed output, so its landmarks are found by pattern.
struct ParsedReport {
  std::map<long, std::string> sections;  // row number -> the section's HTML
  std::map<long, bool> marked;           // row number -> its section is marked as a problem
  std::string problems;                  // the problem list's HTML
  std::string run;                       // the facts' HTML
};

ParsedReport Parse(const std::string& html) {
  ParsedReport report;
  static const std::regex section(
      "<section class=\"row( bad)?\" id=\"row-([0-9]+)\"[^>]*>([\\s\\S]*?)</section>");
  for (auto it = std::sregex_iterator(html.begin(), html.end(), section);
       it != std::sregex_iterator(); ++it) {
    const long number = std::stol((*it)[2]);
    report.sections[number] = (*it)[3];
    report.marked[number] = (*it)[1].matched;
  }
  std::smatch m;
  if (std::regex_search(html, m, std::regex("<section id=\"problems\">([\\s\\S]*?)</section>")))
    report.problems = m[1];
  if (std::regex_search(html, m, std::regex("<section id=\"run\">([\\s\\S]*?)</section>")))
    report.run = m[1];
  return report;
}

// The figures of a section: data-reason -> the figure's HTML.
std::multimap<std::string, std::string> Figures(const std::string& section) {
  std::multimap<std::string, std::string> figures;
  static const std::regex figure(
      "<figure class=\"pic[^\"]*\" data-fate=\"([a-z-]+)\" data-reason=\"([a-z0-9-]*)\">"
      "([\\s\\S]*?)</figure>");
  for (auto it = std::sregex_iterator(section.begin(), section.end(), figure);
       it != std::sregex_iterator(); ++it)
    figures.emplace((*it)[2], std::string((*it)[1]) + "|" + std::string((*it)[3]));
  return figures;
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class RunReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = Utf8ToGbk(dir_.path());
    good_ = test::MakePicture(400, 400, ".jpg", test::PictureFill::kGradient, 3);
    server_.Put("/ok.jpg", good_);
    server_.Put("/slow.jpg", good_, 2500);                    // past the 1 s deadline
    server_.Put("/huge.jpg", std::string(1536 * 1024, 'x'));  // past max_body_mb = 1
    server_.Put("/tiny.jpg", "GIF89a tiny");                  // no picture answers this short
    Config::SetCurrent(
        Config::FromText(server_.ConfigText() + "picture_deadline = 1\nmax_body_mb = 1\n"));
  }
  void TearDown() override { Config::SetCurrent(Config::FromText("")); }

  std::string Img(const std::string& path) { return "<img src=\"\"" + server_.Url(path) + "\"\">"; }

  // A first-step package: row 1 meets one picture of each failure kind (and a hostile title
  // and address), row 2 is fine.
  std::string FailurePackage() {
    std::vector<Row> rows(2);
    rows[0] = {{"title", "坏<script>alert(1)</script>"},
               {"cid", "50019617"},
               {"num_id", "0"},
               {"picture", "../../evil_picture:1:0:|;"},
               {"description", "<p>" + Img("/ok.jpg") + Img("/missing.jpg") + Img("/slow.jpg") +
                                   Img("/huge.jpg") + Img("/tiny.jpg") +
                                   Img("/x<svg onload=alert(1)") + "</p>"}};
    rows[1] = {{"title", "好宝贝"},
               {"cid", "50019617"},
               {"num_id", "0"},
               {"picture", ""},
               {"description", "<p>" + Img("/ok.jpg") + "</p>"}};
    const std::string input = folder_ + "/in.csv";
    test::WritePackageRows(input, rows);
    return input;
  }

  ProcessResult Run(const std::string& input, bool report, RecordingReporter& reporter) {
    ProcessOptions options;
    options.outputFolder = folder_;
    options.packageName = "out";
    options.writeReport = report;
    return PackageProcessor(input, options, reporter).Run();
  }

  test::TempDir dir_;
  std::string folder_;
  std::string good_;
  test::PictureServer server_;
};

TEST_F(RunReportTest, EachFailureKindIsNamedWithItsReasonAndRow) {
  RecordingReporter reporter;
  ProcessResult result = Run(FailurePackage(), true, reporter);
  ASSERT_EQ(result.outcome, ProcessResult::kFinished);
  // The folder as given, the name joined with the system's separator.
  EXPECT_EQ(result.reportPath, folder_ + kPathSeparator + "out.报告.html");
  ParsedReport report = Parse(ReadAll(result.reportPath));
  ASSERT_EQ(report.sections.size(), 2u);

  const auto figures = Figures(report.sections[1]);
  struct Case {
    const char* key;
    std::string words;
    std::string address;
  };
  const Case cases[] = {
      {"http-404", PictureProblemText(PictureProblem::kHttpStatus, 404),
       server_.Url("/missing.jpg")},
      {"timeout", PictureProblemText(PictureProblem::kTimedOut, 0), server_.Url("/slow.jpg")},
      {"too-large", PictureProblemText(PictureProblem::kTooLarge, 0), server_.Url("/huge.jpg")},
      {"not-picture", PictureProblemText(PictureProblem::kNotAPicture, 0),
       server_.Url("/tiny.jpg")},
      {"refused-name", PictureProblemText(PictureProblem::kRefusedName, 0), "../../evil_picture"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    auto it = figures.find(c.key);
    ASSERT_NE(it, figures.end());
    EXPECT_TRUE(Contains(it->second, "<span class=\"reason\">" + c.words + "</span>"));
    EXPECT_TRUE(Contains(it->second, c.address));
    EXPECT_TRUE(Contains(report.problems, "href=\"#row-1\""));
  }
  EXPECT_EQ(PictureProblemText(PictureProblem::kHttpStatus, 404),
            "服务器回答错误 404（图片不存在）");
  // The picture that came is shown from its local file, by a link relative to the report.
  auto saved = figures.find("");
  ASSERT_NE(saved, figures.end());
  EXPECT_TRUE(Contains(saved->second, "<img src=\"out/images/1/web/1.jpg\""));

  EXPECT_TRUE(report.marked[1]);
  EXPECT_FALSE(report.marked[2]) << GbkToUtf8(report.sections[2]);
  EXPECT_TRUE(Figures(report.sections[2]).count("") > 0);
  EXPECT_FALSE(Contains(report.problems, "href=\"#row-2\""));
  EXPECT_TRUE(Contains(report.run, "<th>有问题的宝贝</th><td>1</td>"));
  // Six pictures failed: the five kinds above and the hostile address (404).
  EXPECT_EQ(result.reportSummary, "6 张图片下载失败，1 个宝贝正常");
  EXPECT_EQ(ReportSummaryLine(result),
            "6 张图片下载失败，1 个宝贝正常，详见报告：" + folder_ + kPathSeparator +
                "out.报告.html");
}

TEST_F(RunReportTest, HostileTitleAndAddressAreText) {
  RecordingReporter reporter;
  ProcessResult result = Run(FailurePackage(), true, reporter);
  ASSERT_EQ(result.outcome, ProcessResult::kFinished);
  const std::string html = ReadAll(result.reportPath);
  EXPECT_FALSE(Contains(html, "<script"));
  EXPECT_FALSE(Contains(html, "<svg"));
  ParsedReport report = Parse(html);
  EXPECT_TRUE(Contains(report.sections[1], "坏&lt;script&gt;alert(1)&lt;/script&gt;"));
  EXPECT_TRUE(Contains(report.problems, "坏&lt;script&gt;"));
  EXPECT_TRUE(Contains(report.sections[1], "/x&lt;svg onload=alert(1)"));
}

TEST_F(RunReportTest, PackageBytesAreTheSameWithoutTheReport) {
  const std::string input = FailurePackage();
  RecordingReporter first;
  ProcessResult with = Run(input, true, first);
  ASSERT_EQ(with.outcome, ProcessResult::kFinished);
  ASSERT_FALSE(with.reportPath.empty());
  // The second run takes the same name, so the paths inside the package are the same.
  ASSERT_TRUE(MoveFileTo(folder_ + "/out.csv", folder_ + "/with.csv"));
  ASSERT_TRUE(MoveFileTo(folder_ + "/out", folder_ + "/with"));
  ASSERT_TRUE(MoveFileTo(with.reportPath, folder_ + "/with.html"));
  RecordingReporter second;
  ProcessResult without = Run(input, false, second);
  ASSERT_EQ(without.outcome, ProcessResult::kFinished);
  EXPECT_TRUE(without.reportPath.empty());
  EXPECT_EQ(ReportSummaryLine(without), "");
  EXPECT_FALSE(FileExists(folder_ + "/out.报告.html"));
  EXPECT_TRUE(ReadAll(folder_ + "/with.csv") == ReadAll(folder_ + "/out.csv"));
}

TEST_F(RunReportTest, AnExistingFileIsNeverReplacedAndNothingIsLeftBehind) {
  const std::string path = folder_ + "/kept.报告.html";
  ASSERT_TRUE(WriteFileBytes(path, "earlier"));
  RecordingReporter target;
  {
    RunReport report(target);
    ASSERT_TRUE(report.Begin(folder_ + "/kept.csv", {}));
    RowRecord record;
    record.number = 1;
    record.title = "宝贝";
    report.RowRecorded(record);
    EXPECT_FALSE(report.End("处理完成"));
  }
  EXPECT_EQ(ReadAll(path), "earlier");
  {
    RunReport report(target);
    ASSERT_TRUE(report.Begin(folder_ + "/gone.csv", {}));
    report.RowRecorded(RowRecord{});
    // Never ended (the program was ended): no report under its name, no temporary file.
  }
  std::vector<std::string> files;
  ListFolder(folder_, "*.*", files, false);
  EXPECT_EQ(files, std::vector<std::string>{"kept.报告.html"});
}

TEST_F(RunReportTest, StepChoicesAreShown) {
  // Third step: one row with marked main pictures, one chosen by size, one without any.
  std::vector<Row> rows(3);
  const std::string marked = "<img   width=1 height=1 src=\"\"" + server_.Url("/ok.jpg") + "\"\">";
  rows[0] = {{"title", "标记"}, {"num_id", "11"}, {"picture", ""}, {"description", marked}};
  rows[1] = {{"title", "尺寸"}, {"num_id", "12"}, {"picture", ""}, {"description", Img("/ok.jpg")}};
  rows[2] = {{"title", "没有"}, {"num_id", "13"}, {"picture", ""}, {"description", "<p>字</p>"}};
  const std::string input = folder_ + "/third.csv";
  test::WritePackageRows(input, rows);
  RecordingReporter reporter;
  ProcessResult result = Run(input, true, reporter);
  ASSERT_EQ(result.outcome, ProcessResult::kFinished);
  ParsedReport report = Parse(ReadAll(result.reportPath));
  ASSERT_EQ(report.sections.size(), 3u);
  EXPECT_TRUE(Contains(report.sections[1], "第三步"));
  EXPECT_TRUE(Contains(report.sections[1], "用第一步标记的图片"));
  EXPECT_TRUE(Contains(report.sections[2], "按尺寸从详情图片中选"));
  EXPECT_TRUE(Contains(report.sections[2], "（宽 400，宽高相差 0）"));
  EXPECT_TRUE(Contains(report.sections[3], "没有选出主图"));
  EXPECT_FALSE(report.marked[1]);
  EXPECT_FALSE(report.marked[2]);
  EXPECT_TRUE(report.marked[3]);
  EXPECT_TRUE(Contains(report.problems, "href=\"#row-3\""));
}

}  // namespace
}  // namespace cenlu

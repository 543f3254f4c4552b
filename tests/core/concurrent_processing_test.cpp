// Processing runs with several row workers against a picture server that answers after a
// random delay: the package, the files and what the person is told are those of a run with one
// worker, whatever the timing.

#include "core/field_rules.h"
#include "core/job_frame.h"
#include "core/package_format.h"
#include "core/package_processor.h"
#include "platform/files.h"
#include "platform/job_reporter.h"
#include "support/golden.h"
#include "support/picture_server.h"
#include "support/pictures.h"
#include "support/recording_reporter.h"
#include "support/test_support.h"
#include "text/encoding.h"
#include "text/text_patterns.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <regex>
#include <vector>

namespace cenlu {
namespace {
namespace fs = std::filesystem;

using Clock = std::chrono::steady_clock;

// Every answer waits 0 to 40 ms, drawn from a seeded generator.
class RandomDelay {
 public:
  // A fixed seed repeats the sequence of delays, but which request gets which delay still depends
  // on the order of arrival.
  explicit RandomDelay(unsigned seed) : generator_(seed) {}
  int operator()(const std::string&) {
    // Answers may be prepared on several threads at once, and drawing a number changes the
    // generator's state.
    std::lock_guard lock(mutex_);
    return std::uniform_int_distribution<int>(0, 40)(generator_);
  }

 private:
  std::mutex mutex_;
  std::mt19937 generator_;
};

// The quotes are doubled because the tag goes into a quoted field of the package, where "" stands
// for one quote. `extra` lands behind the address, so " width=1 height=1" becomes attributes of
// the tag.
std::string Img(const std::string& path, const std::string& extra = {}) {
  return "<img src=\"\"http://img.alicdn.com" + path + "\"\"" + extra + ">";
}

// Relative path -> bytes of every file below `folder`; the run's time stamp in file names
// becomes {T}.
std::map<std::string, std::string> FilesBelow(const std::string& folder) {
  std::map<std::string, std::string> files;
  // Matches a 13-digit number starting with 1 at the head of a file or folder name.
  // "a/1234567890123_x.jpg" becomes "a/{T}_x.jpg"; $1 puts the slash back. Without this, two runs
  // would differ in nearly all such names just because they started at different times.
  const std::regex stamp("(^|/)1[0-9]{12}_");
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    std::string name = fs::relative(entry.path(), folder).generic_string();
    name = std::regex_replace(name, stamp, "$1{T}_");
    std::string bytes;
    if (entry.is_regular_file()) {
      // The file helpers take GBK paths, while the path here is treated as UTF-8, hence the
      // conversion.
      EXPECT_TRUE(ReadFileBytes(Utf8ToGbk(entry.path().string()), bytes)) << entry.path();
    }
    // Folders are entered too, with a closing slash and no bytes, so an empty folder present in
    // one run and absent in another shows up as a difference.
    files[name + (entry.is_directory() ? "/" : "")] = bytes;
  }
  return files;
}

// What one run left behind and told the person, with the parts that must differ between runs taken
// out. Two outcomes can then be compared field by field.
struct Outcome {
  ProcessResult result;
  std::string package;  // decoded, folder and time stamp replaced
  std::map<std::string, std::string> files;
  // In the order reported, so a comparison also catches statuses that arrive in another order.
  std::vector<std::string> statuses;
  // Title and text joined as "title|text".
  std::vector<std::string> messages;
};

class ConcurrentProcessing : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = dir_.path();
    server_.InstallConfig(folder_);
    // Width and height of /d/1.jpg to /d/10.jpg in that order. The mix of large, small, wide and
    // tall gives the rules that go by size something to decide.
    const int sizes[][2] = {{800, 800}, {620, 400}, {300, 900}, {700, 700},  {1000, 760},
                            {760, 760}, {240, 240}, {900, 900}, {500, 1400}, {640, 640}};
    for (int k = 0; k < 10; ++k)
      server_.Put(
          "/d/" + std::to_string(k + 1) + ".jpg",
          test::MakePicture(sizes[k][0], sizes[k][1], ".jpg", test::PictureFill::kGradient, k + 1));
    // Besides these, rows name /gone.jpg, which is not put on the server, so failed downloads are
    // part of the comparison as well.
    server_.Put("/m/1.jpg", test::MakePicture(600, 600, ".jpg", test::PictureFill::kGradient, 21));
    server_.Put("/m/2.jpg", test::MakePicture(700, 500, ".jpg", test::PictureFill::kGradient, 22));
    server_.Put("/q/1.jpg", test::MakePicture(800, 800, ".jpg", test::PictureFill::kGradient, 23));
    // The folder carries the name of the package in.csv without its ending and lies beside it. Its
    // p1.tbi to p3.tbi are the local pictures that the rows of step 1 name.
    CreateFolderPath(folder_ + "/in");
    for (int k = 1; k <= 3; ++k)
      ASSERT_TRUE(WriteFileBytes(
          folder_ + "/in/p" + std::to_string(k) + ".tbi",
          test::MakePicture(400 + 50 * k, 400, ".jpg", test::PictureFill::kGradient, 30 + k)));
  }

  // The path is the same at each call, so a test with several cases replaces its input; finish the
  // runs on one package before writing the next.
  std::string WritePackage(const std::vector<RowValues>& rows) {
    const std::string path = folder_ + "/in.csv";
    PackageWriter writer;
    EXPECT_TRUE(writer.Open(path));
    EXPECT_TRUE(writer.WriteHeader());
    for (const RowValues& row : rows) EXPECT_TRUE(writer.AppendRow(BuildRow(row), "\r\n"));
    return path;
  }

  // Runs the processor once with `jobs` row workers and makes the result comparable. The options
  // are a copy, so the folder and name set here do not reach the caller's next run.
  Outcome Run(const std::string& input, ProcessOptions options, int jobs) {
    // The folder name holds the worker count, so runs do not mix their files. It is also why this
    // path has to be replaced in every text that is compared.
    const std::string out = folder_ + "/out" + std::to_string(jobs);
    CreateFolderPath(out);
    options.outputFolder = out;
    options.packageName = "pkg";
    RecordingReporter reporter;
    Outcome o;
    o.result = PackageProcessor(input, options, reporter, RunSettings{jobs, {}}).Run();
    std::string bytes;
    EXPECT_TRUE(ReadFileBytes(o.result.csvPath, bytes));
    o.package = test::NormaliseRunText(bytes, out);
    o.files = FilesBelow(out);
    // The run report names the run's folder, times and workers; the rest must be the same.
    for (auto& [name, text] : o.files) {
      if (!name.ends_with(".html")) continue;
      text = ReplaceAll(text, out, "{OUT}");
      // Cuts from the row with the start time up to the row with the result, which stays. If
      // either heading is missing or they are out of order, the expectation fails and nothing is
      // erased, so the offsets are not used wrongly.
      const std::size_t from = text.find("<tr><th>开始时间</th>");
      const std::size_t to = text.find("<tr><th>结果</th>");
      EXPECT_TRUE(from != std::string::npos && to != std::string::npos && from < to);
      if (from != std::string::npos && to != std::string::npos && from < to)
        text.erase(from, to - from);
      // The worker count is erased up to the next tag, keeping the markup around it comparable.
      const std::size_t workers = text.find("同时处理：");
      if (workers != std::string::npos) text.erase(workers, text.find('<', workers) - workers);
    }
    for (const auto& s : reporter.statuses) o.statuses.push_back(ReplaceAll(s, out, "{OUT}"));
    for (const auto& m : reporter.messages) o.messages.push_back(m.title + "|" + m.text);
    // The end of a job must be reported exactly once, however many workers took part.
    EXPECT_EQ(reporter.finished, 1);
    return o;
  }

  // Declared before the server, so the folder is destroyed after it.
  test::TempDir dir_;
  std::string folder_;
  test::PictureServer server_;
};

// Columns not named keep an empty value, so a row states just what matters to its case.
RowValues Row(std::initializer_list<std::pair<const char*, std::string>> values) {
  RowValues row;
  for (const auto& [column, value] : values) row[ColumnIndex(column)] = value;
  return row;
}

// Ten rows per step, each naming a few of the server's pictures (several rows the same ones).
std::vector<RowValues> StepRows(int step) {
  std::vector<RowValues> rows;
  for (int i = 1; i <= 10; ++i) {
    const std::string a = "/d/" + std::to_string(i) + ".jpg";
    // Runs through /d/1.jpg to /d/4.jpg, so rows 1, 5 and 9 all want /d/2.jpg. Workers thus ask
    // for the same picture at the same time, where a shared download could go wrong.
    const std::string b = "/d/" + std::to_string(i % 4 + 1) + ".jpg";
    // Since 3 and 10 share no factor, the ten rows get ten different pictures: row 1 gets 4, row 2
    // gets 7, row 10 gets 1. It differs from the row's own picture `a` in every row.
    const std::string c = "/d/" + std::to_string((i * 3) % 10 + 1) + ".jpg";
    const std::string title = "宝贝" + std::to_string(i) + " 这是一个很长的标题用来打乱顺序";
    // Rows 3, 6 and 9 get one cid and the other seven the other, so both occur within one run.
    const std::string condom = i % 3 == 0 ? "123814005" : "50019617";
    switch (step) {
      // Mixes the sources of pictures: row 1 names the local p2 and the remote /m/2.jpg, row 3
      // names p1 and /m/2.jpg. Rows 4 and 8 already have a mobile description, and row 1 alone has
      // no approve_status, so neighbouring rows take different ways through the step.
      case 1:
        rows.push_back(
            Row({{"title", title},
                 {"cid", condom},
                 {"num_id", "0"},
                 {"picture", "p" + std::to_string(i % 3 + 1) +
                                 ":1:0:|;x:1:1:|http://img.alicdn.com/m/" +
                                 std::to_string(i % 2 + 1) + ".jpg;"},
                 {"description", "<p>说明" + Img(a) + Img(b) + Img("/gone.jpg") +
                                     "<a href=\"\"http://x.taobao.com\"\">店</a></p>"},
                 {"wireless_desc", i % 4 == 0 ? "<wapDesc><txt>手机</txt></wapDesc>" : ""},
                 {"qualification",
                  "{\"\"qx_field_item_pack_image\"\":\"\"http://img.alicdn.com/q/"
                  "1.jpg\"\"}"},
                 {"approve_status", i == 1 ? "" : "1"}}));
        break;
      // The first and third picture carry a width and height of 1, the second does not. The
      // missing picture stands last, unmarked.
      case 2:
        rows.push_back(Row({{"title", title},
                            {"cid", condom},
                            {"num_id", "0"},
                            {"picture", "cenlu:1:0:|;"},
                            {"description", Img(a, " width=1 height=1") + Img(b) +
                                                Img(c, " width=1 height=1") + Img("/gone.jpg")},
                            {"qualification", "field_item_pack_imag"}}));
        break;
      // The marks appear both bare and in doubled quotes, so both spellings have to be recognised.
      // A num_id other than 0 sets these rows apart from the two cases above.
      case 3:  // marked pictures
        rows.push_back(Row({{"title", title},
                            {"num_id", std::to_string(5000 + i)},
                            {"picture", "cenlu:1:0:|;"},
                            {"description", Img(a, " width=1 height=1") + Img(b) +
                                                Img(c, " width=\"\"1\"\" height=\"\"1\"\"") +
                                                "<table>手机</table>"},
                            {"approve_status", "2"}}));
        break;
      // Same pictures without any marks and with an empty picture column, so the choice has to
      // come from the downloaded sizes.
      case 4:  // by size
        rows.push_back(Row({{"title", title},
                            {"num_id", std::to_string(6000 + i)},
                            {"picture", ""},
                            {"description", Img(a) + Img(b) + Img(c) + Img("/gone.jpg")}}));
        break;
    }
  }
  return rows;
}

TEST_F(ConcurrentProcessing, EveryStepGivesTheSameOutputForOneTwoAndEightWorkers) {
  struct Case {
    const char* what;
    // Passed to StepRows. The value 4 is not a fourth step but the by-size form of step 3.
    int step;
    bool strongQualification;
    bool shuffleTitle;
  } cases[] = {
      {"step 1", 1, false, false},
      {"step 2", 2, true, false},
      {"step 3 by marked pictures", 3, false, false},
      {"step 3 by size", 4, false, false},
  };
  unsigned seed = 7;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Shared because the callback must be copyable and RandomDelay, holding a mutex, is not. It
    // also keeps the generator alive for as long as the server holds the callback, beyond this
    // pass of the loop.
    auto delay = std::make_shared<RandomDelay>(seed++);
    server_.DelayAnswers([delay](const std::string& path) { return (*delay)(path); });
    const std::string input = WritePackage(StepRows(c.step));
    ProcessOptions options;
    options.qualificationNormalMode = !c.strongQualification;
    options.mainPicturesInDescription = c.step == 3;
    std::vector<Outcome> outcomes;
    // One worker comes first, since outcomes[0] is the reference for the other two. The generator
    // runs on across the three runs, so each meets other delays; equal results then cannot come
    // from equal timing.
    for (int jobs : {1, 2, 8}) {
      outcomes.push_back(Run(input, options, jobs));
      // The outcome already holds the files' bytes in memory. Leaving the folder would let the
      // next case count this one's pictures as its own.
      fs::remove_all(folder_ + "/out" + std::to_string(jobs));
    }
    const Outcome& one = outcomes[0];
    // Stops here if the reference run itself failed, as equal failures would otherwise pass for
    // equal results.
    ASSERT_EQ(one.result.outcome, JobOutcome::kFinished);
    EXPECT_EQ(one.result.rowsWritten, 10);
    EXPECT_GT(one.files.size(), 30u);  // row folders, pictures, the marker picture
    for (std::size_t k = 1; k < outcomes.size(); ++k) {
      const Outcome& other = outcomes[k];
      SCOPED_TRACE(k == 1 ? "2 workers" : "8 workers");
      EXPECT_EQ(other.result.outcome, one.result.outcome);
      EXPECT_EQ(other.result.rowsWritten, one.result.rowsWritten);
      EXPECT_EQ(other.result.firstStep, one.result.firstStep);
      EXPECT_EQ(test::FirstDifference(one.package, other.package), "");
      std::vector<std::string> names, otherNames;
      for (const auto& [name, bytes] : one.files) names.push_back(name);
      for (const auto& [name, bytes] : other.files) otherNames.push_back(name);
      // Must hold before the bytes are compared, because at() below throws for a name the other
      // run does not have.
      ASSERT_EQ(names, otherNames);
      // The package names its run's folder and time stamp; it is compared above without them.
      for (const auto& [name, bytes] : one.files)
        if (name != "pkg.csv") {
          // Compared inside EXPECT_TRUE so that a difference prints the file's name and not the
          // raw bytes of a picture.
          EXPECT_TRUE(other.files.at(name) == bytes) << name << " differs";

        }
      // Equal as sequences: rows that finish out of order must still be reported in input order.
      EXPECT_EQ(other.statuses, one.statuses);
      EXPECT_EQ(other.messages, one.messages);
    }
  }
}

// A row waiting on a server that never answers in time does not keep the rows after it from
// being worked on; it is written in its place once its download gives up.
TEST_F(ConcurrentProcessing, AHangingPictureHoldsBackNoLaterRow) {
  std::mutex mutex;
  std::map<std::string, Clock::time_point> asked;
  server_.DelayAnswers([&](const std::string& path) {
    std::lock_guard lock(mutex);
    // emplace keeps the first time a path was asked for, so a repeated request cannot move it
    // later.
    asked.emplace(path, Clock::now());
    return path == "/slow.jpg" ? 6500 : 0;  // beyond the 5-second picture time-out
  });
  std::vector<RowValues> rows;
  rows.push_back(Row({{"title", "慢"}, {"num_id", "0"}, {"description", Img("/slow.jpg")}}));
  for (int i = 1; i <= 5; ++i)
    rows.push_back(Row({{"title", "快" + std::to_string(i)},
                        {"num_id", "0"},
                        {"description", Img("/d/" + std::to_string(i) + ".jpg")}}));
  const std::string input = WritePackage(rows);
  ProcessOptions options;
  options.generateMobile = false;
  // Taken just before the run, so the times below include its start-up as well as the waiting.
  const Clock::time_point start = Clock::now();
  // With two workers, one is held by the slow row and the other has to get through the remaining
  // five.
  Outcome o = Run(input, options, 2);
  ASSERT_EQ(o.result.outcome, JobOutcome::kFinished);
  EXPECT_EQ(o.result.rowsWritten, 6);
  // Every later row's picture was asked for while the first row still waited.
  for (int i = 1; i <= 5; ++i) {
    const std::string path = "/d/" + std::to_string(i) + ".jpg";
    // Checked first because asked[path] would add a missing entry with a zero time, which would
    // pass the comparison below.
    ASSERT_TRUE(asked.count(path)) << path;
    // Four seconds is less than the picture time-out of five. A request made by then cannot have
    // waited for the first row to give up.
    EXPECT_LT(asked[path] - start, std::chrono::seconds(4)) << path;
  }
  // The first row is written first, without the picture that never came.
  std::string bytes, header;
  ASSERT_TRUE(ReadFileBytes(o.result.csvPath, bytes));
  const std::string text = ReadPackageText(bytes, &header);
  ASSERT_EQ(CountRows(text), 6);
  const std::string firstRow = RowAt(text, 1), lastRow = RowAt(text, 6);
  RowFields first(firstRow, header);
  EXPECT_EQ(first.Get("宝贝名称"), "慢");
  EXPECT_FALSE(ContainsText(first.Get("宝贝描述"), "slow.jpg"));
  EXPECT_EQ(RowFields(lastRow, header).Get("宝贝名称"), "快5");
  // Progress is told in input order.
  std::vector<std::string> progress;
  // Keeps the status up to the blank after the count, as in "处理中 1/6". The search starts at byte
  // 10 to get past the blank that belongs to the prefix.
  for (const auto& s : o.statuses)
    if (s.rfind("处理中 ", 0) == 0) progress.push_back(s.substr(0, s.find(' ', 10)));
  ASSERT_EQ(progress.size(), 6u);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(progress[i], "处理中 " + std::to_string(i + 1) + "/6");
}

// Shuffled titles are drawn in input order: a run of several workers cuts every title where a
// run of one would, given the same draws.
TEST_F(ConcurrentProcessing, ShuffledTitlesKeepTheirRows) {
  std::vector<RowValues> rows;
  // The numbers 101 to 112 all have three digits, so none is contained in another and each names
  // its row without doubt.
  for (int i = 1; i <= 12; ++i)
    rows.push_back(
        Row({{"title", "第" + std::to_string(100 + i) + "号宝贝的标题比二十个字节长很多"},
             {"num_id", "0"},
             {"description", "<p>文字</p>"}}));
  const std::string input = WritePackage(rows);
  ProcessOptions options;
  options.shuffleTitle = true;
  Outcome o = Run(input, options, 4);
  ASSERT_EQ(o.result.outcome, JobOutcome::kFinished);
  std::string bytes, header;
  ASSERT_TRUE(ReadFileBytes(o.result.csvPath, bytes));
  const std::string text = ReadPackageText(bytes, &header);
  ASSERT_EQ(CountRows(text), 12);
  for (int i = 1; i <= 12; ++i) {
    const std::string row = RowAt(text, i);
    const std::string title = RowFields(row, header).Get("宝贝名称");
    // The number has to survive the cut in one piece and still be in its own row, which shows that
    // no two rows exchanged titles.
    EXPECT_TRUE(ContainsText(title, std::to_string(100 + i))) << i;
    EXPECT_NE(title.rfind("第", 0), 0u) << i;  // the head moved to the end
  }
}

}  // namespace
}  // namespace cenlu

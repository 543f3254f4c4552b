// End-to-end runs of the cenlu program.

#include "copy/fake_marketplace.h"
#include "core/field_rules.h"
#include "core/package_format.h"
#include "platform/files.h"
#include "support/golden.h"
#include "support/picture_server.h"
#include "support/test_support.h"
#include "text/encoding.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

namespace cenlu {
namespace {
namespace fs = std::filesystem;

// Single quotes keep spaces and shell characters in a path literal. The text must hold no single
// quote itself, since none is escaped here.
std::string Quote(const std::string& s) { return "'" + s + "'"; }

// Every host the program asks for is mapped to a local server that serves examples/ (the
// sample pictures live at /pictures/).
class Cli : public testing::Test {
 protected:
  void SetUp() override {
    server_.PutFolder(std::string(CENLU_SOURCE_DIR) + "/examples");
    config_ = server_.InstallConfig(work_.path());
  }
  // Arguments and outputs are byte text here; the program speaks UTF-8.
  int Run(const std::string& args, std::string* out = nullptr, std::string* err = nullptr) {
    // The settings stand as assignments in front of the command, so they reach this one child and
    // leave the test program's own environment alone. args is pasted into the same shell line,
    // which is why callers quote their paths and may add a redirection such as "< /dev/null".
    std::string env = "CENLU_WORK_DIR=" + Quote(work_.path()) +
                      " CENLU_SETTINGS=" + Quote(work_ / "senlu.ini") +
                      " CENLU_CONFIG=" + Quote(config_) + " ";
    int code = test::RunCommand(GbkToUtf8(env + CENLU_BINARY + std::string(" ") + args), out, err);
    if (out) *out = Utf8ToGbk(*out);
    if (err) *err = Utf8ToGbk(*err);
    return code;
  }
  // work_ takes the program's own state and out_ the inputs and results, so a test can list out_
  // and see just what it and the run put there.
  test::TempDir work_, out_;
  test::PictureServer server_;
  // Path handed to the child as CENLU_CONFIG. Tests write over the file at this path before a run
  // to change a setting.
  std::string config_;
};

// A missing command, a missing argument, an unknown command and a value that is not a number are
// all usage errors and end with 2. The run on x.csv gives 2 and not 3, the code for a missing
// input, so the arguments are refused before the input is looked at.
TEST_F(Cli, VersionAndUsage) {
  std::string out, err;
  EXPECT_EQ(Run("--version", &out), 0);
  EXPECT_EQ(out, "6.73\n");
  EXPECT_EQ(Run("", &out, &err), 2);
  EXPECT_EQ(Run("process", &out, &err), 2);
  EXPECT_EQ(Run("frobnicate", &out, &err), 2);
  EXPECT_EQ(Run("process x.csv --nth-picture abc", &out, &err), 2);
  EXPECT_EQ(Run("process --help", &out, &err), 0);
  EXPECT_NE(out.find("--qualification-pictures"), std::string::npos);
}

TEST_F(Cli, RefusedInputsAndTargets) {
  std::string input = out_ / "in.csv";
  fs::copy_file(std::string(CENLU_FIXTURES) + "/packages/basic.csv", input);
  // A folder alone is enough to take a name: the last case is refused with 4 although there is no
  // 已有.csv.
  fs::create_directory(GbkToUtf8(out_ / "已有"));
  std::ofstream(out_ / "garbage.csv") << "\x01\x02 not a package";
  struct Case {
    std::string args;
    int code;
    std::string message;  // UTF-8, on stderr
  } cases[] = {
      {"process " + Quote(out_ / "missing.csv") + " --out " + Quote(out_.path()), 3,
       "亲，转码失败了哦"},
      {"process " + Quote(out_ / "garbage.csv") + " --out " + Quote(out_.path()) + " --name g", 3,
       "亲，转码失败了哦，可能是亲选择的不是标准的淘宝数据包哦！(么么哒~~~)"},
      {"process " + Quote(input) + " --out " + Quote(out_ / "nowhere") + " --name a", 4,
       "亲选择的保存文件夹不存在哦，么么哒"},
      {"process " + Quote(input) + " --out " + Quote(out_.path()) + " --name 已有", 4,
       "已有已存在，请换一个"},
  };
  for (const auto& c : cases) {
    std::string out, err;
    EXPECT_EQ(Run(c.args, &out, &err), c.code) << c.args;
    EXPECT_NE(err.find(c.message), std::string::npos) << c.args << "\n" << err;
  }
  // The run named g failed on its input after its target was accepted as an argument, so neither a
  // package nor a folder of that name may be left behind.
  EXPECT_FALSE(fs::exists(out_ / "g.csv"));
  EXPECT_FALSE(fs::exists(out_ / "g"));
}

TEST_F(Cli, JobsMustBeAPositiveNumber) {
  const std::string input = out_ / "in.csv";
  fs::copy_file(std::string(CENLU_FIXTURES) + "/packages/basic.csv", input);
  // The links file and the input both exist, so the number after --jobs is the one thing wrong
  // with each command.
  std::ofstream(out_ / "links.txt") << "http://item.taobao.com/item.htm?id=1\n";
  for (const std::string& command :
       {"process " + Quote(input), "copy " + Quote(out_ / "links.txt")})
    for (const char* jobs : {"0", "-2", "abc", "1.5", "65"}) {
      std::string out, err;
      EXPECT_EQ(Run(command + " --out " + Quote(out_.path()) + " --yes --jobs " + jobs, &out, &err),
                2)
          << command << " --jobs " << jobs;
      // 2 is also the code for other usage errors; the option's name in the message shows that
      // this check was the one that refused.
      EXPECT_NE(err.find("--jobs"), std::string::npos) << err;
    }
  // Nothing was written: the input and the links file are all there is.
  EXPECT_EQ(std::distance(fs::directory_iterator(out_.path()), fs::directory_iterator()), 2);
}

// A value of cenlu.ini out of range: the run goes on with the default and says so.
TEST_F(Cli, OutOfRangeWorkerSettingsWarnAndUseTheDefault) {
  const std::string input = out_ / "in.csv";
  fs::copy_file(std::string(CENLU_FIXTURES) + "/packages/basic.csv", input);
  // In the file jobs=0 is accepted without a warning, though --jobs 0 is refused on the command
  // line. That case searches for "[processing] jobs=" with no value after it, so a warning about
  // any value would be found. Each case has its own name because a name already used ends the run
  // with 4.
  struct Case {
    std::string config, command, setting;  // the setting as the warning names it
    bool warned;
    int code;
  } cases[] = {
      {"[processing]\njobs=abc\n", "process " + Quote(input) + " --name a",
       "[processing] jobs=abc ", true, 0},
      {"[processing]\njobs=-3\n", "process " + Quote(input) + " --name b", "[processing] jobs=-3 ",
       true, 0},
      {"[processing]\njobs=0\n", "process " + Quote(input) + " --name c",
       "[processing] jobs=", false, 0},
      {"[marketplace]\nparallel_items=0\n", "copy - --yes --name d",
       "[marketplace] parallel_items=0 ", true, 5},
      {"[marketplace]\nparallel_items=99\n", "copy - --yes --name e",
       "[marketplace] parallel_items=99 ", true, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.config);
    // Opening the file empties it, so no setting carries over from the case before. The stream is
    // a temporary that closes at the end of the statement, so the text is on disk before the child
    // starts.
    std::ofstream(config_) << server_.ConfigText() << c.config;
    std::string out, err;
    // With /dev/null as standard input, "copy -" meets the end of the input at once instead of
    // waiting for links. Having nothing to copy it ends with 5, which also shows that the bad
    // setting did not stop it earlier.
    EXPECT_EQ(Run(c.command + " --out " + Quote(out_.path()) + " < /dev/null", &out, &err), c.code)
        << err;
    EXPECT_EQ(err.find(c.setting) != std::string::npos, c.warned) << err;
  }
}

TEST_F(Cli, DefaultNameIsTheDateAndTheNoticeGoesToStdout) {
  std::string input = out_ / "in.csv";
  fs::copy_file(std::string(CENLU_FIXTURES) + "/packages/basic.csv", input);
  std::string out, err;
  ASSERT_EQ(Run("process " + Quote(input) + " --out " + Quote(out_.path()), &out, &err), 0) << err;
  EXPECT_NE(out.find("【数据包处理完成】\n1、请现在到助理【本地库存宝贝】"), std::string::npos)
      << out;
  // Progress lines go to stderr, which leaves stdout to the closing notice.
  EXPECT_NE(err.find("处理完成 点击复制("), std::string::npos);
  // The name depends on the moment of the run, so only its form is checked: digits throughout and
  // at least seven of them. Exactly one package besides the input must appear.
  int csvCount = 0;
  for (auto& entry : fs::directory_iterator(out_.path()))
    if (entry.path().extension() == ".csv" && entry.path().filename() != "in.csv") {
      ++csvCount;
      std::string stem = entry.path().stem().string();
      EXPECT_GE(stem.size(), 7u);
      EXPECT_EQ(stem.find_first_not_of("0123456789"), std::string::npos) << stem;
    }
  EXPECT_EQ(csvCount, 1);
}

// The last line on stderr sums the run report up and names it; --no-report writes none.
TEST_F(Cli, TheReportSummaryEndsTheRunAndNoReportTurnsItOff) {
  std::string input = out_ / "in.csv";
  fs::copy_file(std::string(CENLU_FIXTURES) + "/packages/basic.csv", input);
  std::string out, err;
  ASSERT_EQ(
      Run("process " + Quote(input) + " --out " + Quote(out_.path()) + " --name r1", &out, &err), 0)
      << err;
  const std::string report = out_ / "r1.报告.html";
  EXPECT_TRUE(FileExists(report));
  // err ends with a line break, so the search starts one character before it to find the break
  // ahead of the last line. For "a\nb\n", size 4, it starts at 2 and finds 1, and the line is
  // "b\n". When there is no earlier break the whole text is the last line.
  const std::size_t last = err.rfind('\n', err.size() - 2);
  const std::string line = err.substr(last == std::string::npos ? 0 : last + 1);
  EXPECT_TRUE(line.ends_with("个宝贝正常，详见报告：" + report + "\n")) << line;
  EXPECT_NE(line.find(" 张图片下载失败，"), std::string::npos) << line;

  ASSERT_EQ(
      Run("process " + Quote(input) + " --out " + Quote(out_.path()) + " --name r2 --no-report",
          &out, &err),
      0)
      << err;
  EXPECT_TRUE(FileExists(out_ / "r2.csv"));
  EXPECT_FALSE(fs::exists(out_ / "r2.报告.html"));
  EXPECT_EQ(err.find("详见报告"), std::string::npos) << err;
  EXPECT_EQ(Run("process --help", &out, &err), 0);
  EXPECT_NE(out.find("--no-report"), std::string::npos);
}

TEST_F(Cli, DownloadLimitsOutOfRangeWarnAndTheRunGoesOn) {
  std::string input = out_ / "in.csv";
  fs::copy_file(std::string(CENLU_FIXTURES) + "/packages/basic.csv", input);
  // An empty list means that no warning at all may appear, so limits within the range are shown to
  // be silent. Otherwise each listed line must be there in full, with the value as it was written
  // and the default used in its place.
  struct Case {
    std::string lines;
    std::vector<std::string> warnings;  // UTF-8, on stderr
  } cases[] = {
      {"max_connections = 4\nmax_per_host = 2\n", {}},
      {"max_connections = lots\nmax_per_host = 0\n",
       {"警告：配置文件 [network] max_connections=lots 不是 1 到 100 之间的整数，使用默认值 8。\n",
        "警告：配置文件 [network] max_per_host=0 不是 1 到 100 之间的整数，使用默认值 6。\n"}},
  };
  // Gives each round a fresh name, limits0 and then limits1, since a second run under the same
  // name would be refused.
  int run = 0;
  for (const Case& c : cases) {
    // The added lines carry no section header, so they belong to whichever section ConfigText ends
    // with; the expected warnings name it as [network]. A change to the end of ConfigText would
    // move them elsewhere.
    std::ofstream(config_) << server_.ConfigText() << c.lines;
    std::string out, err;
    EXPECT_EQ(Run("process " + Quote(input) + " --out " + Quote(out_.path()) + " --name limits" +
                      std::to_string(run++),
                  &out, &err),
              0)
        << err;
    if (c.warnings.empty()) {
      EXPECT_EQ(err.find("警告"), std::string::npos) << err;
    }
    for (const std::string& warning : c.warnings)
      EXPECT_NE(err.find(warning), std::string::npos) << err;
  }
}

// A run killed while it writes leaves its rows under a temporary name only: nothing under the
// package's name, and later runs neither take the file for a package nor write over it.
TEST_F(Cli, AKilledRunLeavesNoPackageUnderItsName) {
  server_.Put("/slow.jpg", std::string(4000, 'x'), 4000);  // the run is still going when killed
  const std::string input = out_ / "in.csv";
  {
    // The block ends the writer's life before the program opens the same file.
    PackageWriter w;
    ASSERT_TRUE(w.Open(input));
    ASSERT_TRUE(w.WriteHeader());
    RowValues v;
    v[ColumnIndex("title")] = "甲";
    // The quotes are doubled because the value is written as it stands inside a quoted field of
    // the package.
    v[ColumnIndex("description")] = "<img src=\"\"http://img.alicdn.com/slow.jpg\"\">";
    ASSERT_TRUE(w.AppendRow(BuildRow(v), "\r\n"));
  }
  const std::string pidFile = out_ / "pid";
  const std::string env = "CENLU_WORK_DIR=" + Quote(work_.path()) +
                          " CENLU_SETTINGS=" + Quote(work_ / "senlu.ini") +
                          " CENLU_CONFIG=" + Quote(config_) + " ";
  // The trailing & lets the shell return while the program still runs. system() gives back only
  // the shell's status, so the process id is passed on through a file.
  ASSERT_EQ(std::system((env + CENLU_BINARY + " process " + Quote(input) + " --out " +
                         Quote(out_.path()) + " --name killed >/dev/null 2>&1 & echo $! > " +
                         Quote(pidFile))
                            .c_str()),
            0);
  auto temporaries = [&] {
    std::vector<std::string> names;
    ListFolder(out_.path(), "killed.csv.*.tmp", names, true);
    return names;
  };
  // The request for the picture shows that the run is in the middle of its row. A kill before that
  // could come before any output was opened and would prove nothing.
  ASSERT_TRUE(test::WaitFor([&] { return server_.Hits("/slow.jpg") > 0; }));
  ASSERT_EQ(temporaries().size(), 1u);
  std::string pidText;
  // The shell creates the file before echo fills it, so finding it is not enough; the wait goes on
  // until it has text.
  ASSERT_TRUE(test::WaitFor([&] { return ReadFileBytes(pidFile, pidText) && !pidText.empty(); }));
  const long pid = std::stol(pidText);
  // SIGKILL cannot be caught, so the program gets no chance to tidy up or to give the package its
  // name.
  ASSERT_EQ(::kill(pid_t(pid), SIGKILL), 0);
  // Signal 0 is not delivered; the call only tells whether the process still exists. The program
  // was started by a shell and is not a child of this test, so waitpid cannot be used on it. The
  // folder is looked at only once the process is gone and can write no more.
  ASSERT_TRUE(test::WaitFor([&] { return ::kill(pid_t(pid), 0) != 0; }));

  EXPECT_FALSE(fs::exists(out_ / "killed.csv"));
  // The report too is only there under a temporary name.
  EXPECT_FALSE(fs::exists(out_ / "killed.报告.html"));
  std::vector<std::string> reports;
  ListFolder(out_.path(), "killed.报告.html.*.tmp", reports, true);
  EXPECT_EQ(reports.size(), 1u);
  // Name and bytes are kept here and compared again after the two later runs.
  const std::vector<std::string> left = temporaries();
  ASSERT_EQ(left.size(), 1u);
  std::string leftBytes;
  ASSERT_TRUE(ReadFileBytes(left[0], leftBytes));
  EXPECT_EQ(leftBytes.substr(0, 2), "\xFF\xFE");  // the header written so far

  // The name stays taken; a generated name gets a package of its own; the file is untouched.
  std::string out, err;
  EXPECT_EQ(Run("process " + Quote(input) + " --out " + Quote(out_.path()) + " --name killed", &out,
                &err),
            4);
  EXPECT_NE(err.find("killed已存在，请换一个"), std::string::npos) << err;
  // Serves the picture again without the wait, so the next run can finish.
  server_.Put("/slow.jpg", std::string(4000, 'x'));
  EXPECT_EQ(Run("process " + Quote(input) + " --out " + Quote(out_.path()), &out, &err), 0) << err;
  EXPECT_EQ(temporaries(), left);
  std::string after;
  ASSERT_TRUE(ReadFileBytes(left[0], after));
  EXPECT_EQ(after, leftBytes);
}

// Ctrl+C: a real SIGINT to a real process while a row waits on a picture host that does not
// answer. The rows before it are written, the package gets its name, the process ends at
// once with 130.
TEST_F(Cli, CtrlCStopsTheRunAndKeepsTheRowsWritten) {
  server_.Put("/slow.jpg", std::string(4000, 'x'), 4000);
  const std::string input = out_ / "in.csv";
  {
    PackageWriter w;
    ASSERT_TRUE(w.Open(input));
    ASSERT_TRUE(w.WriteHeader());
    for (const char* title : {"甲", "乙", "丙"}) {
      RowValues v;
      v[ColumnIndex("title")] = title;
      // Only the third row asks for the slow picture; the first two have nothing to wait for.
      if (std::string(title) == "丙")
        v[ColumnIndex("description")] = "<img src=\"\"http://img.alicdn.com/slow.jpg\"\">";
      ASSERT_TRUE(w.AppendRow(BuildRow(v), "\r\n"));
    }
  }
  // The program is executed directly, so the paths need no quotes and the signal goes to the
  // program and not to a shell around it. One worker takes the rows one after the other, so 甲 and
  // 乙 are done when 丙 starts to wait.
  const std::vector<std::string> args = {
      CENLU_BINARY, "process", GbkToUtf8(input), "--out", GbkToUtf8(out_.path()),
      "--name",     "stopped", "--jobs",         "1"};
  const std::vector<std::string> env = {"CENLU_WORK_DIR=" + GbkToUtf8(work_.path()),
                                        "CENLU_SETTINGS=" + GbkToUtf8(work_ / "senlu.ini"),
                                        "CENLU_CONFIG=" + GbkToUtf8(config_)};
  // Run returns only when the program has ended; here the test needs the process id while it runs
  // and the plain wait status afterwards.
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The signals as a terminal's foreground program has them.
    ::signal(SIGINT, SIG_DFL);
    // Ignored signals and the signal mask both survive execv. A test runner that ignores or blocks
    // SIGINT would otherwise pass that on, and the program would never see the signal.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    // putenv keeps the pointer and makes no copy; env lives until execv replaces the process, so
    // the strings stay valid.
    for (const std::string& e : env) ::putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    // execv reads the list up to a null pointer. It returns only when it fails, and _exit then
    // ends the child with 127 without running the exit handlers or flushing the buffers it shares
    // in copy with the test program.
    argv.push_back(nullptr);
    ::freopen("/dev/null", "w", stdout);
    ::freopen("/dev/null", "w", stderr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ASSERT_TRUE(test::WaitFor([&] { return server_.Hits("/slow.jpg") > 0; }));
  // Taken before the signal is sent, so the two seconds cover the whole stop, including the
  // completion of the package.
  const auto asked = std::chrono::steady_clock::now();
  ASSERT_EQ(::kill(pid, SIGINT), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(2));
  // The process must end by its own exit with 130, which is 128 plus SIGINT's number 2. A shell
  // reports the same number for a program killed by the signal, but WIFEXITED tells the two apart.
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 130);

  std::string bytes;
  ASSERT_TRUE(ReadFileBytes(out_ / "stopped.csv", bytes));
  // Two of the three rows: 丙 was still waiting for its picture and is left out.
  EXPECT_EQ(CountRows(ReadPackageText(bytes, nullptr)), 2);
  std::vector<std::string> temporaries;
  ListFolder(out_.path(), "stopped.csv.*.tmp", temporaries, true);
  // Nothing may remain under a temporary name once the package has its own.
  EXPECT_TRUE(temporaries.empty());
}

// Every case folder under tests/fixtures/golden: input package in, expected package out.
TEST_F(Cli, GoldenPackages) {
  fs::path root = fs::path(CENLU_FIXTURES) / "golden";
  int cases = 0;
  for (auto& entry : fs::directory_iterator(root)) {
    if (!entry.is_directory()) continue;
    ++cases;
    SCOPED_TRACE(entry.path().filename().string());
    // The default worker count, one worker and four: the same package every time.
    for (const std::string jobs : {"", " --jobs 1", " --jobs 4"}) {
      SCOPED_TRACE(jobs);
      // Each run works in a fresh copy of the case folder. All of them write a package called
      // output, which would be refused as taken if they shared a folder, and the case folder
      // itself stays as it is.
      test::TempDir run;
      fs::copy(entry.path(), run.path(), fs::copy_options::recursive);
      std::string args;
      // Only the first line of args.txt is used. Without that file args stays empty and the case
      // runs with the default options.
      std::getline(std::ifstream(entry.path() / "args.txt"), args);
      std::string out, err;
      int code = Run("process " + Quote(run / "input.csv") + " --out " + Quote(run.path()) +
                         " --name output " + args + jobs,
                     &out, &err);
      ASSERT_EQ(code, 0) << err;
      std::string actualBytes, expectedBytes;
      ASSERT_TRUE(ReadFileBytes(Utf8ToGbk(run / "output.csv"), actualBytes));
      // The run folder's path differs every time, so it is passed along for the text to be made
      // comparable with the stored package.
      std::string actual = test::NormaliseRunText(actualBytes, Utf8ToGbk(run.path()));
      // Having the variable set is enough, whatever its value. The run with the default worker
      // count then writes expected.csv into the fixtures, and the comparisons below are skipped
      // for all three runs.
      if (std::getenv("CENLU_REFRESH_GOLDEN")) {
        if (jobs.empty())
          std::ofstream(entry.path() / "expected.csv", std::ios::binary) << GbkToUtf8(actual);
        continue;
      }
      ASSERT_TRUE(
          ReadFileBytes(Utf8ToGbk((entry.path() / "expected.csv").string()), expectedBytes));
      // Expected packages are stored as UTF-8 and turned back into byte text, the form that actual
      // has.
      std::string expected = Utf8ToGbk(expectedBytes);
      EXPECT_EQ(test::FirstDifference(expected, actual), "");
      // The raw bytes too: BOM, and the rows' separators as written.
      EXPECT_EQ(actualBytes.substr(0, 2), "\xFF\xFE");
    }
  }
  // An empty golden folder would otherwise pass without comparing anything.
  EXPECT_GT(cases, 0);
}

}  // namespace
}  // namespace cenlu

namespace cenlu {
namespace {

// `cenlu copy` against a local stand-in for the marketplace.
class CliCopy : public Cli {
 protected:
  void SetUp() override {
    // The base comes first because it sets config_, the path of the file that is replaced below.
    Cli::SetUp();
    std::ofstream(out_ / "links.txt") << "http://item.taobao.com/item.htm?id=1004\n";
    // The marketplace's pages come over https; every other address stays with server_.
    const std::string config =
        "[network]\nconnect_to = :443:127.0.0.1:" + std::to_string(market_.securePort()) +
        ",::127.0.0.1:" + std::to_string(server_.port()) +
        "\nca_file = " + test::MarketplaceCertificates().caFile + "\n";
    std::ofstream(config_) << config;
    // The file reaches only the child process; this gives the test process the same configuration.
    Config::SetCurrent(Config::FromText(config));
  }
  // The item page goes out as UTF-8 and says so, while the description script goes out as GB18030
  // with no charset named, so one copied item covers both encodings. Any other path gets 404.
  test::FakeMarketplace market_{[](const httplib::Request& req, httplib::Response& res) {
    if (req.path == "/item.htm")
      res.set_content(test::ReadFixture("copy/item_1004.html"), "text/html; charset=utf-8");
    else if (req.path == "/i4/1004/desc.js")
      res.set_content(Utf8ToGbk(test::ReadFixture("copy/desc_1004.js")), "application/javascript");
    else
      res.status = 404;
  }};
};

TEST_F(CliCopy, ExitCodes) {
  std::string noise;
  // Fixed noise, the same on every run: 0, 239, 222 and so on. 7919 is odd, so each stretch of 256
  // steps gives every byte value once, zero and control bytes included, and the file holds 16 such
  // stretches.
  for (int i = 0; i < 4096; ++i) noise += char((i * 7919) % 256);
  std::ofstream(out_ / "noise.txt", std::ios::binary) << noise;
  fs::create_directory(out_ / "taken");
  std::ofstream(out_ / "empty-cookies.txt") << "# Netscape HTTP Cookie File\n";
  // A links file that cannot be read is a usage error here, 2, while process gives 3 for a missing
  // input. A readable file without a usable link gives 5, the same code as a question left
  // unanswered.
  struct Case {
    std::string args;
    int code;
  } cases[] = {
      {"copy " + Quote(out_ / "missing.txt") + " --out " + Quote(out_.path()), 2},
      {"copy " + Quote(out_ / "noise.txt") + " --out " + Quote(out_.path()) + " --name n --yes", 5},
      {"copy " + Quote(out_ / "links.txt") + " --out " + Quote(out_.path()) + " --name taken --yes",
       4},
      // A cookies file that cannot be read or holds no cookie: nothing is written.
      {"copy " + Quote(out_ / "links.txt") + " --out " + Quote(out_.path()) +
           " --name c1 --yes --cookies " + Quote(out_ / "no-such-cookies.txt"),
       2},
      {"copy " + Quote(out_ / "links.txt") + " --out " + Quote(out_.path()) +
           " --name c2 --yes --cookies " + Quote(out_ / "empty-cookies.txt"),
       2},
      // Nobody at a terminal to answer the question: cancelled.
      {"copy " + Quote(out_ / "links.txt") + " --out " + Quote(out_.path()) + " --name asked", 5},
  };
  for (const auto& c : cases) {
    std::string out, err;
    EXPECT_EQ(Run(c.args, &out, &err), c.code) << c.args << "\n" << GbkToUtf8(err);
  }
  for (const char* name : {"asked.csv", "c1.csv", "c2.csv"}) EXPECT_FALSE(fs::exists(out_ / name));
}

TEST_F(CliCopy, CopiesAnItemIntoAStepOnePackage) {
  std::string out, err;
  ASSERT_EQ(Run("copy " + Quote(out_ / "links.txt") + " --out " + Quote(out_.path()) +
                    " --name copied --yes --no-generate-mobile",
                &out, &err),
            0)
      << GbkToUtf8(err);
  EXPECT_NE(out.find("1、请现在到助理【本地库存宝贝】"), std::string::npos) << GbkToUtf8(out);
  // The raw bytes serve the separator check, which skips the two-byte mark before decoding.
  // ReadPackageText then returns the rows and fills header, through which FieldOf finds a column
  // by its name.
  std::string bytes, header;
  ASSERT_TRUE(ReadFileBytes(out_ / "copied.csv", bytes));
  // The copier separates rows with CR LF.
  EXPECT_NE(Utf16ToGbk(bytes.substr(2)).find("关联线下服务\r\n\""), std::string::npos);
  std::string rows = ReadPackageText(bytes, &header);
  ASSERT_EQ(CountRows(rows), 1);
  EXPECT_EQ(FieldOf(rows, header, "宝贝类目"), "123814005");
  EXPECT_NE(FieldOf(rows, header, "宝贝描述").find("安全套说明"), std::string::npos);
}

}  // namespace
}  // namespace cenlu

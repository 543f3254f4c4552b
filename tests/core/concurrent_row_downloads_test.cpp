// A row's pictures download at the same time; the package and the picture folders that come
// out must be exactly those of a run that downloads one picture at a time.

#include "core/field_rules.h"
#include "core/package_format.h"
#include "core/package_processor.h"
#include "net/download_pool.h"
#include "platform/config.h"
#include "platform/files.h"
#include "platform/job_reporter.h"
#include "support/counting_hosts.h"
#include "support/golden.h"
#include "support/pictures.h"
#include "support/recording_reporter.h"
#include "support/test_support.h"
#include "text/encoding.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <stop_token>
#include <thread>

namespace cenlu {
namespace {

namespace fs = std::filesystem;
using test::CountingHosts;

using Row = test::PackageRow;

// The quotes around the address are doubled, which is how a quote stands inside a quoted package
// field, so the result can be put into a description as it is. The hidden form differs only in the
// one-by-one size written before the address.
std::string Img(int host, const std::string& path, bool hidden = false) {
  return std::string(hidden ? "<img   width=1 height=1 src=\"\"" : "<img src=\"\"") +
         CountingHosts::Url(host, path) + "\"\">";
}

// Every file below `folder` by relative name (time stamps written as {T}), with its bytes.
std::map<std::string, std::string> FilesBelow(const std::string& folder) {
  // Picture names can carry the time they were made, so two correct runs would never agree on
  // names or map order without the replacement below. Names are taken relative to the folder,
  // which also drops the package name that differs between runs.
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    std::string name = fs::relative(entry.path(), folder).generic_string();
    std::size_t stamp = name.find_first_of("0123456789");
    // Only the first run of digits is looked at, and it must be exactly 13 long with an underscore
    // behind it: "a/1459562400000_1.jpg" becomes "a/{T}_1.jpg", while "a/12_1.jpg" stays. The size
    // test comes first so that the index stays inside the name.
    if (stamp != std::string::npos && name.size() > stamp + 13 && name[stamp + 13] == '_' &&
        name.find_first_not_of("0123456789", stamp) == stamp + 13)
      name.replace(stamp, 13, "{T}");
    // Folders are kept with a trailing slash and no bytes, so a folder that is created empty in
    // just one of the runs still shows as a difference.
    if (!entry.is_regular_file()) {
      files[name + "/"] = "";
      continue;
    }
    // Binary mode keeps line-end bytes inside a picture from being translated, which would make
    // the comparison inexact.
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    files[name] = bytes.str();
  }
  return files;
}

struct Output {
  std::string text;  // the package, normalised
  std::map<std::string, std::string> files;
  // The highest number of connections the hosts saw open at once; it proves whether a run really
  // was sequential or parallel.
  int peakTotal = 0;
};

// Holds one set of pictures that each run serves again from new hosts, so a connection count or a
// cached answer on a host cannot carry over. The tests build an input package and hand it to
// ExpectSameOutput, which calls Run twice and compares. The configuration is shared by the whole
// process, so runs must follow one another.
class ConcurrentRowDownloads : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = Utf8ToGbk(dir_.path());
    // Pictures of every kind a row meets, each answered after its own delay so that the
    // answers come back in another order than asked.
    int seed = 1;
    // The delay follows from the seed: seeds 1, 2 and 3 give 37, 29 and 21, so later pictures
    // often answer first. As 37 and 45 share no factor, delays would repeat only after 45
    // pictures. The seed rises after the bytes are made, so inserting a picture changes the bytes
    // and delays of those behind it.
    auto add = [&](const std::string& path, std::string bytes) {
      pictures_[path] = {std::move(bytes), (seed * 37) % 45};
      ++seed;
    };
    add("/d/big.jpg", test::MakePicture(800, 800, ".jpg", test::PictureFill::kGradient, seed));
    add("/d/tall.jpg", test::MakePicture(600, 1600, ".jpg", test::PictureFill::kGradient, seed));
    add("/d/wide.png", test::MakePicture(900, 500, ".png", test::PictureFill::kGradient, seed));
    add("/d/square.jpg", test::MakePicture(760, 760, ".jpg", test::PictureFill::kGradient, seed));
    add("/d/small.jpg", test::MakePicture(300, 300, ".jpg", test::PictureFill::kGradient, seed));
    add("/d/anim.gif", test::MakePicture(400, 400, ".gif", test::PictureFill::kGradient, seed));
    // This address is answered, but with 50 bytes that are no picture; it covers the case between
    // a good picture and a missing one.
    add("/d/tiny.jpg", std::string(50, 'x'));
    add("/q/q1.jpg", test::MakePicture(800, 800, ".jpg", test::PictureFill::kGradient, seed));
    add("/q/q2.jpg", test::MakePicture(900, 900, ".jpg", test::PictureFill::kGradient, seed));
    add("/m/m1.jpg", test::MakePicture(620, 400, ".jpg", test::PictureFill::kGradient, seed));
    add("/m/m2.jpg", test::MakePicture(640, 900, ".jpg", test::PictureFill::kGradient, seed));
    const std::pair<const char*, int> space[] = {
        {"/s/a.jpg", 650}, {"/s/b.jpg", 720}, {"/s/c.jpg", 800}, {"/s/d.jpg", 690},
        {"/s/e.jpg", 750}, {"/s/f.jpg", 710}, {"/s/g.jpg", 880}};
    for (const auto& [path, side] : space) {
      add(path, test::MakePicture(side, side, ".jpg", test::PictureFill::kGradient, seed));
      if (std::string(path) != "/s/c.jpg")  // c is frozen: no thumbnail
        add(std::string(path) + "_30x30.jpg",
            test::MakePicture(30, 30, ".jpg", test::PictureFill::kGradient, seed));
    }
    CreateFolderPath(folder_ + "/in");
    for (int k = 1; k <= 3; ++k)
      ASSERT_TRUE(WriteFileBytes(
          folder_ + "/in/p" + std::to_string(k) + ".tbi",
          test::MakePicture(500 + 10 * k, 500, ".jpg", test::PictureFill::kGradient, 40 + k)));
  }
  // The configuration still points at hosts that ended with their run, so it is replaced by an
  // empty one before another test reads it.
  void TearDown() override { Config::SetCurrent(Config::FromText("")); }

  // One run of the package with the given limits, against fresh hosts that count connections.
  Output Run(const std::string& input, const std::string& name, const std::string& limits,
             ProcessOptions options = {}) {
    CountingHosts hosts(3);
    for (const auto& [path, picture] : pictures_) hosts.Serve(path, picture.first, picture.second);
    // The hosts must exist before their addresses can be written here, and the configuration must
    // be set before the processor runs. The limits join the network section, so each has to be a
    // complete line.
    Config::SetCurrent(
        Config::FromText("[network]\nconnect_to = " + hosts.ConnectTo() + "\n" + limits));
    options.outputFolder = folder_;
    options.packageName = name;
    RecordingReporter reporter;
    ProcessResult result = PackageProcessor(input, options, reporter).Run();
    // A function that returns a value cannot use the ASSERT forms, so failures here are recorded
    // and the run goes on to return what it has.
    EXPECT_EQ(result.outcome, ProcessResult::kFinished);
    Output out;
    std::string bytes;
    EXPECT_TRUE(ReadFileBytes(result.csvPath, bytes));
    // The run's own folder is passed along because the two runs compared have different package
    // names.
    out.text = test::NormaliseRunText(bytes, folder_ + "/" + name);
    out.files = FilesBelow(folder_ + "/" + name);
    out.peakTotal = hosts.PeakTotal();
    return out;
  }

  void ExpectSameOutput(const std::string& input, ProcessOptions options = {}) {
    // The counter is shared by all calls, giving one1 and many1, then one2 and many2. A test that
    // compares twice in the same folder therefore gets new package names each time.
    static int runs = 0;
    std::string tag = std::to_string(++runs);
    Output one = Run(input, "one" + tag, "max_connections = 1\n", options);
    Output many = Run(input, "many" + tag, "max_connections = 8\nmax_per_host = 6\n", options);
    // These limits give the comparison its meaning: the first run must never overlap downloads,
    // and the second must do so at least once without passing its total of 8. Without the lower
    // bound, two sequential runs would pass as well.
    EXPECT_EQ(one.peakTotal, 1);
    EXPECT_GT(many.peakTotal, 1);
    EXPECT_LE(many.peakTotal, 8);
    EXPECT_EQ(test::FirstDifference(one.text, many.text), "");
    // Names are compared apart from the bytes, so a missing or extra file is reported as a
    // readable list.
    std::vector<std::string> oneNames, manyNames;
    for (const auto& [name, bytes] : one.files) oneNames.push_back(name);
    for (const auto& [name, bytes] : many.files) manyNames.push_back(name);
    EXPECT_EQ(oneNames, manyNames);
    for (const auto& [name, bytes] : one.files) {
      auto other = many.files.find(name);
      if (other != many.files.end()) {
        // Equality is tested inside EXPECT_TRUE so that a failure prints the file name and not two
        // whole pictures.
        EXPECT_TRUE(other->second == bytes) << name;
      }
    }
    // Two runs that both wrote nothing would be equal too; this rules that out. Folders count as
    // entries here.
    EXPECT_GT(one.files.size(), 3u);
  }

  test::TempDir dir_;
  std::string folder_;
  std::map<std::string, std::pair<std::string, int>> pictures_;  // path -> bytes, delay
};

TEST_F(ConcurrentRowDownloads, FirstStepRowsComeOutAsWithOneConnection) {
  std::vector<Row> rows(2);
  // The description mixes good pictures with an address no host serves, bytes that are no picture,
  // and big.jpg twice, so a repeated address must also come out the same.
  rows[0] = {
      {"title", "睡衣"},
      {"cid", "50019617"},
      {"num_id", "0"},
      {"picture", "p1:1:0:|;p2:1:1:|;"},
      {"description", "<p>" + Img(0, "/d/big.jpg") + Img(1, "/d/tall.jpg") + Img(2, "/d/wide.png") +
                          Img(0, "/d/missing.jpg") + Img(1, "/d/tiny.jpg") + Img(2, "/d/anim.gif") +
                          Img(0, "/d/big.jpg") + Img(1, "/d/square.jpg") + "</p>"}};
  // This row brings pictures from the qualification and mobile description fields as well, over
  // both http and https, with one unserved address in each description.
  rows[1] = {{"title", "避孕套"},
             {"cid", "123814005"},
             {"num_id", "0"},
             {"picture", "p3:1:0:|;"},
             {"description", "<p>说明</p>" + Img(2, "/d/small.jpg") + Img(0, "/d/gone.jpg")},
             {"qualification",
              "{\"\"qx_field_item_pack_image\"\":\"\"https://pic1.test/q/"
              "q1.jpg\"\",\"\"qx_field_item_pack_image_2\"\":\"\"http://"
              "pic2.test/q/q2.jpg\"\"}"},
             {"wireless_desc",
              "<wapDesc><txt>字</txt><img>http://pic0.test/m/m1.jpg</img>"
              "<img>http://pic1.test/m/none.jpg</img>"
              "<img>https://pic2.test/m/m2.jpg</img></wapDesc>"}};
  std::string input = folder_ + "/first.csv";
  test::WritePackageRows(input, rows);
  ExpectSameOutput(input);
  // The same input runs again with the picture chosen by its position, which must mean the place
  // in the description and not the order of arrival.
  ProcessOptions nth;
  nth.useNthDescriptionPicture = true;
  nth.nthDescriptionPicture = 3;
  ExpectSameOutput(input, nth);
}

TEST_F(ConcurrentRowDownloads, SecondStepRowsComeOutAsWithOneConnection) {
  std::string hidden;
  for (const char* space :
       {"/s/a.jpg", "/s/b.jpg", "/s/c.jpg", "/s/d.jpg", "/s/e.jpg", "/s/f.jpg", "/s/g.jpg"})
    hidden += Img(int(hidden.size()) % 3, space, true);
  std::vector<Row> rows(2);
  // Picture b is named twice, on different addresses or in different places, and c has no
  // thumbnail to serve, so both cases meet in one row.
  rows[0] = {{"title", "冻结"},
             {"cid", "123814005"},
             {"num_id", "0"},
             {"picture", "cenlu:1:0:|;"},
             {"upload_fail_msg", "部分图片不是审核通过的图片"},
             {"description", hidden + Img(1, "/d/big.jpg") + Img(2, "/s/b.jpg", true)}};
  rows[1] = {{"title", "资质"},
             {"cid", "50000002"},
             {"num_id", "0"},
             {"picture", "cenlu:1:0:|;"},
             {"upload_fail_msg", "商品资质(商品标志标识)不能为空"},
             {"description", Img(0, "/d/small.jpg") + Img(1, "/d/square.jpg") +
                                 Img(2, "/d/big.jpg") + Img(0, "/d/wide.png")}};
  std::string input = folder_ + "/second.csv";
  test::WritePackageRows(input, rows);
  ProcessOptions strong;
  strong.qualificationNormalMode = false;  // pictures are measured, five at most chosen
  ExpectSameOutput(input, strong);
}

TEST_F(ConcurrentRowDownloads, ThirdStepChoiceBySizeComesOutAsWithOneConnection) {
  // Order of arrival must not decide the choice: big.jpg is asked for first but has a delay of 37,
  // while small.jpg behind it has 5.
  Row row = {
      {"title", "三"},
      {"num_id", "123"},
      {"picture", ""},
      {"description", Img(0, "/d/big.jpg") + Img(1, "/d/small.jpg") + Img(2, "/d/square.jpg") +
                          Img(0, "/d/wide.png") + Img(1, "/d/missing.jpg") + Img(2, "/d/tall.jpg") +
                          Img(0, "/s/a.jpg") + Img(1, "/s/g.jpg")}};
  std::string input = folder_ + "/third.csv";
  test::WritePackageRows(input, {row});
  ExpectSameOutput(input);
}

// A stop while every worker's row waits on a host that never answers or sends a byte every
// 100 ms ends the whole job within the bound: the transfers end with the stop, and the package
// is named and readable.
TEST_F(ConcurrentRowDownloads, AStopDuringDownloadsEndsTheJobWithinTheBound) {
  constexpr int kWorkers = 4;
  for (bool trickle : {false, true}) {
    SCOPED_TRACE(trickle ? "trickling host" : "silent host");
    CountingHosts hosts(1);
    if (trickle)
      hosts.Trickle(0);
    else
      hosts.Hang(0);
    // The per-host limit equals the number of workers because all rows use one host; a lower limit
    // could keep the fourth request from ever arriving, and the wait below would run out.
    Config::SetCurrent(Config::FromText("[network]\nconnect_to = " + hosts.ConnectTo() +
                                        "\nmax_per_host = " + std::to_string(kWorkers) + "\n"));
    const std::string name = trickle ? "trickled" : "silenced";
    const std::string input = folder_ + "/" + name + "-in.csv";
    std::vector<Row> rows;
    // Eight rows for four workers leave rows not yet begun when the stop comes, so the job must
    // also refrain from starting those.
    for (int i = 0; i < 2 * kWorkers; ++i)
      rows.push_back({{"title", "图" + std::to_string(i)},
                      {"num_id", "0"},
                      {"description", Img(0, "/d/" + std::to_string(i) + ".jpg")}});
    test::WritePackageRows(input, rows);
    ProcessOptions options;
    options.outputFolder = folder_;
    options.packageName = name;
    RecordingReporter reporter;
    ProcessResult result;
    std::stop_source stop;
    std::chrono::steady_clock::time_point ended;
    std::thread job([&] {
      result =
          PackageProcessor(input, options, reporter, RunSettings{kWorkers, stop.get_token()}).Run();
      ended = std::chrono::steady_clock::now();
    });
    // The stop may come only once four requests have reached the host. This is an EXPECT because
    // leaving the function with the thread still joinable would end the whole test program.
    EXPECT_TRUE(test::WaitFor([&] { return hosts.Requests(0) >= kWorkers; }));
    // The clock is read before the stop is requested, so the measured time covers all of the
    // reaction.
    const auto asked = std::chrono::steady_clock::now();
    stop.request_stop();
    // Result and end time are written by the job's thread and may be read only after this join.
    job.join();
    EXPECT_LT(ended - asked, std::chrono::seconds(2));
    EXPECT_EQ(result.outcome, JobOutcome::kStopped);
    EXPECT_EQ(reporter.finished, 1);
    std::string bytes;
    ASSERT_TRUE(ReadFileBytes(folder_ + "/" + name + ".csv", bytes));
    // These two bytes are the UTF-16 little-endian byte order mark.
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
  }
}

// An error inside the download pool's thread while a row waits on its pictures ends the job
// with the product's message and the reason; the package is readable; nothing hangs.
TEST_F(ConcurrentRowDownloads, AnErrorInTheDownloadThreadEndsTheJobCleanly) {
  CountingHosts hosts(1);
  hosts.Hang(0);
  Config::SetCurrent(Config::FromText("[network]\nconnect_to = " + hosts.ConnectTo() + "\n"));
  const std::string input = folder_ + "/held-in.csv";
  test::WritePackageRows(
      input, {{{"title", "图"}, {"num_id", "0"}, {"description", Img(0, "/d/held.jpg")}}});
  // The hook below captures nothing, so the flag it reads has to be static, and it is atomic
  // because the pool's thread reads it while the test sets it.
  static std::atomic<bool> armed;
  armed = false;
  DownloadPool::roundFaultForTests = [] {
    // The exchange clears the flag as it reads it, so one arming throws once.
    if (armed.exchange(false)) throw std::runtime_error("pool fault");
  };
  ProcessOptions options;
  options.outputFolder = folder_;
  options.packageName = "held-out";
  RecordingReporter reporter;
  ProcessResult result;
  std::thread job([&] { result = PackageProcessor(input, options, reporter).Run(); });
  EXPECT_TRUE(test::WaitFor([&] { return hosts.Requests(0) == 1; }));
  // Arming waits until the request is at the silent host; that way the error strikes while the row
  // is waiting and not before its download began.
  armed = true;
  job.join();
  // The hook is shared by the process and is removed only after the job has ended, so later tests
  // run without it.
  DownloadPool::roundFaultForTests = nullptr;
  EXPECT_EQ(result.outcome, JobOutcome::kFailed);
  EXPECT_EQ(reporter.finished, 1);
  ASSERT_EQ(reporter.messages.size(), 1u);
  EXPECT_EQ(reporter.messages[0].text, std::string(kJobFailedMessage) + "（pool fault）");
  std::string bytes;
  ASSERT_TRUE(ReadFileBytes(folder_ + "/held-out.csv", bytes));
  EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");  // the package's header, under its name
  EXPECT_EQ(result.rowsWritten, 0);
}

}  // namespace
}  // namespace cenlu

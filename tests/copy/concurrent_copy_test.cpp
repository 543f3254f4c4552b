// Copy runs with several items fetched at once against a marketplace that answers after a
// random delay: the package, the item folders and both link lists are those of a run of one
// item at a time; a verification is asked once for all items; a dictionary is fetched once.

#include "copy/fake_marketplace.h"
#include "copy/item_copier.h"
#include "copy/item_properties.h"
#include "core/package_format.h"
#include "media/vips_startup.h"
#include "net/cookie_jar.h"
#include "platform/config.h"
#include "platform/files.h"
#include "platform/job_reporter.h"
#include "support/golden.h"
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
#include <mutex>
#include <random>
#include <string>
#include <thread>

namespace cenlu {
namespace {
namespace fs = std::filesystem;

using test::CopyFixture;
using test::FakeMarketplace;

// Item 20xx copies the page of 1001 (category 50012345) or, every third, of 1004 (condoms,
// whose dictionary the service answers with an error page); 2005 is off the shelf.
std::string TemplateOf(int id) { return id % 3 == 0 ? "1004" : "1001"; }

// Serves a small marketplace to the copier and holds the options of a run. Handle() is called on
// the server's threads, several at a time, so what it changes is atomic or guarded by the mutex.
class ConcurrentCopy : public testing::Test {
 protected:
  void SetUp() override {
    if (!test::FakeMarketplace::TlsAvailable())
      GTEST_SKIP() << "the marketplace is served over TLS, which this build's cpp-httplib "
                      "cannot serve";
    test::SetEnv("CENLU_WORK_DIR", work.path());
    CookieJar::UseStoreFile(work / "cookies.txt");
    Config::SetCurrent(Config::FromText(server.ConfigText()));
    options.generateMobile = false;
    options.copyDiscountPrice = false;
    // The real waits would only slow the test down; a few milliseconds are enough against a local
    // server.
    settings.collect.pageWaitMs = 5;
    settings.collect.retryWaitMs = 5;
    settings.page.retryWaitMs = 5;
  }
  // The cookie file, the configuration and the environment variable belong to the whole process,
  // so they are put back for the next test. This happens before the members are destroyed, while
  // the work folder still exists.
  void TearDown() override {
    CookieJar::UseStoreFile("");
    Config::SetCurrent(Config());
    test::UnsetEnv("CENLU_WORK_DIR");
  }

  void Handle(const httplib::Request& req, httplib::Response& res) {
    std::string host = req.get_header_value("Host");
    // Cuts a port off the host, so "item.taobao.com:8443" becomes "item.taobao.com". Without a
    // colon, find() returns npos and the whole name is kept.
    host = host.substr(0, host.find(':'));
    int delay;
    {
      // The lock covers the random generator only. Held during the sleep, it would make the
      // requests wait for one another and the items would no longer overlap.
      std::lock_guard lock(mutex);
      delay = std::uniform_int_distribution<int>(0, 40)(random);
    }
    if (host == "open.taobao.com") delay += 150;  // so items of a category overlap there
    std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    const std::string utf8 = "text/html; charset=utf-8";
    if (host == "item.taobao.com") {
      const std::string id = req.get_param_value("id");
      // Also counts the pages answered with a verification, which WaitingVerifier uses to see that
      // three items have met it.
      ++itemPages;
      if (verifyFirst && !verified) {
        res.set_content("{\"rgv587_flag\":\"sm\",\"url\":\"https://login.taobao.com/check?x=y\"}",
                        "application/json");
      } else if (id == "2005") {
        res.set_content(CopyFixture("item_off_shelf.html"), utf8);
      } else {
        // Replaces the template's id by the requested one throughout the page: 2001 is divisible
        // by 3 and gets the page of 1004 with each "1004" turned into "2001".
        const std::string from = TemplateOf(std::stoi(id));
        res.set_content(ReplaceAll(CopyFixture("item_" + from + ".html"), from, id), utf8);
      }
    } else if (host == "dsc.taobaocdn.com") {
      const std::string id = TextBetween(req.path, "/", "/desc.js", 4);
      // Descriptions are served in GBK while the item pages are UTF-8, so a run has to deal with
      // both encodings.
      res.set_content(Utf8ToGbk(CopyFixture("desc_" + TemplateOf(std::stoi(id)) + ".js")),
                      "application/javascript");
    } else if (host == "open.taobao.com") {
      const std::string cid = req.get_param_value("cid");
      res.set_content(
          cid == "50012345" ? CopyFixture("props_50012345.json") : CopyFixture("props_error.html"),
          utf8);
    } else if (host == "img.alicdn.com") {
      res.set_content(picture, "image/jpeg");
    } else {
      res.status = 404;
    }
  }

  // Both ends are included: Links(2001, 2003) gives three lines.
  std::string Links(int first, int last) const {
    std::string links;
    for (int id = first; id <= last; ++id)
      links += "http://item.taobao.com/item.htm?id=" + std::to_string(id) + "\n";
    return links;
  }

  // Counts since the server was created, not since the last run, so a test with several runs has
  // to subtract an earlier value.
  long DictionaryRequests(const std::string& cid) const {
    long n = 0;
    for (const auto& r : server.Seen())
      if (r.host == "open.taobao.com" && r.query.find("cid=" + cid) != std::string::npos) ++n;
    return n;
  }

  test::TempDir work;
  std::mutex mutex;
  std::mt19937 random{11};
  std::string picture = test::MakePicture(40, 40, ".jpg", test::PictureFill::kGradient, 5);
  std::atomic<int> itemPages{0};
  std::atomic<bool> verifyFirst{false}, verified{false};
  // Declared after the mutex, the generator, the picture and the counters that its handler uses.
  // Members are built in this order and destroyed in reverse, so those outlive the server.
  FakeMarketplace server{[this](const httplib::Request& q, httplib::Response& r) { Handle(q, r); }};
  ProcessOptions options;
  CopySettings settings;
};

class NoVerifier : public Verifier {
 public:
  bool Verify(const std::string&) override { return false; }
};

// Maps each relative path to the file's bytes. Folders get an entry with empty content, so a
// missing or additional empty folder shows up in a comparison too.
std::map<std::string, std::string> FilesBelow(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    std::string bytes;
    if (entry.is_regular_file()) {
      EXPECT_TRUE(ReadFileBytes(Utf8ToGbk(entry.path().string()), bytes)) << entry.path();
    }
    files[fs::relative(entry.path(), folder).generic_string()] = bytes;
  }
  return files;
}

TEST_F(ConcurrentCopy, OneTwoAndEightItemsAtOnceGiveTheSameOutput) {
  struct Run {
    CopyResult result;
    std::string package, failures, linkList;
    std::map<std::string, std::string> files;
    std::vector<std::string> statuses;
  };
  std::vector<Run> runs;
  // The run with one item at a time comes first and is the reference for the other two.
  for (int jobs : {1, 2, 8}) {
    SCOPED_TRACE(jobs);
    // Without this a later run could find the dictionary in the cache and send no request, and the
    // count of exactly one would not hold.
    fs::remove_all(CategoryCacheFolder());
    const long before = DictionaryRequests("50012345");
    // Lives for one round only, so all that is compared later has to be read into run before the
    // round ends.
    test::TempDir out;
    options.outputFolder = out.path();
    options.packageName = "pkg";
    settings.parallelItems = jobs;
    RecordingReporter reporter(true);
    NoVerifier verifier;
    Run run;
    run.result = ItemCopier(Links(2001, 2012), options, reporter, verifier, settings).run();
    ASSERT_EQ(run.result.outcome, JobOutcome::kFinished);
    std::string bytes;
    ASSERT_TRUE(ReadFileBytes(run.result.csvPath, bytes));
    // Each run writes to a folder of its own, so that path is evened out before the packages are
    // compared. The status texts below get the same treatment with "{OUT}".
    run.package = test::NormaliseRunText(bytes, out.path());
    // A list that was not written compares as an empty one.
    (void)ReadFileBytes(run.result.failureListPath, run.failures);
    (void)ReadFileBytes(run.result.linkListPath, run.linkList);
    run.files = FilesBelow(out / "pkg");
    for (const auto& s : reporter.statuses)
      run.statuses.push_back(ReplaceAll(s, out.path(), "{OUT}"));
    EXPECT_EQ(reporter.finished, 1);
    // Eight items of category 50012345, several of them at the same moment: one request.
    EXPECT_EQ(DictionaryRequests("50012345") - before, 1);
    runs.push_back(std::move(run));
  }
  const Run& one = runs[0];
  // Twelve links, 2001 to 2012, less 2005, which is off the shelf.
  EXPECT_EQ(one.result.rowsWritten, 11);
  EXPECT_EQ(one.failures, "https://item.taobao.com/item.htm?id=2005\r\n");
  // Makes sure there is something to compare; runs that all wrote nothing would otherwise agree.
  EXPECT_GT(one.files.size(), 40u);
  for (std::size_t k = 1; k < runs.size(); ++k) {
    SCOPED_TRACE(k == 1 ? "2 at once" : "8 at once");
    const Run& other = runs[k];
    EXPECT_EQ(other.result.rowsWritten, one.result.rowsWritten);
    EXPECT_EQ(other.result.itemsFailed, one.result.itemsFailed);
    EXPECT_EQ(test::FirstDifference(one.package, other.package), "");
    EXPECT_EQ(other.failures, one.failures);
    EXPECT_EQ(other.linkList, one.linkList);
    // With equal sizes, finding each name of the first run in the other one proves that the two
    // sets of names are the same.
    ASSERT_EQ(other.files.size(), one.files.size());
    for (const auto& [name, bytes] : one.files) {
      ASSERT_TRUE(other.files.count(name)) << name;
      // Compares inside EXPECT_TRUE, so that a difference prints the file name and not the bytes
      // of a picture.
      EXPECT_TRUE(other.files.at(name) == bytes) << name;
    }
    // The order counts as well: progress has to be reported in the same sequence however the items
    // overlap.
    EXPECT_EQ(other.statuses, one.statuses);
  }
}

// Answers a verification once all three items have met it, and counts the questions.
class WaitingVerifier : public Verifier {
 public:
  WaitingVerifier(std::atomic<int>& pages, std::atomic<bool>& verified)
      : pages_(pages), verified_(verified) {}
  bool Verify(const std::string& url) override {
    ++questions;
    lastUrl = url;
    // Waits at most 500 times 10 ms, so an item that does not arrive makes the test fail after
    // about five seconds instead of hanging.
    for (int i = 0; i < 500 && pages_ < 3; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // A page is counted before its answer is sent, so the pause gives the last item time to
    // receive the verification while this question is still open.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Set before returning, since the items ask for their pages again once the verification counts
    // as passed.
    verified_ = true;
    return true;
  }
  std::atomic<int> questions{0};
  std::string lastUrl;

 private:
  std::atomic<int>& pages_;
  std::atomic<bool>& verified_;
};

TEST_F(ConcurrentCopy, AVerificationWhileThreeItemsAreInFlightIsAskedOnce) {
  verifyFirst = true;
  test::TempDir out;
  options.outputFolder = out.path();
  options.packageName = "verified";
  // Must be at least three: the verifier waits for three pages, and with fewer items at once it
  // would use up its whole waiting time.
  settings.parallelItems = 3;
  RecordingReporter reporter(true);
  WaitingVerifier verifier(itemPages, verified);
  CopyResult result = ItemCopier(Links(2001, 2003), options, reporter, verifier, settings).run();
  ASSERT_EQ(result.outcome, JobOutcome::kFinished);
  EXPECT_GE(itemPages.load(), 6);  // three verification answers, then the three pages
  EXPECT_EQ(verifier.questions.load(), 1);
  EXPECT_EQ(verifier.lastUrl, "https://login.taobao.com/check?x=y");
  EXPECT_EQ(result.rowsWritten, 3);
  EXPECT_EQ(result.itemsFailed, 0);
}

TEST_F(ConcurrentCopy, AVerificationThatIsNotPassedFailsTheItemsWithoutAskingAgain) {
  verifyFirst = true;
  test::TempDir out;
  options.outputFolder = out.path();
  options.packageName = "refused";
  // Four links with three at once, so one item is not yet in flight when the first three start. It
  // must fail as well, without a second question.
  settings.parallelItems = 3;
  RecordingReporter reporter(true);
  struct Refusing : Verifier {
    std::atomic<int> questions{0};
    bool Verify(const std::string&) override {
      ++questions;
      return false;
    }
  } verifier;
  CopyResult result = ItemCopier(Links(2001, 2004), options, reporter, verifier, settings).run();
  // Items that fail do not abort the job: it runs to its end and reports all four as failed.
  ASSERT_EQ(result.outcome, JobOutcome::kFinished);
  EXPECT_EQ(verifier.questions.load(), 1);
  EXPECT_EQ(result.rowsWritten, 0);
  EXPECT_EQ(result.itemsFailed, 4);
}

}  // namespace
}  // namespace cenlu

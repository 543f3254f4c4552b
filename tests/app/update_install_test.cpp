#include "app/notices.h"
#include "app/service_env.h"
#include "app/update_check.h"
#include "platform/files.h"
#include "support/local_server.h"
#include "support/test_support.h"
#include "text/text_codes.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace cenlu {
namespace {

using test::EnvText;
using test::FtpFile;
using test::TempDir;
using test::TestFtpDir;
using test::TestFtpServer;
using test::WaitFor;

// Plays the main window for the update thread.
struct RecordingListener : UpdateListener {
  void ShowUpdateLog(const std::string& text) override { log = text; }
  void ShowUpdatePanel() override { panel = true; }
  void StartAnnouncements(std::vector<std::string> list) override { announcements = list; }
  void ShowUserCount(const std::string& text) override { counts.push_back(text); }
  void ShowMessage(const std::string& title, const std::string& text) override {
    messages.push_back(title + "|" + text);
  }
  std::optional<std::string> log;
  bool panel = false;
  std::optional<std::vector<std::string>> announcements;
  std::vector<std::string> counts;
  std::vector<std::string> messages;
};

class UpdateInstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CENLU_NEED_SERVICES(CENLU_DB_ENV, CENLU_FTP_ENV);
    db_ = std::make_unique<test::ScratchDatabase>();
    ASSERT_TRUE(db_->ok()) << db_->error();
    ASSERT_TRUE(db_->CreateUp()) << db_->error();
    dir_ = std::make_unique<TempDir>();
    ASSERT_TRUE(WriteFileBytes(OldProgram(), "the running program"));
  }

  std::string Remote() const {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string("web/") + info->name() + "/vomu.exe";
  }
  std::string OldProgram() const { return *dir_ / "cenlu-old"; }
  std::string Marker() const { return *dir_ / "started"; }
  // The "new version": a program that leaves a mark when it runs.
  std::string NewProgram(const std::string& mark = "started") const {
    return "#!/bin/sh\necho " + mark + " > '" + NativePath(Marker()) + "'\n";
  }

  UpdateSettings Settings(std::vector<FtpServer> servers) const {
    UpdateSettings s;
    s.database = db_->settings();
    s.servers = std::move(servers);
    s.remotePath = Remote();
    s.programPath = OldProgram();
    s.scriptPath = *dir_ / "Del.sh";
    s.ftpConnectMs = 2000;
    s.ftpResponseMs = 3000;
    s.ftpStallMs = 3000;
    return s;
  }

  FtpServer Down() const {
    FtpServer s = TestFtpServer(1);
    s.port = test::ClosedPort();
    return s;
  }

  std::unique_ptr<test::ScratchDatabase> db_;
  std::unique_ptr<TempDir> dir_;
};

void ExpectInstalled(const RecordingListener& listener) {
  EXPECT_TRUE(listener.panel);
  EXPECT_FALSE(listener.announcements.has_value());
  EXPECT_TRUE(listener.messages.empty());
}

TEST_F(UpdateInstallTest, PublishedVersionDecidesTheUpdate) {
  const std::string program = NewProgram();
  FtpFile remote(TestFtpDir(1), Remote(), program);
  struct Case {
    const char* version;
    bool update;
  } cases[] = {{"6.73", false}, {"6.7300000001", false}, {"6.7301", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    ASSERT_TRUE(db_->Exec("DELETE FROM up"));
    ASSERT_TRUE(
        db_->InsertUp(c.version, 0, "修复图片下载|新增复制功能", "公告", Sha256Hex(program)));
    RecordingListener listener;
    UpdateChecker checker(Settings({TestFtpServer(1), TestFtpServer(2)}), listener);
    UpdateOutcome outcome = checker.Run();
    if (!c.update) {
      EXPECT_EQ(outcome, UpdateOutcome::kNoUpdate);
      EXPECT_FALSE(listener.panel);
      EXPECT_FALSE(listener.log.has_value());
      ASSERT_TRUE(listener.announcements.has_value());
      EXPECT_EQ(*listener.announcements, std::vector<std::string>{"公告"});
      EXPECT_EQ(listener.counts.size(), 1u);
      continue;
    }
    EXPECT_EQ(outcome, UpdateOutcome::kInstalled);
    ExpectInstalled(listener);
    EXPECT_EQ(listener.log, "修复图片下载\n新增复制功能");
    EXPECT_TRUE(listener.counts.empty());
    const std::string path = NewVersionPath(dir_->path(), 6.7301);
    std::string bytes;
    ASSERT_TRUE(ReadFileBytes(path, bytes));
    EXPECT_EQ(bytes, program);
    EXPECT_TRUE(WaitFor([&] { return FileExists(Marker()); }, 5000)) << "new version not run";
    // The clean-up script removes the old program and then itself.
    EXPECT_TRUE(WaitFor([&] { return !FileExists(OldProgram()); }, 5000));
    EXPECT_TRUE(WaitFor([&] { return !FileExists(*dir_ / "Del.sh"); }, 5000));
    EXPECT_TRUE(FileExists(path));
  }
}

TEST_F(UpdateInstallTest, SecondServerIsUsedWhenTheFirstIsDown) {
  const std::string program = NewProgram("from second");
  FtpFile remote(TestFtpDir(2), Remote(), program);
  ASSERT_TRUE(db_->InsertUp("7", 0, "", "", Sha256Hex(program)));
  RecordingListener listener;
  UpdateChecker checker(Settings({Down(), TestFtpServer(2)}), listener);
  EXPECT_EQ(checker.Run(), UpdateOutcome::kInstalled);
  ExpectInstalled(listener);
  std::string bytes;
  EXPECT_TRUE(ReadFileBytes(*dir_ / "岑鹭CR用品宝贝复制数据包处理工具7.exe", bytes));
  EXPECT_EQ(bytes, program);
  EXPECT_TRUE(WaitFor([&] { return FileExists(Marker()); }, 5000));
}

TEST_F(UpdateInstallTest, SecondServerIsUsedWhenTheFirstLacksTheFile) {
  const std::string program = NewProgram();
  FtpFile remote(TestFtpDir(2), Remote(), program);
  ASSERT_TRUE(db_->InsertUp("6.8", 0, "", "", Sha256Hex(program)));
  RecordingListener listener;
  UpdateChecker checker(Settings({TestFtpServer(1), TestFtpServer(2)}), listener);
  EXPECT_EQ(checker.Run(), UpdateOutcome::kInstalled);
  EXPECT_TRUE(WaitFor([&] { return FileExists(Marker()); }, 5000));
}

TEST_F(UpdateInstallTest, ExistingVerifiedFileIsReusedWithoutDownloading) {
  const std::string program = NewProgram();
  ASSERT_TRUE(db_->InsertUp("6.8", 0, "", "", Sha256Hex(program)));
  ASSERT_TRUE(WriteFileBytes(NewVersionPath(dir_->path(), 6.8), program));
  RecordingListener listener;
  UpdateChecker checker(Settings({Down(), Down()}), listener);  // nothing to download from
  EXPECT_EQ(checker.Run(), UpdateOutcome::kInstalled);
  ExpectInstalled(listener);
  EXPECT_TRUE(WaitFor([&] { return FileExists(Marker()); }, 5000));
}

TEST_F(UpdateInstallTest, ExistingFileThatIsNotThePublishedOneIsReplaced) {
  const std::string program = NewProgram("fresh");
  FtpFile remote(TestFtpDir(1), Remote(), program);
  ASSERT_TRUE(db_->InsertUp("6.8", 0, "", "", Sha256Hex(program)));
  const std::string path = NewVersionPath(dir_->path(), 6.8);
  ASSERT_TRUE(WriteFileBytes(path, NewProgram("stale")));  // a broken earlier attempt
  RecordingListener listener;
  UpdateChecker checker(Settings({TestFtpServer(1), TestFtpServer(2)}), listener);
  EXPECT_EQ(checker.Run(), UpdateOutcome::kInstalled);
  ASSERT_TRUE(WaitFor([&] { return FileExists(Marker()); }, 5000));
  std::string mark;
  ASSERT_TRUE(WaitFor([&] { return ReadFileBytes(Marker(), mark) && !mark.empty(); }, 2000));
  EXPECT_EQ(mark, "fresh\n");
}

TEST_F(UpdateInstallTest, BothServersDownFailsWithTheProductMessage) {
  ASSERT_TRUE(db_->InsertUp("6.8", 0, "新版本", "公告", Sha256Hex(NewProgram())));
  RecordingListener listener;
  UpdateChecker checker(Settings({Down(), Down()}), listener);
  EXPECT_EQ(checker.Run(), UpdateOutcome::kFailed);
  EXPECT_TRUE(listener.panel);
  EXPECT_EQ(listener.log, "新版本");
  EXPECT_EQ(listener.messages, std::vector<std::string>{"提示|更新失败！请稍后再试！"});
  EXPECT_FALSE(listener.announcements.has_value());
  EXPECT_FALSE(FileExists(NewVersionPath(dir_->path(), 6.8)));
  EXPECT_TRUE(FileExists(OldProgram()));  // nothing deletes the running version
}

TEST_F(UpdateInstallTest, HashMismatchIsRefusedAndNothingRuns) {
  const std::string published = NewProgram("published");
  const std::string tampered = NewProgram("tampered");
  FtpFile remote1(TestFtpDir(1), Remote(), tampered);
  FtpFile remote2(TestFtpDir(2), Remote(), tampered);
  ASSERT_TRUE(db_->InsertUp("6.8", 0, "", "", Sha256Hex(published)));
  RecordingListener listener;
  UpdateChecker checker(Settings({TestFtpServer(1), TestFtpServer(2)}), listener);
  EXPECT_EQ(checker.Run(), UpdateOutcome::kFailed);
  EXPECT_EQ(listener.messages, std::vector<std::string>{"提示|更新失败！请稍后再试！"});
  const std::string path = NewVersionPath(dir_->path(), 6.8);
  EXPECT_FALSE(FileExists(path));
  EXPECT_FALSE(FileExists(path + ".download"));
  // Nothing may start the downloaded program later either.
  EXPECT_TRUE(test::StaysFalse([&] { return FileExists(Marker()); }, 500));
  EXPECT_TRUE(FileExists(OldProgram()));
}

TEST_F(UpdateInstallTest, TamperedFirstServerFallsBackToTheSecond) {
  const std::string published = NewProgram("published");
  FtpFile remote1(TestFtpDir(1), Remote(), NewProgram("tampered"));
  FtpFile remote2(TestFtpDir(2), Remote(), published);
  ASSERT_TRUE(db_->InsertUp("6.8", 0, "", "", Sha256Hex(published)));
  RecordingListener listener;
  UpdateChecker checker(Settings({TestFtpServer(1), TestFtpServer(2)}), listener);
  EXPECT_EQ(checker.Run(), UpdateOutcome::kInstalled);
  std::string mark;
  ASSERT_TRUE(WaitFor([&] { return ReadFileBytes(Marker(), mark) && !mark.empty(); }, 5000));
  EXPECT_EQ(mark, "published\n");
}

TEST_F(UpdateInstallTest, ReleaseWithoutPublishedHashIsNeverInstalled) {
  const std::string program = NewProgram();
  FtpFile remote(TestFtpDir(1), Remote(), program);
  ASSERT_TRUE(db_->InsertUp("6.8", 0, "", "", ""));
  RecordingListener listener;
  UpdateChecker checker(Settings({TestFtpServer(1), TestFtpServer(2)}), listener);
  EXPECT_EQ(checker.Run(), UpdateOutcome::kFailed);
  EXPECT_EQ(listener.messages.size(), 1u);
  EXPECT_FALSE(FileExists(NewVersionPath(dir_->path(), 6.8)));
  EXPECT_TRUE(test::StaysFalse([&] { return FileExists(Marker()); }, 300));
}

TEST_F(UpdateInstallTest, TableWithoutHashColumnStillShowsNotices) {
  ASSERT_TRUE(db_->Exec("DROP TABLE up"));
  ASSERT_TRUE(db_->CreateUp(false));
  ASSERT_TRUE(db_->InsertUp("6.73", 5, "", "a||b", "", false));
  RecordingListener listener;
  UpdateChecker checker(Settings({}), listener);
  EXPECT_EQ(checker.Run(), UpdateOutcome::kNoUpdate);
  ASSERT_TRUE(listener.announcements.has_value());
  EXPECT_EQ(*listener.announcements, (std::vector<std::string>{"a", "b"}));

  ASSERT_TRUE(db_->Exec("UPDATE up SET version=6.8"));
  RecordingListener updating;
  UpdateChecker newer(Settings({TestFtpServer(1)}), updating);
  EXPECT_EQ(newer.Run(), UpdateOutcome::kFailed);
}

TEST_F(UpdateInstallTest, DownloadCutOffMidwayFallsBackAndNeverRunsAHalfFile) {
  test::BrokenFtpServer broken;
  ASSERT_GT(broken.port(), 0);
  FtpServer first{"127.0.0.1", broken.port(), "u", "p"};
  const std::string program = NewProgram();
  ASSERT_TRUE(db_->InsertUp("6.8", 0, "", "", Sha256Hex(program)));

  RecordingListener failing;
  UpdateChecker onlyBroken(Settings({first}), failing);
  EXPECT_EQ(onlyBroken.Run(), UpdateOutcome::kFailed);
  EXPECT_FALSE(FileExists(NewVersionPath(dir_->path(), 6.8)));

  FtpFile remote(TestFtpDir(2), Remote(), program);
  RecordingListener listener;
  UpdateChecker checker(Settings({first, TestFtpServer(2)}), listener);
  EXPECT_EQ(checker.Run(), UpdateOutcome::kInstalled);
  EXPECT_TRUE(WaitFor([&] { return FileExists(Marker()); }, 5000));
}

class UserCountDatabaseTest : public UpdateInstallTest {
 protected:
  void SetUp() override {
    UpdateInstallTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // A time service that says: launch + 100 days + 1 hour.
    server_.server().Get("/", [](const httplib::Request&, httplib::Response& res) {
      res.set_header("Date", "Thu, 05 Nov 2015 03:23:53 GMT");
      res.set_content("", "text/plain");
    });
    server_.Start();
  }
  void TearDown() override { server_.Stop(); }
  UpdateSettings TimedSettings() const {
    UpdateSettings s = Settings({});
    s.timeService = server_.url();
    return s;
  }
  static std::set<std::int64_t> PossibleCounts(std::int64_t days) {
    std::set<std::int64_t> counts;
    for (int a = 1; a <= 9; ++a) {
      for (int b = 1; b <= 5; ++b) counts.insert(UserCount(days, a, b));
    }
    return counts;
  }

  test::LocalServer server_;
};

TEST_F(UserCountDatabaseTest, LowerStoredCountIsRaisedAndWrittenBack) {
  ASSERT_TRUE(db_->InsertUp("6.73", 3, "", ""));
  RecordingListener listener;
  UpdateChecker checker(TimedSettings(), listener);
  EXPECT_EQ(checker.Run(), UpdateOutcome::kNoUpdate);
  EXPECT_TRUE(PossibleCounts(100).count(checker.shownCount())) << checker.shownCount();
  EXPECT_TRUE(checker.wroteBack());
  ASSERT_EQ(listener.counts.size(), 1u);
  EXPECT_EQ(listener.counts[0], "当前使用人数：" + std::to_string(checker.shownCount()) + "人");
  EXPECT_EQ(db_->StoredCount(), checker.shownCount());
}

TEST_F(UserCountDatabaseTest, HigherStoredCountIsShownAndNotWritten) {
  ASSERT_TRUE(db_->InsertUp("6.73", 2000000000, "", ""));
  RecordingListener listener;
  UpdateChecker checker(TimedSettings(), listener);
  EXPECT_EQ(checker.Run(), UpdateOutcome::kNoUpdate);
  EXPECT_FALSE(checker.wroteBack());
  EXPECT_EQ(listener.counts, std::vector<std::string>{"当前使用人数：2000000000人"});
  EXPECT_EQ(db_->StoredCount(), 2000000000);
}

TEST_F(UserCountDatabaseTest, LocalClockStandsInForAMissingTimeService) {
  ASSERT_TRUE(db_->InsertUp("6.73", 0, "", ""));
  RecordingListener listener;
  UpdateSettings s = Settings({});
  s.timeService = "http://127.0.0.1:" + std::to_string(test::ClosedPort()) + "/";
  UpdateChecker checker(s, listener);
  EXPECT_EQ(checker.Run(), UpdateOutcome::kNoUpdate);
  std::int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
  std::int64_t days = DaysSinceLaunch(now);
  auto counts = PossibleCounts(days);
  auto before = PossibleCounts(days - 1);  // the day may have turned during the test
  counts.insert(before.begin(), before.end());
  EXPECT_TRUE(counts.count(checker.shownCount())) << checker.shownCount();
  EXPECT_EQ(db_->StoredCount(), checker.shownCount());
}

TEST_F(UpdateInstallTest, RefusedLoginShowsNoNoticesAndTheComputedCount) {
  ASSERT_TRUE(db_->InsertUp("9", 0, "", "a||b", Sha256Hex(NewProgram())));
  UpdateSettings s = Settings({TestFtpServer(1)});
  s.database.password += "wrong";
  RecordingListener listener;
  UpdateChecker checker(s, listener);
  EXPECT_EQ(checker.Run(), UpdateOutcome::kNoUpdate);
  EXPECT_FALSE(listener.panel);
  ASSERT_TRUE(listener.announcements.has_value());
  EXPECT_TRUE(listener.announcements->empty());
  EXPECT_EQ(checker.record().version, 0);
  EXPECT_FALSE(checker.wroteBack());
  ASSERT_EQ(listener.counts.size(), 1u);
  EXPECT_GT(checker.shownCount(), 0);
}

TEST_F(UpdateInstallTest, EmptyAccountConnectsNowhere) {
  UpdateSettings s = Settings({});
  s.database.user.clear();
  ProductDatabase db(s.database);
  EXPECT_FALSE(db.Connect());
  EXPECT_FALSE(db.IsConnected());
  EXPECT_EQ(db.Quote("x' OR '1'='1"), "NULL");
  RecordingListener listener;
  UpdateChecker checker(s, listener);
  EXPECT_EQ(checker.Run(), UpdateOutcome::kNoUpdate);
  EXPECT_TRUE(listener.announcements && listener.announcements->empty());
}

TEST_F(UpdateInstallTest, MegabyteOfAnnouncementsArrivesWhole) {
  std::string gg;
  for (int i = 0; gg.size() < 1024 * 1024; ++i) {
    gg += (i ? "||" : "") + std::string("亲，公告") + std::to_string(i) + std::string(100, '.');
  }
  ASSERT_TRUE(db_->InsertUp("6.73", 0, "", gg));
  RecordingListener listener;
  UpdateChecker checker(Settings({}), listener);
  EXPECT_EQ(checker.Run(), UpdateOutcome::kNoUpdate);
  EXPECT_EQ(checker.record().gg, gg);
  ASSERT_TRUE(listener.announcements.has_value());
  EXPECT_EQ(listener.announcements->size(), SplitAnnouncements(gg).size());
}

TEST_F(UpdateInstallTest, QuotedValuesCannotChangeTheStatement) {
  ProductDatabase& admin = db_->admin();
  ASSERT_TRUE(db_->InsertUp("6.73", 1, "", ""));
  const std::string hostile = "vo_mu' OR '1'='1";
  auto table = admin.Query("SELECT sl FROM up WHERE v=" + admin.Quote(hostile));
  ASSERT_TRUE(table.has_value());
  EXPECT_EQ(table->RowCount(), 0u);
  // Quotes, backslashes and a GBK character whose second byte is a backslash survive.
  const std::string awkward = "岑\\'\"鹭 \x95\x5c end";
  ASSERT_TRUE(admin.Execute("UPDATE up SET w=" + admin.Quote(awkward)));
  auto back = admin.Query("SELECT w FROM up");
  ASSERT_TRUE(back && back->RowCount() == 1);
  EXPECT_EQ(back->Text(0, "w"), awkward);
}

}  // namespace
}  // namespace cenlu

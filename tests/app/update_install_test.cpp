#include "app/minisign_signer.h"
#include "app/notices.h"
#include "app/service_env.h"
#include "app/update_check.h"
#include "platform/config.h"
#include "platform/files.h"
#include "platform/program_swap.h"
#include "support/local_server.h"
#include "support/test_support.h"
#include "text/encoding.h"
#include "text/text_codes.h"

#include <gtest/gtest.h>
#include <httplib.h>
#ifdef _WIN32
#include <windows.h>
#endif

#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace cenlu {
namespace {

using test::FtpFile;
using test::TempDir;
using test::TestFtpDir;
using test::TestFtpServer;
using test::WaitFor;

// Plays the main window for the update thread.
struct RecordingListener : UpdateListener {
  void ShowUpdateLog(const std::string& text) override { log = text; }
  void ShowUpdatePanel() override { panel = true; }
  // Leaves panel set, so a test can tell "shown and hidden again" (both flags true) from "still
  // shown" (only panel true).
  void HideUpdatePanel() override {
    EXPECT_TRUE(panel) << "hidden before it was shown";
    panelHiddenAgain = true;
  }
  void StartAnnouncements(std::vector<std::string> list) override { announcements = list; }
  void ShowUserCount(const std::string& text) override { counts.push_back(text); }
  // Title and text are joined with a bar, so one string comparison checks both, as in
  // "提示|更新失败！请稍后再试！".
  void ShowMessage(const std::string& title, const std::string& text) override {
    messages.push_back(title + "|" + text);
  }
  // Optional, so that a log which was not shown differs from one shown with empty text.
  std::optional<std::string> log;
  bool panel = false;
  bool panelHiddenAgain = false;
  // Without a value the notices were not started at all; an empty list means they were started
  // with nothing to show. The tests for a failed update and for a refused login depend on that
  // difference.
  std::optional<std::vector<std::string>> announcements;
  // Kept as a list, so that a count reported twice in one run is noticed.
  std::vector<std::string> counts;
  std::vector<std::string> messages;
};

class UpdateInstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CENLU_NEED_SERVICES(CENLU_DB_ENV, CENLU_FTP_ENV);
    // The FTP download and the time check follow [network]: no mapping left by another test.
    Config::SetCurrent(Config::FromText(""));
    db_ = std::make_unique<test::ScratchDatabase>();
    ASSERT_TRUE(db_->ok()) << db_->error();
    ASSERT_TRUE(db_->CreateUp()) << db_->error();
    dir_ = std::make_unique<TempDir>();
    // OldProgram() dereferences dir_, so the folder has to exist before this line. The content is
    // plain text because the tests look only at whether this file is still there.
    ASSERT_TRUE(WriteFileBytes(OldProgram(), "the running program"));
  }

  std::string Remote() const {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string("web/") + info->name() + "/vomu.exe";
  }
#ifdef _WIN32
  std::string OldProgram() const { return *dir_ / "cenlu-old.exe"; }
#else
  std::string OldProgram() const { return *dir_ / "cenlu-old"; }
#endif
  // A release as scripts/sign-release.sh signs it, with the test's own key.
  std::string Signature(const std::string& program, const std::string& version) const {
    return signer_.Sign(program, "cenlu version:" + version + " timestamp:1700000000");
  }
  // Puts a file and its signature (when given) on test server 1 or 2, until the test ends.
  void Put(int server, const std::string& program, const std::optional<std::string>& signature) {
    files_.push_back(std::make_unique<FtpFile>(TestFtpDir(server), Remote(), program));
    if (signature) {
      files_.push_back(
          std::make_unique<FtpFile>(TestFtpDir(server), Remote() + ".minisig", *signature));
    }
  }
  void Publish(int server, const std::string& program, const std::string& version) {
    Put(server, program, Signature(program, version));
  }
  std::string Marker() const { return *dir_ / "started"; }
  // The "new version": a program that leaves a mark when it runs. On Windows a real program
  // (tests/app/probe) that writes the mark appended to it, and removes at its start what the
  // update set aside, as the product's programs do.
  std::string NewProgram(const std::string& mark = "started") const {
#ifdef _WIN32
    return ProbeProgram() + "\ncenlu-mark:" + mark;
#else
    return "#!/bin/sh\necho " + mark + " > '" + NativePath(Marker()) + "'\n";
#endif
  }
#ifdef _WIN32
  static const std::string& ProbeProgram() {
    static const std::string bytes = [] {
      std::string b;
      EXPECT_TRUE(ReadFileBytes(CENLU_UPDATE_PROBE, b)) << CENLU_UPDATE_PROBE;
      return b;
    }();
    return bytes;
  }
#endif
  // Where the installed version runs from: the running program's own name where the update
  // replaces it (Windows), the versioned name beside it elsewhere.
  std::string InstalledPath(double version) const {
    return kReplacesRunningProgram ? OldProgram() : NewVersionPath(dir_->path(), version);
  }
  // The old program files an update renamed aside and no start has removed yet.
  std::vector<std::string> SetAside() const {
    std::vector<std::string> found;
    ListFolder(dir_->path(), FileNameOf(OldProgram()) + ".*.old", found, true);
    return found;
  }

  // Points the checker at this test's own database, folder and key. The servers are tried in the
  // order given, so a test chooses the fallback by the order of its list.
  UpdateSettings Settings(std::vector<FtpServer> servers) const {
    UpdateSettings s;
    s.database = db_->settings();
    s.servers = std::move(servers);
    s.remotePath = Remote();
    s.programPath = OldProgram();
    s.scriptPath = *dir_ / "Del.sh";
    s.publicKey = signer_.PublicKey();
    // Limits of two and three seconds keep a test with an unreachable or stalled server short.
    s.ftpConnectMs = 2000;
    s.ftpResponseMs = 3000;
    s.ftpStallMs = 3000;
    return s;
  }

  // Keeps the account of test server 1 and changes only the port to a closed one, so it is the
  // connection that fails and not the login.
  FtpServer Down() const {
    FtpServer s = TestFtpServer(1);
    s.port = test::ClosedPort();
    return s;
  }

  std::unique_ptr<test::ScratchDatabase> db_;
  std::unique_ptr<TempDir> dir_;
  test::TestSigner signer_;  // generated for this test: never the release key
  std::vector<std::unique_ptr<FtpFile>> files_;
};

// After an installation the panel stays up and the notices are not started. A refusal is the
// opposite on both points.
void ExpectInstalled(const RecordingListener& listener) {
  EXPECT_TRUE(listener.panel);
  EXPECT_FALSE(listener.panelHiddenAgain);
  EXPECT_FALSE(listener.announcements.has_value());
  EXPECT_TRUE(listener.messages.empty());
}

// A refused release: the reason was shown, the window given back, and the program went on
// with the notices and the user count as if nothing newer had been published.
void ExpectRefusedAndRunning(const RecordingListener& listener, const std::string& reason) {
  // Compares the whole list, so a second message, such as one for each server that was tried,
  // would fail here too.
  EXPECT_EQ(listener.messages, std::vector<std::string>{"提示|" + RefusalMessage(reason)});
  EXPECT_TRUE(listener.panel);
  EXPECT_TRUE(listener.panelHiddenAgain);
  EXPECT_TRUE(listener.announcements.has_value());
  EXPECT_EQ(listener.counts.size(), 1u);
}

TEST_F(UpdateInstallTest, PublishedVersionDecidesTheUpdate) {
  const std::string program = NewProgram();
  Publish(1, program, "6.7301");
  ASSERT_TRUE(WriteFileBytes(OldProgram() + ".minisig", "signature of the running program"));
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
    std::string bytes;
    ASSERT_TRUE(ReadFileBytes(InstalledPath(6.7301), bytes));
    EXPECT_EQ(bytes, program);
    EXPECT_TRUE(WaitFor([&] { return FileExists(Marker()); }, 5000)) << "new version not run";
    if (kReplacesRunningProgram) {
      // No versioned file, no script: the old program, set aside, went at the new one's start.
      EXPECT_FALSE(FileExists(NewVersionPath(dir_->path(), 6.7301)));
      EXPECT_FALSE(FileExists(NewVersionPath(dir_->path(), 6.7301) + ".minisig"));
      EXPECT_TRUE(WaitFor([&] { return SetAside().empty(); }, 5000));
      EXPECT_FALSE(FileExists(*dir_ / "Del.sh"));
      continue;
    }
    const std::string path = NewVersionPath(dir_->path(), 6.7301);
    // The clean-up script removes the old program with its signature, and then itself.
    EXPECT_TRUE(WaitFor([&] { return !FileExists(OldProgram()); }, 5000));
    EXPECT_TRUE(WaitFor([&] { return !FileExists(OldProgram() + ".minisig"); }, 5000));
    EXPECT_TRUE(WaitFor([&] { return !FileExists(*dir_ / "Del.sh"); }, 5000));
    EXPECT_TRUE(FileExists(path));
    // The signature stays beside the new program, which a leftover file is checked against.
    std::string signature;
    EXPECT_TRUE(ReadFileBytes(path + ".minisig", signature));
    EXPECT_EQ(signature, Signature(program, "6.7301"));
  }
}

TEST_F(UpdateInstallTest, SecondServerIsUsedWhenTheFirstIsDown) {
  const std::string program = NewProgram("from second");
  Publish(2, program, "7");
  ASSERT_TRUE(db_->InsertUp("7", 0, "", "", Sha256Hex(program)));
  RecordingListener listener;
  UpdateChecker checker(Settings({Down(), TestFtpServer(2)}), listener);
  EXPECT_EQ(checker.Run(), UpdateOutcome::kInstalled);
  ExpectInstalled(listener);
  std::string bytes;
  EXPECT_TRUE(ReadFileBytes(
      kReplacesRunningProgram ? OldProgram() : *dir_ / "岑鹭CR用品宝贝复制数据包处理工具7.exe",
      bytes));
  EXPECT_EQ(bytes, program);
  EXPECT_TRUE(WaitFor([&] { return FileExists(Marker()); }, 5000));
}

// Here the first server answers but has nothing under this test's path. That failure comes later
// than a refused connection and must lead to the second server as well.
TEST_F(UpdateInstallTest, SecondServerIsUsedWhenTheFirstLacksTheFile) {
  const std::string program = NewProgram();
  Publish(2, program, "6.8");
  ASSERT_TRUE(db_->InsertUp("6.8", 0, "", "", Sha256Hex(program)));
  RecordingListener listener;
  UpdateChecker checker(Settings({TestFtpServer(1), TestFtpServer(2)}), listener);
  EXPECT_EQ(checker.Run(), UpdateOutcome::kInstalled);
  EXPECT_TRUE(WaitFor([&] { return FileExists(Marker()); }, 5000));
}

// Program and signature already lie in the folder under the name for 6.8, and both servers are
// down. An installation can therefore come only from the leftover files after their checks.
TEST_F(UpdateInstallTest, ExistingVerifiedFileIsReusedWithoutDownloading) {
  const std::string program = NewProgram();
  ASSERT_TRUE(db_->InsertUp("6.8", 0, "", "", Sha256Hex(program)));
  ASSERT_TRUE(WriteFileBytes(NewVersionPath(dir_->path(), 6.8), program));
  ASSERT_TRUE(
      WriteFileBytes(NewVersionPath(dir_->path(), 6.8) + ".minisig", Signature(program, "6.8")));
  RecordingListener listener;
  UpdateChecker checker(Settings({Down(), Down()}), listener);  // nothing to download from
  EXPECT_EQ(checker.Run(), UpdateOutcome::kInstalled);
  ExpectInstalled(listener);
  EXPECT_TRUE(WaitFor([&] { return FileExists(Marker()); }, 5000));
}

TEST_F(UpdateInstallTest, LeftoverFileWithoutItsSignatureIsNeverRun) {
  const std::string program = NewProgram();
  const std::string path = NewVersionPath(dir_->path(), 6.8);
  test::TestSigner stranger;
  // In each case the leftover bytes match the recorded hash, so the signature is the one thing
  // that can rule them out.
  struct Case {
    const char* what;
    std::optional<std::string> signature;
  } cases[] = {
      {"no signature", std::nullopt},
      {"another key's signature", stranger.Sign(program, "cenlu version:6.8")},
      {"signed for another version", Signature(program, "6.7")},
  };
  ASSERT_TRUE(db_->InsertUp("6.8", 0, "", "", Sha256Hex(program)));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(WriteFileBytes(path, program));  // the published bytes, even
    // The first case needs a folder without a signature file, and each round ends by checking that
    // both files were removed, so nothing carries over into the next one.
    if (c.signature) {
      ASSERT_TRUE(WriteFileBytes(path + ".minisig", *c.signature));
    }
    RecordingListener listener;
    UpdateChecker checker(Settings({Down(), Down()}), listener);
    // The outcome is kFailed and not kRefused: the unusable leftover is dropped, the checker turns
    // to the servers, and the update ends because neither can be reached.
    EXPECT_EQ(checker.Run(), UpdateOutcome::kFailed);  // and nothing to download instead
    EXPECT_FALSE(FileExists(path));
    EXPECT_FALSE(FileExists(path + ".minisig"));
    // That something does not happen cannot be waited for, so the marker is watched for 300 ms. A
    // program started by mistake would have shown itself in that time.
    EXPECT_TRUE(test::StaysFalse([&] { return FileExists(Marker()); }, 300));
  }
}

TEST_F(UpdateInstallTest, ExistingFileThatIsNotThePublishedOneIsReplaced) {
  const std::string program = NewProgram("fresh");
  Publish(1, program, "6.8");
  ASSERT_TRUE(db_->InsertUp("6.8", 0, "", "", Sha256Hex(program)));
  const std::string path = NewVersionPath(dir_->path(), 6.8);
  // The stale script differs from the recorded hash and has no signature beside it, so it must
  // give way to the download. Its mark would read "stale" if it were run.
  ASSERT_TRUE(WriteFileBytes(path, NewProgram("stale")));  // a broken earlier attempt
  RecordingListener listener;
  UpdateChecker checker(Settings({TestFtpServer(1), TestFtpServer(2)}), listener);
  EXPECT_EQ(checker.Run(), UpdateOutcome::kInstalled);
  ASSERT_TRUE(WaitFor([&] { return FileExists(Marker()); }, 5000));
  std::string mark;
  // The shell creates the marker before echo writes into it, so an existing file may still be
  // empty. Waiting for content avoids comparing too early.
  ASSERT_TRUE(WaitFor([&] { return ReadFileBytes(Marker(), mark) && !mark.empty(); }, 2000));
  EXPECT_EQ(mark, "fresh\n");
}

TEST_F(UpdateInstallTest, BothServersDownFailsWithTheProductMessage) {
  ASSERT_TRUE(db_->InsertUp("6.8", 0, "新版本", "公告", Sha256Hex(NewProgram())));
  RecordingListener listener;
  UpdateChecker checker(Settings({Down(), Down()}), listener);
  EXPECT_EQ(checker.Run(), UpdateOutcome::kFailed);
  // Panel and log are shown before the download starts, so they are present even though no server
  // could be reached.
  EXPECT_TRUE(listener.panel);
  EXPECT_EQ(listener.log, "新版本");
  EXPECT_EQ(listener.messages, std::vector<std::string>{"提示|更新失败！请稍后再试！"});
  // A failed download does not start the notices, unlike a refused release, after which the
  // program carries on with them.
  EXPECT_FALSE(listener.announcements.has_value());
  EXPECT_FALSE(FileExists(NewVersionPath(dir_->path(), 6.8)));
  EXPECT_TRUE(FileExists(OldProgram()));  // nothing deletes the running version
}

// A release that verifies but cannot be started (here: no program at all) fails the update like
// a missing file; the old program is not removed and the verified file is kept for next time.
TEST_F(UpdateInstallTest, VerifiedReleaseThatDoesNotStartFailsWithTheProductMessage) {
  const std::string notAProgram = "signed, but nothing a system can run\n";
  Publish(1, notAProgram, "6.8");
  ASSERT_TRUE(db_->InsertUp("6.8", 0, "新版本", "公告", Sha256Hex(notAProgram)));
  RecordingListener listener;
  UpdateChecker checker(Settings({TestFtpServer(1)}), listener);
  if (kReplacesRunningProgram) {
    // Put back: the program keeps running and says why (ReplacingTheRunningProgramTest).
    EXPECT_EQ(checker.Run(), UpdateOutcome::kNotInstalled);
    EXPECT_EQ(listener.messages,
              std::vector<std::string>{"提示|" + NotInstalledMessage("新版本无法启动")});
    EXPECT_TRUE(listener.announcements.has_value());
  } else {
    EXPECT_EQ(checker.Run(), UpdateOutcome::kFailed);
    EXPECT_EQ(listener.messages, std::vector<std::string>{"提示|更新失败！请稍后再试！"});
    EXPECT_FALSE(listener.announcements.has_value());
  }
  EXPECT_TRUE(FileExists(NewVersionPath(dir_->path(), 6.8)));
  EXPECT_FALSE(FileExists(*dir_ / "Del.sh"));  // no clean-up: the old program stays
  std::string old;
  EXPECT_TRUE(ReadFileBytes(OldProgram(), old));
  EXPECT_EQ(old, "the running program");
}

TEST_F(UpdateInstallTest, HashMismatchIsRefusedAndNothingRuns) {
  const std::string published = NewProgram("published");
  const std::string tampered = NewProgram("tampered");
  // Even a file signed with the right key runs only when it is the one the record names.
  Publish(1, tampered, "6.8");
  // Both servers carry the same wrong file, so trying the second one cannot rescue the update.
  // With a good file there the outcome would be kInstalled.
  Publish(2, tampered, "6.8");
  ASSERT_TRUE(db_->InsertUp("6.8", 0, "", "公告", Sha256Hex(published)));
  RecordingListener listener;
  UpdateChecker checker(Settings({TestFtpServer(1), TestFtpServer(2)}), listener);
  // A file did arrive and was turned down, which makes this kRefused. kFailed is the outcome when
  // no file could be fetched or started.
  EXPECT_EQ(checker.Run(), UpdateOutcome::kRefused);
  ExpectRefusedAndRunning(listener, "文件的SHA-256与发布记录不符");
  const std::string path = NewVersionPath(dir_->path(), 6.8);
  EXPECT_FALSE(FileExists(path));
  // The file must be gone under its download name as well as under its final one, since a leftover
  // could be picked up by a later run.
  EXPECT_FALSE(FileExists(path + ".download"));
  EXPECT_FALSE(FileExists(path + ".minisig"));
  // Nothing may start the downloaded program later either.
  EXPECT_TRUE(test::StaysFalse([&] { return FileExists(Marker()); }, 500));
  EXPECT_TRUE(FileExists(OldProgram()));
}

TEST_F(UpdateInstallTest, TamperedFirstServerFallsBackToTheSecond) {
  const std::string published = NewProgram("published");
  // The first server's file was changed after it was signed.
  Put(1, NewProgram("tampered"), Signature(published, "6.8"));
  Publish(2, published, "6.8");
  ASSERT_TRUE(db_->InsertUp("6.8", 0, "", "", Sha256Hex(published)));
  RecordingListener listener;
  UpdateChecker checker(Settings({TestFtpServer(1), TestFtpServer(2)}), listener);
  EXPECT_EQ(checker.Run(), UpdateOutcome::kInstalled);
  std::string mark;
  ASSERT_TRUE(WaitFor([&] { return ReadFileBytes(Marker(), mark) && !mark.empty(); }, 5000));
  // The mark tells which script ran: "published" can only come from the second server's file, as
  // the first would have written "tampered".
  EXPECT_EQ(mark, "published\n");
}

TEST_F(UpdateInstallTest, ReleaseWithoutPublishedHashIsNeverInstalled) {
  const std::string program = NewProgram();
  Publish(1, program, "6.8");
  // The program is correctly signed for 6.8, so the missing hash is the only ground for the
  // refusal.
  ASSERT_TRUE(db_->InsertUp("6.8", 0, "", "", ""));
  RecordingListener listener;
  UpdateChecker checker(Settings({TestFtpServer(1), TestFtpServer(2)}), listener);
  EXPECT_EQ(checker.Run(), UpdateOutcome::kRefused);
  ExpectRefusedAndRunning(listener, "发布记录缺少文件的SHA-256");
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
  EXPECT_EQ(newer.Run(), UpdateOutcome::kRefused);
  ExpectRefusedAndRunning(updating, "发布记录缺少文件的SHA-256");
  EXPECT_EQ(*updating.announcements, (std::vector<std::string>{"a", "b"}));
}

#ifndef _WIN32
// The broken server is a Python script started with posix_spawn; under Wine the truncated
// file is ReplacingTheRunningProgramTest's "truncated download" case.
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

  Publish(2, program, "6.8");
  RecordingListener listener;
  UpdateChecker checker(Settings({first, TestFtpServer(2)}), listener);
  EXPECT_EQ(checker.Run(), UpdateOutcome::kInstalled);
  EXPECT_TRUE(WaitFor([&] { return FileExists(Marker()); }, 5000));
}
#endif

TEST_F(UpdateInstallTest, BadOrMissingSignatureIsRefusedAndTheProgramKeepsRunning) {
  const std::string program = NewProgram();
  test::TestSigner stranger;
  // Both servers offer the same program, whose hash is in the record, so each refusal comes from
  // the signature. The expected reason is compared in full, which shows that the intended check
  // rejected the file and not another one.
  struct Case {
    const char* what;
    std::optional<std::string> signature;  // on both servers
    const char* reason;
  } cases[] = {
      {"no signature file", std::nullopt, "缺少签名文件"},
      {"another key", stranger.Sign(program, "cenlu version:6.8"),
       "签名不是用本软件的发布密钥做的"},
      {"file changed after signing", Signature(program + "\n", "6.8"), "文件与签名不符"},
      {"an older release offered as 6.8", Signature(program, "6.7"),
       "签名注明的版本与发布记录不符"},
      {"minisign's default comment, no version",
       signer_.Sign(program, "timestamp:1700000000\tfile:vomu.exe\thashed"),
       "签名注明的版本与发布记录不符"},
      {"trusted comment changed",
       [&] {
         // "version:6.7" is 11 characters long and is replaced by a text of equal length. The
         // comment then names the recorded version, so the version check has no objection; what
         // gives the change away is the signature over the comment itself.
         std::string sig = Signature(program, "6.7");
         return sig.replace(sig.find("version:6.7"), 11, "version:6.8");
       }(),
       "签名的可信注释被改动过"},
      {"not a signature", std::string("<html>404</html>"), "签名文件格式不对"},
  };
  ASSERT_TRUE(db_->InsertUp("6.8", 0, "新版本", "公告一||公告二", Sha256Hex(program)));
  const std::string path = NewVersionPath(dir_->path(), 6.8);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The files of the round before are withdrawn first, since the new ones go to the same paths.
    // Done after the Put() calls, it would remove the new ones as well.
    files_.clear();
    Put(1, program, c.signature);
    Put(2, program, c.signature);
    ASSERT_TRUE(db_->Exec("UPDATE up SET sl=0"));  // so that every round writes its count
    RecordingListener listener;
    UpdateChecker checker(Settings({TestFtpServer(1), TestFtpServer(2)}), listener);
    EXPECT_EQ(checker.Run(), UpdateOutcome::kRefused);
    // A refusal is not an outcome that closes the program: the user goes on working with the old
    // version.
    EXPECT_FALSE(ProgramMustEnd(UpdateOutcome::kRefused));
    ExpectRefusedAndRunning(listener, c.reason);
    EXPECT_EQ(listener.log, "新版本");
    EXPECT_EQ(*listener.announcements, (std::vector<std::string>{"公告一", "公告二"}));
    EXPECT_TRUE(checker.wroteBack());  // the user count is still kept up
    EXPECT_FALSE(FileExists(path));
    EXPECT_FALSE(FileExists(path + ".minisig"));
    EXPECT_FALSE(FileExists(path + ".download"));
    EXPECT_TRUE(FileExists(OldProgram()));
    EXPECT_FALSE(FileExists(*dir_ / "Del.sh"));
    EXPECT_TRUE(test::StaysFalse([&] { return FileExists(Marker()); }, 300));
  }
}

TEST_F(UpdateInstallTest, LegacyAndPrehashedSignaturesAreBothAccepted) {
  const std::string program = NewProgram();
  ASSERT_TRUE(db_->InsertUp("6.8", 0, "", "", Sha256Hex(program)));
  for (bool prehashed : {true, false}) {
    SCOPED_TRACE(prehashed ? "ED" : "Ed");
    files_.clear();
    Put(1, program, signer_.Sign(program, "cenlu version:6.8", prehashed));
    // The new version of the last round may still be ending, which Windows would refuse.
    ASSERT_TRUE(WaitFor([&] { return WriteFileBytes(OldProgram(), "the running program"); }, 5000));
    if (FileExists(Marker())) {
      ASSERT_TRUE(DeleteFileAt(Marker()));
    }
    RecordingListener listener;
    UpdateChecker checker(Settings({TestFtpServer(1)}), listener);
    EXPECT_EQ(checker.Run(), UpdateOutcome::kInstalled);
    ExpectInstalled(listener);
    EXPECT_TRUE(WaitFor([&] { return FileExists(Marker()); }, 5000));
    // The next round must download again.
    if (kReplacesRunningProgram) {
      ASSERT_TRUE(WaitFor([&] { return SetAside().empty(); }, 5000));
      continue;
    }
    ASSERT_TRUE(WaitFor([&] { return !FileExists(*dir_ / "Del.sh"); }, 5000));
    ASSERT_TRUE(DeleteFileAt(NewVersionPath(dir_->path(), 6.8)));
  }
}

#ifndef _WIN32
// Needs minisign and sh, which the Windows build does not have.
// The release side end to end: scripts/sign-release.sh with the real minisign signs, and the
// update installs what it signed. The key is the committed TEST ONLY pair, copied out of the
// repository because the script refuses a secret key inside it.
TEST_F(UpdateInstallTest, ReleaseSignedBySignReleaseScriptIsInstalled) {
  if (test::RunCommand("minisign -v") != 0) GTEST_SKIP() << "minisign is not installed";
  const std::string fixtures = std::string(CENLU_FIXTURES) + "/signatures/";
  std::string secret, pub;
  ASSERT_TRUE(ReadFileBytes(fixtures + "TEST-ONLY.key", secret));
  ASSERT_TRUE(ReadFileBytes(fixtures + "TEST-ONLY.pub", pub));
  TempDir keys;
  ASSERT_TRUE(WriteFileBytes(keys / "test.key", secret));
  const std::string program = NewProgram("signed by the script");
  const std::string file = *dir_ / "vomu.exe";
  ASSERT_TRUE(WriteFileBytes(file, program));
  const std::string script = std::string(CENLU_SOURCE_DIR) + "/scripts/sign-release.sh";
  const std::string env = "CENLU_RELEASE_KEY='" + (keys / "test.key") + "' CENLU_RELEASE_PUBKEY='" +
                          fixtures + "TEST-ONLY.pub' ";
  std::string out, err;
  ASSERT_EQ(test::RunCommand(env + script + " 6.8 '" + file + "'", &out, &err), 0) << err;
  // It says what to publish: the hash for the record.
  EXPECT_NE(out.find(Sha256Hex(program)), std::string::npos) << out;
  std::string signature;
  ASSERT_TRUE(ReadFileBytes(file + ".minisig", signature));
  Put(1, program, signature);
  ASSERT_TRUE(db_->InsertUp("6.8", 0, "", "", Sha256Hex(program)));

  RecordingListener listener;
  UpdateSettings settings = Settings({TestFtpServer(1)});
  settings.publicKey = pub;  // the .pub file as it is
  UpdateChecker checker(settings, listener);
  EXPECT_EQ(checker.Run(), UpdateOutcome::kInstalled);
  std::string mark;
  ASSERT_TRUE(WaitFor([&] { return ReadFileBytes(Marker(), mark) && !mark.empty(); }, 5000));
  EXPECT_EQ(mark, "signed by the script\n");

  // Signed for one version, it is refused as another.
  ASSERT_TRUE(db_->Exec("UPDATE up SET version=6.9"));
  RecordingListener later;
  UpdateChecker again(settings, later);
  EXPECT_EQ(again.Run(), UpdateOutcome::kRefused);
  ExpectRefusedAndRunning(later, "签名注明的版本与发布记录不符");

  // With the compiled-in release key the same files are refused: a test key never passes
  // for the release key.
  ASSERT_TRUE(db_->Exec("UPDATE up SET version=6.8"));
  ASSERT_TRUE(DeleteFileAt(NewVersionPath(dir_->path(), 6.8)));
  RecordingListener release;
  settings.publicKey = kReleasePublicKey;
  UpdateChecker withReleaseKey(settings, release);
  EXPECT_EQ(withReleaseKey.Run(), UpdateOutcome::kRefused);
  ExpectRefusedAndRunning(release, "签名不是用本软件的发布密钥做的");
}
#endif

// Where the update replaces the running program (Windows, and here on every system when the
// settings ask for it), the old file is set aside, the verified one takes its name and is
// started, and the next start removes the old file.
TEST_F(UpdateInstallTest, VerifiedReleaseTakesTheRunningProgramsName) {
  const std::string program = NewProgram("in place");
  Publish(1, program, "6.8");
  ASSERT_TRUE(db_->InsertUp("6.8", 0, "", "", Sha256Hex(program)));
  RecordingListener listener;
  UpdateSettings settings = Settings({TestFtpServer(1)});
  settings.replaceRunningProgram = true;
  UpdateChecker checker(settings, listener);
  EXPECT_EQ(checker.Run(), UpdateOutcome::kInstalled);
  ExpectInstalled(listener);
  std::string mark;
  ASSERT_TRUE(WaitFor([&] { return ReadFileBytes(Marker(), mark) && !mark.empty(); }, 5000));
  EXPECT_EQ(mark, "in place\n");
  std::string bytes;
  ASSERT_TRUE(ReadFileBytes(OldProgram(), bytes));
  EXPECT_EQ(bytes, program);
  EXPECT_FALSE(FileExists(NewVersionPath(dir_->path(), 6.8)));
  EXPECT_FALSE(FileExists(NewVersionPath(dir_->path(), 6.8) + ".minisig"));
  EXPECT_FALSE(FileExists(*dir_ / "Del.sh"));
#ifdef _WIN32
  // The new version removed the old one at its start.
  EXPECT_TRUE(WaitFor([&] { return SetAside().empty(); }, 5000));
#else
  // The shell stand-in does not clean up: the program's own start does it.
  std::vector<std::string> aside = SetAside();
  ASSERT_EQ(aside.size(), 1u);
  ASSERT_TRUE(ReadFileBytes(aside[0], bytes));
  EXPECT_EQ(bytes, "the running program");
  EXPECT_EQ(RemoveSetAsidePrograms(OldProgram()), 1u);
  EXPECT_TRUE(SetAside().empty());
  EXPECT_TRUE(FileExists(OldProgram()));
#endif
}

// Every release that is bad or cannot take the program's place leaves the running program
// untouched under its own name, and the person is told why.
TEST_F(UpdateInstallTest, BadReleaseLeavesTheRunningProgramInPlace) {
  const std::string program = NewProgram("must not run");
  const std::string path = NewVersionPath(dir_->path(), 6.8);
  test::TestSigner stranger;
  std::string damaged = program;
  damaged[damaged.size() / 2] = static_cast<char>(damaged[damaged.size() / 2] ^ 0x5A);
  // How a case keeps a file open the way Windows refuses to rename: none, the running
  // program's file, or the verified file left from an earlier attempt.
  enum class Held { kNothing, kProgram, kLeftover };
  struct Case {
    const char* what;
    std::optional<std::string> file;       // on server 1; nullopt: the record names a missing file
    std::optional<std::string> signature;  // beside it
    std::string message;
    UpdateOutcome outcome;
    Held held = Held::kNothing;
  } cases[] = {
      {"damaged file", damaged, Signature(program, "6.8"), RefusalMessage("文件与签名不符"),
       UpdateOutcome::kRefused},
      {"truncated download", program.substr(0, program.size() / 3), Signature(program, "6.8"),
       RefusalMessage("文件与签名不符"), UpdateOutcome::kRefused},
      {"signature that does not verify", program, stranger.Sign(program, "cenlu version:6.8"),
       RefusalMessage("签名不是用本软件的发布密钥做的"), UpdateOutcome::kRefused},
      {"record pointing at a missing file", std::nullopt, std::nullopt, "更新失败！请稍后再试！",
       UpdateOutcome::kFailed},
      {"verified file that does not start", std::string("signed, but no program\n"),
       Signature("signed, but no program\n", "6.8"), NotInstalledMessage("新版本无法启动"),
       UpdateOutcome::kNotInstalled},
#ifdef _WIN32
      {"running program that cannot be renamed", program, Signature(program, "6.8"),
       NotInstalledMessage("正在运行的程序无法改名：" + OldProgram()), UpdateOutcome::kNotInstalled,
       Held::kProgram},
      {"new version that cannot be moved in", program, Signature(program, "6.8"),
       NotInstalledMessage("新版本无法放到程序的位置：" + OldProgram()),
       UpdateOutcome::kNotInstalled, Held::kLeftover},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    files_.clear();
    if (c.file) Put(1, *c.file, c.signature);
    const std::string file = c.file.value_or(program);
    ASSERT_TRUE(db_->Exec("DELETE FROM up"));
    ASSERT_TRUE(db_->InsertUp("6.8", 0, "", "公告", Sha256Hex(file)));
#ifdef _WIN32
    HANDLE held = INVALID_HANDLE_VALUE;
    if (c.held == Held::kLeftover) {
      ASSERT_TRUE(WriteFileBytes(path, file));
      ASSERT_TRUE(WriteFileBytes(path + ".minisig", *c.signature));
    }
    if (c.held != Held::kNothing) {
      // Open for reading, shared for reading only: renaming it is refused, as for a file
      // another program (a virus scanner, say) has open.
      const std::string& heldPath = c.held == Held::kProgram ? OldProgram() : path;
      const std::string utf16 = GbkToUtf16(heldPath, Utf16End::kNoTerminator);
      std::wstring wide(utf16.size() / 2, L'\0');
      std::memcpy(wide.data(), utf16.data(), wide.size() * 2);
      held = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
      ASSERT_NE(held, INVALID_HANDLE_VALUE);
    }
#endif
    RecordingListener listener;
    UpdateSettings settings = Settings({TestFtpServer(1)});
    settings.replaceRunningProgram = true;
    UpdateChecker checker(settings, listener);
    EXPECT_EQ(checker.Run(), c.outcome);
#ifdef _WIN32
    if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
#endif
    EXPECT_EQ(listener.messages, std::vector<std::string>{"提示|" + c.message});
    EXPECT_EQ(listener.announcements.has_value(), !ProgramMustEnd(c.outcome));
    std::string bytes;
    EXPECT_TRUE(ReadFileBytes(OldProgram(), bytes));
    EXPECT_EQ(bytes, "the running program");
    EXPECT_TRUE(SetAside().empty());
    EXPECT_TRUE(test::StaysFalse([&] { return FileExists(Marker()); }, 300));
    if (FileExists(path)) {
      EXPECT_TRUE(DeleteFileAt(path));
    }
    if (FileExists(path + ".minisig")) {
      EXPECT_TRUE(DeleteFileAt(path + ".minisig"));
    }
  }
}

// A program installed where it may not write (under Program Files; here a folder that refuses
// every new file, even root's) keeps running and says why instead of ending at every start.
TEST_F(UpdateInstallTest, ProgramInAFolderThatTakesNoFileKeepsRunning) {
  const std::string program = NewProgram();
  Publish(1, program, "6.8");
  ASSERT_TRUE(db_->InsertUp("6.8", 0, "", "公告", Sha256Hex(program)));
#ifdef _WIN32
  const std::string folder = "Z:\\proc";
#else
  const std::string folder = "/proc";
#endif
  ASSERT_TRUE(FolderExists(folder));
  RecordingListener listener;
  UpdateSettings settings = Settings({TestFtpServer(1)});
  settings.replaceRunningProgram = true;
  settings.programPath = folder + kPathSeparator + "cenlu-gui.exe";
  UpdateChecker checker(settings, listener);
  EXPECT_EQ(checker.Run(), UpdateOutcome::kNotInstalled);
  EXPECT_EQ(
      listener.messages,
      std::vector<std::string>{"提示|" + NotInstalledMessage("程序所在的文件夹不能写入：" + folder +
                                                             "，请下载新版本的安装程序重新安装")});
  EXPECT_TRUE(listener.panelHiddenAgain);
  EXPECT_TRUE(listener.announcements.has_value());
}

#ifdef _WIN32
// The real thing: a running program downloads its new version, renames its own file aside,
// puts the new one under its name and starts it; the next start removes the old file.
TEST_F(UpdateInstallTest, RunningProgramReplacesItselfAndTheNextStartRemovesTheOldFile) {
  ASSERT_TRUE(DeleteFileAt(OldProgram()));
  ASSERT_TRUE(WriteFileBytes(OldProgram(), NewProgram("old")));
  const std::string program = NewProgram("new");
  Publish(1, program, "6.8");
  ASSERT_TRUE(db_->InsertUp("6.8", 0, "", "", Sha256Hex(program)));
  const std::string run = "\"" + GbkToUtf8(OldProgram()) + "\"";
  std::string out;
  EXPECT_EQ(test::RunCommand(run + " --update " + db_->settings().database + " " + Remote() + " " +
                                 signer_.PublicKey(),
                             &out),
            0)
      << out;
  std::string mark;
  ASSERT_TRUE(WaitFor([&] { return ReadFileBytes(Marker(), mark) && mark == "new\n"; }, 10000))
      << mark;
  std::string bytes;
  ASSERT_TRUE(ReadFileBytes(OldProgram(), bytes));
  EXPECT_EQ(bytes, program);
  EXPECT_FALSE(FileExists(NewVersionPath(dir_->path(), 6.8)));
  // The next start, once nothing runs the old file any more.
  EXPECT_EQ(test::RunCommand(run), 0);
  EXPECT_TRUE(SetAside().empty());
}
#endif

// Adds a clock with a known answer to the update fixture. UserCount() depends on the days since
// launch, so a fixed date limits the count to a small set of values.
class UserCountDatabaseTest : public UpdateInstallTest {
 protected:
  void SetUp() override {
    UpdateInstallTest::SetUp();
    // A skip or a failed ASSERT in the base SetUp() only returns from that function, so without
    // this line the setup would go on after it.
    if (IsSkipped() || HasFatalFailure()) return;
    // A time service that says: launch + 100 days + 1 hour.
    server_.server().Get("/", [](const httplib::Request&, httplib::Response& res) {
      // The extra hour checks that part of a day is dropped: the tests expect counts for 100 whole
      // days.
      res.set_header("Date", "Thu, 05 Nov 2015 03:23:53 GMT");
      res.set_content("", "text/plain");
    });
    server_.Start();
  }
  // GoogleTest calls this even after a skipped SetUp(), so Stop() is also reached when the server
  // was not started.
  void TearDown() override { server_.Stop(); }
  // No FTP servers are given, because the tests that use these settings store version 6.73, for
  // which nothing is downloaded.
  UpdateSettings TimedSettings() const {
    UpdateSettings s = Settings({});
    s.timeService = server_.url();
    return s;
  }
  // The shown count depends on two small numbers the test does not know, 1 to 9 and 1 to 5. All 45
  // pairs are computed and the tests ask whether the count is among them; pairs with equal results
  // fall together in the set.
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
  // Stored is 3, which is below the computed count, so the computed one is shown and must also be
  // what the table holds afterwards.
  EXPECT_TRUE(PossibleCounts(100).count(checker.shownCount())) << checker.shownCount();
  EXPECT_TRUE(checker.wroteBack());
  ASSERT_EQ(listener.counts.size(), 1u);
  EXPECT_EQ(listener.counts[0], "当前使用人数：" + std::to_string(checker.shownCount()) + "人");
  EXPECT_EQ(db_->StoredCount(), checker.shownCount());
}

TEST_F(UserCountDatabaseTest, HigherStoredCountIsShownAndNotWritten) {
  // Far above what 100 days can give, so the stored number wins. It still fits a signed 32-bit
  // integer, whose upper limit is 2147483647.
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
  // A closed port makes the request fail, which leaves the local clock as the source of the date.
  s.timeService = "http://127.0.0.1:" + std::to_string(test::ClosedPort()) + "/";
  UpdateChecker checker(s, listener);
  EXPECT_EQ(checker.Run(), UpdateOutcome::kNoUpdate);
  std::int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
  // Taken after the run, so it can be one day ahead of what the checker used but not behind it.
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
  // Only the password is wrong. Version 9 would be an update if the record could be read, so the
  // missing panel shows that it was not.
  s.database.password += "wrong";
  RecordingListener listener;
  UpdateChecker checker(s, listener);
  EXPECT_EQ(checker.Run(), UpdateOutcome::kNoUpdate);
  EXPECT_FALSE(listener.panel);
  ASSERT_TRUE(listener.announcements.has_value());
  EXPECT_TRUE(listener.announcements->empty());
  // An unread record has version 0, which is not newer than the running program, and so the
  // outcome is kNoUpdate.
  EXPECT_EQ(checker.record().version, 0);
  EXPECT_FALSE(checker.wroteBack());
  ASSERT_EQ(listener.counts.size(), 1u);
  // The count is computed without the database, so there is one to show even when nothing can be
  // read or written back.
  EXPECT_GT(checker.shownCount(), 0);
}

TEST_F(UpdateInstallTest, EmptyAccountConnectsNowhere) {
  UpdateSettings s = Settings({});
  s.database.user.clear();
  ProductDatabase db(s.database);
  EXPECT_FALSE(db.Connect());
  EXPECT_FALSE(db.IsConnected());
  // Without a connection the value becomes the bare word NULL, not a quoted text. In SQL a
  // comparison with NULL is not true for any row, so such a statement selects nothing.
  EXPECT_EQ(db.Quote("x' OR '1'='1"), "NULL");
  RecordingListener listener;
  UpdateChecker checker(s, listener);
  EXPECT_EQ(checker.Run(), UpdateOutcome::kNoUpdate);
  EXPECT_TRUE(listener.announcements && listener.announcements->empty());
}

TEST_F(UpdateInstallTest, MegabyteOfAnnouncementsArrivesWhole) {
  std::string gg;
  // Appends numbered notices until the text reaches 1048576 bytes. The separator goes in front of
  // each notice but the first, so no empty entry arises at either end.
  for (int i = 0; gg.size() < 1024 * 1024; ++i) {
    gg += (i ? "||" : "") + std::string("亲，公告") + std::to_string(i) + std::string(100, '.');
  }
  ASSERT_TRUE(db_->InsertUp("6.73", 0, "", gg));
  RecordingListener listener;
  UpdateChecker checker(Settings({}), listener);
  EXPECT_EQ(checker.Run(), UpdateOutcome::kNoUpdate);
  // The whole text is compared, because a cut in the middle of a notice could leave the number of
  // entries unchanged.
  EXPECT_EQ(checker.record().gg, gg);
  ASSERT_TRUE(listener.announcements.has_value());
  EXPECT_EQ(listener.announcements->size(), SplitAnnouncements(gg).size());
}

TEST_F(UpdateInstallTest, QuotedValuesCannotChangeTheStatement) {
  ProductDatabase& admin = db_->admin();
  ASSERT_TRUE(db_->InsertUp("6.73", 1, "", ""));
  // Put between plain quotes, this would read v='vo_mu' OR '1'='1' and match the one row in the
  // table. Zero rows show that the whole text was taken as a single value.
  const std::string hostile = "vo_mu' OR '1'='1";
  auto table = admin.Query("SELECT sl FROM up WHERE v=" + admin.Quote(hostile));
  ASSERT_TRUE(table.has_value());
  EXPECT_EQ(table->RowCount(), 0u);
  // Quotes, backslashes and a GBK character whose second byte is a backslash survive.
  const std::string awkward = "岑\\'\"鹭 \x95\x5c end";
  ASSERT_TRUE(admin.Execute("UPDATE up SET w=" + admin.Quote(awkward)));
  auto back = admin.Query("SELECT w FROM up");
  ASSERT_TRUE(back && back->RowCount() == 1);
  // Compares byte for byte. An escape that took the second byte of the GBK character for a
  // separate backslash could change the text on its way in or out.
  EXPECT_EQ(back->Text(0, "w"), awkward);
}

}  // namespace
}  // namespace cenlu

/*
 * Drives FtpClient through connecting, downloading and closing, against local sockets, a
 * deliberately broken FTP script and the FTP servers named by the environment. Time-outs are set
 * before connect, and downloads then run on the connection that connect opened. Failed downloads
 * are checked for leaving the local file as it was, in most cases also for leaving no ".download"
 * file beside it. The network settings are shared by the whole process, so tests that connect
 * clear them first.
 */
#include "net/ftp_client.h"

#include "app/service_env.h"
#include "platform/config.h"
#include "platform/files.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace cenlu {
namespace {

using test::EnvText;
using test::FtpFile;
using test::TempDir;
using test::TestFtpDir;
using test::TestFtpServer;

// Binary bytes that an ASCII transfer or a text-mode write would change.
const std::string kProgramBytes = std::string("MZ\x90\0\r\n\n\x1a\xff line\r\nend\n", 18);

// FTP follows [network] like every request: no test may inherit another one's host mapping.
void NoNetworkSettings() { Config::SetCurrent(Config::FromText("")); }

// A failed read is recorded with its path but does not end the test, so the caller's comparison
// still runs.
std::string ReadAll(const std::string& path) {
  std::string bytes;
  EXPECT_TRUE(ReadFileBytes(path, bytes)) << path;
  return bytes;
}

TEST(FtpClientTest, ConnectToClosedPortFailsAndStaysClosed) {
  NoNetworkSettings();
  FtpClient ftp;
  ftp.setTimeouts(2000, 2000, 2000);
  EXPECT_FALSE(ftp.connect("127.0.0.1", "anonymous", "", test::ClosedPort()));
  EXPECT_FALSE(ftp.isConnected());
  // Closing reports false when there is no open connection, even right after a failed connect.
  EXPECT_FALSE(ftp.close());
}

TEST(FtpClientTest, ConnectToSilentHostIsBounded) {
  NoNetworkSettings();
  // A listening socket that never greets: the login must give up, not hang.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  // The port stays zero, so bind picks a free one and getsockname below reads it back.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  // Nothing accepts the connection, yet the kernel completes the TCP handshake from the backlog.
  // The client is therefore connected at that level and its wait is for the greeting.
  ASSERT_EQ(listen(fd, 4), 0);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);

  FtpClient ftp;
  ftp.setTimeouts(1000, 1000, 1000);
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(ftp.connect("127.0.0.1", "u", "p", ntohs(addr.sin_port)));
  EXPECT_FALSE(ftp.isConnected());
  // The bound is far looser than the one-second time-outs, so a slow machine passes while a hang
  // still fails.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  close(fd);
}

TEST(FtpClientTest, DownloadWithoutConnectionLeavesLocalFileAlone) {
  TempDir dir;
  const std::string local = dir / "kept.exe";
  ASSERT_TRUE(WriteFileBytes(local, "old"));
  FtpClient ftp;
  EXPECT_FALSE(ftp.downloadFile("web/vomu.exe", local));
  EXPECT_EQ(ReadAll(local), "old");
  // With no earlier file, a failed download must not create one, not even an empty one.
  EXPECT_FALSE(ftp.downloadFile("web/vomu.exe", dir / "absent.exe"));
  EXPECT_FALSE(FileExists(dir / "absent.exe"));
}

// Fixture for the tests that need the configured servers. It has no teardown: settings a test
// leaves behind, even after a failed assertion, are cleared by the next setup or by the plain
// tests that connect.
class FtpServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CENLU_NEED_SERVICES(CENLU_FTP_ENV);
    NoNetworkSettings();
  }
  // The running test's name is part of the path, so tests on the same server keep their files
  // apart, as in "ftptest/AsciiTransferIsOnlyUsedWhenAsked/notes.txt".
  std::string Remote(const std::string& name) const {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string("ftptest/") + info->name() + "/" + name;
  }
};

TEST_F(FtpServerTest, DownloadOverExistingFileReplacesItByteForByte) {
  FtpFile remote(TestFtpDir(1), Remote("vomu.exe"), kProgramBytes);
  TempDir dir;
  const std::string local = dir / "new.exe";
  // Writing the 18 new bytes in place without truncating would leave a tail of x characters, which
  // the comparison below would catch.
  ASSERT_TRUE(WriteFileBytes(local, std::string(50000, 'x')));  // longer than the new file

  FtpServer s = TestFtpServer(1);
  FtpClient ftp;
  ASSERT_TRUE(ftp.connect(s.host, s.user, s.password, s.port));
  EXPECT_TRUE(ftp.isConnected());
  EXPECT_TRUE(ftp.downloadFile(Remote("vomu.exe"), local));
  EXPECT_EQ(ReadAll(local), kProgramBytes);
  EXPECT_FALSE(FileExists(local + ".download"));
  // The control connection is reused for a second transfer.
  EXPECT_TRUE(ftp.downloadFile(Remote("vomu.exe"), dir / "again.exe"));
  EXPECT_EQ(ReadAll(dir / "again.exe"), kProgramBytes);
  EXPECT_TRUE(ftp.close());
  EXPECT_FALSE(ftp.isConnected());
  EXPECT_FALSE(ftp.downloadFile(Remote("vomu.exe"), dir / "closed.exe"));
}

// The update server is reached like every other host: through the configured host mapping
// and the configured proxy.
TEST_F(FtpServerTest, TheNetworkSettingsOfEveryRequestApply) {
  FtpFile remote(TestFtpDir(1), Remote("vomu.exe"), kProgramBytes);
  TempDir dir;
  FtpServer s = TestFtpServer(1);
  const std::string mapping =
      "[network]\nconnect_to = update.example.invalid:" + std::to_string(s.port) + ":" + s.host +
      ":" + std::to_string(s.port) + "\n";
  Config::SetCurrent(Config::FromText(mapping));
  FtpClient ftp;
  ftp.setTimeouts(3000, 3000, 3000, 10000);
  ASSERT_TRUE(ftp.connect("update.example.invalid", s.user, s.password, s.port));
  EXPECT_TRUE(ftp.downloadFile(Remote("vomu.exe"), dir / "mapped.exe"));
  EXPECT_EQ(ReadAll(dir / "mapped.exe"), kProgramBytes);
  ftp.close();

  // A proxy that is not there: the login has to go through it and fails.
  Config::SetCurrent(
      Config::FromText(mapping + "proxy = 127.0.0.1:" + std::to_string(test::ClosedPort()) + "\n"));
  // The proxy line is added to the same section and the mapping stays in force, so the proxy is
  // the only thing that changed since the successful connect.
  EXPECT_FALSE(ftp.connect("update.example.invalid", s.user, s.password, s.port));
  Config::SetCurrent(Config::FromText(""));
  // The same client object succeeds again, which shows that the settings are taken at each connect
  // and that a failed login does not spoil the client.
  EXPECT_TRUE(ftp.connect(s.host, s.user, s.password, s.port));
}

TEST_F(FtpServerTest, AsciiTransferIsOnlyUsedWhenAsked) {
  // Holds a lone CR, a CRLF and a lone LF. Binary transfer keeps all three as they are, while the
  // text transfer turns each into a single LF.
  const std::string text = "one\rtwo\r\nthree\n";
  FtpFile remote(TestFtpDir(1), Remote("notes.txt"), text);
  TempDir dir;
  FtpServer s = TestFtpServer(1);
  FtpClient ftp;
  ASSERT_TRUE(ftp.connect(s.host, s.user, s.password, s.port));
  ASSERT_TRUE(ftp.downloadFile(Remote("notes.txt"), dir / "binary.txt"));
  EXPECT_EQ(ReadAll(dir / "binary.txt"), text);
  ASSERT_TRUE(ftp.downloadFile(Remote("notes.txt"), dir / "ascii.txt", true));
  // A text transfer arrives with this system's line ends.
  EXPECT_EQ(ReadAll(dir / "ascii.txt"), "one\ntwo\nthree\n");
  // A binary download after a text one on the same connection shows that the text mode does not
  // carry over.
  ASSERT_TRUE(ftp.downloadFile(Remote("notes.txt"), dir / "binary2.txt", false));
  EXPECT_EQ(ReadAll(dir / "binary2.txt"), text);
}

TEST_F(FtpServerTest, AnonymousLoginIsTheDefault) {
  FtpFile remote(EnvText("CENLU_TEST_FTP_ANON_DIR"), Remote("vomu.exe"), kProgramBytes);
  TempDir dir;
  FtpClient ftp;
  ASSERT_TRUE(ftp.connect("127.0.0.1", "anonymous", "",
                          std::atoi(EnvText("CENLU_TEST_FTP_ANON_PORT").c_str())));
  EXPECT_TRUE(ftp.downloadFile(Remote("vomu.exe"), dir / "a.exe"));
  EXPECT_EQ(ReadAll(dir / "a.exe"), kProgramBytes);
  FtpClient defaults;
  // Empty arguments for user and password must log in just as the explicit anonymous login did.
  ASSERT_TRUE(defaults.connect("127.0.0.1", {}, {},
                               std::atoi(EnvText("CENLU_TEST_FTP_ANON_PORT").c_str())));
}

TEST_F(FtpServerTest, WrongPasswordFails) {
  FtpServer s = TestFtpServer(1);
  FtpClient ftp;
  // Host, user and port are right, so only the extra character can make the login fail.
  EXPECT_FALSE(ftp.connect(s.host, s.user, s.password + "x", s.port));
  EXPECT_FALSE(ftp.isConnected());
  // The other server's password does not open this one.
  EXPECT_FALSE(ftp.connect(s.host, s.user, TestFtpServer(2).password, s.port));
}

TEST_F(FtpServerTest, MissingRemoteFileFailsAndKeepsLocalFile) {
  TempDir dir;
  const std::string local = dir / "kept.exe";
  ASSERT_TRUE(WriteFileBytes(local, "old"));
  FtpServer s = TestFtpServer(1);
  FtpClient ftp;
  ASSERT_TRUE(ftp.connect(s.host, s.user, s.password, s.port));
  // The login has succeeded, so this failure comes from the transfer itself and must not touch the
  // existing file.
  EXPECT_FALSE(ftp.downloadFile(Remote("nothing-here.exe"), local));
  EXPECT_EQ(ReadAll(local), "old");
  EXPECT_FALSE(FileExists(local + ".download"));
}

TEST(FtpBrokenServerTest, TransferCutOffMidwayFailsWithoutHalfFile) {
  NoNetworkSettings();
  test::BrokenFtpServer server;
  ASSERT_GT(server.port(), 0) << "tests/fixtures/shell/broken_ftp.py did not start";
  TempDir dir;
  const std::string local = dir / "vomu.exe";
  ASSERT_TRUE(WriteFileBytes(local, "old"));
  FtpClient ftp;
  ftp.setTimeouts(3000, 3000, 3000);
  // Login has to work here, so that the failure below is that of the cut transfer.
  ASSERT_TRUE(ftp.connect("127.0.0.1", "u", "p", server.port()));
  EXPECT_FALSE(ftp.downloadFile("web/vomu.exe", local));
  EXPECT_EQ(ReadAll(local), "old");
  EXPECT_FALSE(FileExists(local + ".download"));
}

TEST(FtpBrokenServerTest, TotalTimeOutEndsATransferThatNeverStalls) {
  NoNetworkSettings();
  test::BrokenFtpServer server(/*trickle=*/true);
  ASSERT_GT(server.port(), 0) << "tests/fixtures/shell/broken_ftp.py did not start";
  TempDir dir;
  const std::string local = dir / "vomu.exe";
  ASSERT_TRUE(WriteFileBytes(local, "old"));
  FtpClient ftp;
  // Five bytes a second would fail the stall rule after 3 s; the total time-out ends it first.
  ftp.setTimeouts(3000, 3000, 3000, 2500);
  // The clock starts before connect because the total time-out covers login and transfer together.
  auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(ftp.connect("127.0.0.1", "u", "p", server.port()));
  EXPECT_FALSE(ftp.downloadFile("web/vomu.exe", local));
  auto took = std::chrono::steady_clock::now() - start;
  // The lower bound, 100 ms under the 2500 ms limit, shows the transfer ran until its time was up
  // instead of failing early.
  EXPECT_GE(took, std::chrono::milliseconds(2400));
  EXPECT_LT(took, std::chrono::seconds(8));
  EXPECT_EQ(ReadAll(local), "old");
  EXPECT_FALSE(FileExists(local + ".download"));
  // The time is spent: nothing more on this connection.
  auto again = std::chrono::steady_clock::now();
  EXPECT_FALSE(ftp.downloadFile("web/vomu.exe", local));
  EXPECT_LT(std::chrono::steady_clock::now() - again, std::chrono::milliseconds(500));
}

TEST_F(FtpServerTest, TotalTimeOutCoversTheLoginToo) {
  FtpFile remote(TestFtpDir(1), Remote("vomu.exe"), kProgramBytes);
  TempDir dir;
  FtpServer s = TestFtpServer(1);
  FtpClient ftp;
  // Zero counts as time already spent, not as no limit, so even the login fails.
  ftp.setTimeouts(2000, 2000, 2000, 0);  // no time at all
  EXPECT_FALSE(ftp.connect(s.host, s.user, s.password, s.port));
  EXPECT_FALSE(ftp.isConnected());
  ftp.setTimeouts(2000, 2000, 2000, 5000);  // a fresh connect gets a fresh session time
  ASSERT_TRUE(ftp.connect(s.host, s.user, s.password, s.port));
  // The download draws on the same 5000 ms as the login before it.
  EXPECT_TRUE(ftp.downloadFile(Remote("vomu.exe"), dir / "a.exe"));
  EXPECT_EQ(ReadAll(dir / "a.exe"), kProgramBytes);
}

}  // namespace
}  // namespace cenlu

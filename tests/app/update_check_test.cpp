/*
 * Tests the parts of the update check that can be tried without the shared database and FTP
 * servers: comparing and printing versions, the user count, the web time, reading settings, and
 * the hash and signature checks before an install. Most tests run a table of inputs through one
 * function. The web time tests start local HTTP servers and replace the current Config, which is
 * shared by the whole process, so they set it explicitly and a test that fills it must empty it
 * again. Signatures come from TestSigner, with keys made during the run.
 */
#include "app/update_check.h"

#include "app/minisign_signer.h"
#include "app/release_signature.h"
#include "copy/fake_marketplace.h"
#include "platform/config.h"
#include "platform/files.h"
#include "support/local_server.h"
#include "support/test_support.h"
#include "text/text_codes.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <string>

namespace cenlu {
namespace {

using test::TempDir;

constexpr std::int64_t kDayMs = 86400000LL;

// The cases sit around 6.73, which itself is no update. Versions are doubles, so a tiny difference
// counts as equal: 6.7300000001 (1e-10 above) does not update, while 6.7300002 (2e-7 above) does.
TEST(UpdateVersionTest, OnlyAStrictlyNewerVersionUpdates) {
  struct Case {
    double published;
    bool update;
  } cases[] = {
      {6.73, false}, {6.7300000001, false}, {6.7301, true}, {6.74, true},
      {7, true},     {6.72, false},         {0, false},     {6.7300002, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsNewerVersion(c.published), c.update) << c.published;
  }
}

// This form also shows in file names: NewVersionPath below turns 7 into "...7.exe", not
// "...7.0.exe".
TEST(UpdateVersionTest, VersionTextHasNoTrailingZeros) {
  struct Case {
    double version;
    const char* text;
  } cases[] = {{6.8, "6.8"}, {7, "7"}, {6.73, "6.73"}, {6.7301, "6.7301"}, {10.5, "10.5"}};
  for (const Case& c : cases) EXPECT_EQ(VersionText(c.version), c.text);
}

TEST(UpdateVersionTest, NewVersionLiesBesideTheProgram) {
#ifdef _WIN32
  // A blank and Chinese characters in the folder must come through unchanged.
  const std::string folder = "d:\\岑鹭 工具";
#else
  const std::string folder = "/opt/cenlu";
#endif
  const std::string separator(1, kPathSeparator);
  EXPECT_EQ(NewVersionPath(folder, 7),
            folder + separator + "岑鹭CR用品宝贝复制数据包处理工具7.exe");
  // A folder that already ends in a separator gets no second one.
  EXPECT_EQ(NewVersionPath(folder + separator, 6.8),
            folder + separator + "岑鹭CR用品宝贝复制数据包处理工具6.8.exe");
}

TEST(UpdateVersionTest, UpdateLogGetsOneLinePerBar) {
  EXPECT_EQ(UpdateLogText("修复了图片下载|新增复制功能"), "修复了图片下载\n新增复制功能");
  EXPECT_EQ(UpdateLogText(""), "");
}

TEST(UserCountTest, DaysAreCountedFromTheLaunchInBeijingTime) {
  // 2015-07-28 10:23:53 in Beijing is 02:23:53 UTC.
  EXPECT_EQ(kLaunchMillis, 1438050233000LL);
  // Only full days count: one millisecond short of a day is still 0, and one second short of 4000
  // days is 3999.
  struct Case {
    std::int64_t now;
    std::int64_t days;
  } cases[] = {
      {kLaunchMillis, 0},
      {kLaunchMillis + kDayMs - 1, 0},
      {kLaunchMillis + kDayMs, 1},
      {kLaunchMillis + 10 * kDayMs + 1, 10},
      {kLaunchMillis + 4000 * kDayMs - 1000, 3999},
  };
  for (const Case& c : cases) EXPECT_EQ(DaysSinceLaunch(c.now), c.days) << c.now;
  // Both results fit ten users per day plus the product of the other two arguments: 4000 * 10 + 9
  // * 5 = 40045 and 4000 * 10 + 1 * 1 = 40001.
  EXPECT_EQ(UserCount(4000, 9, 5), 40045);
  EXPECT_EQ(UserCount(4000, 1, 1), 40001);
  EXPECT_EQ(UserCountText(40045), "当前使用人数：40045人");
}

TEST(WebTimeTest, TakesTheTimeFromTheDateHeader) {
  Config::SetCurrent(Config::FromText(""));  // no host mapping left by another test
  test::LocalServer server;
  server.server().Get("/", [](const httplib::Request&, httplib::Response& res) {
    res.set_header("Date", "Sat, 08 Aug 2015 02:23:58 GMT");  // launch + 11 days + 5 s
    res.set_content("ok", "text/plain");
  });
  server.Start();
  auto millis = FetchWebTimeMillis(server.url(), 3000);
  // Stopped before the assertions, because a failing ASSERT_TRUE leaves the test at once.
  server.Stop();
  ASSERT_TRUE(millis.has_value());
  // The header has whole seconds, so the result is exact: 1438050233000 + 950400000 + 5000 =
  // 1439000638000.
  EXPECT_EQ(*millis, kLaunchMillis + 11 * kDayMs + 5000);
  EXPECT_EQ(DaysSinceLaunch(*millis), 11);
}

// No address, a port where nothing answers and a file address all end in an empty result, so
// callers have one case to handle.
TEST(WebTimeTest, NoServiceGivesNothing) {
  EXPECT_FALSE(FetchWebTimeMillis("").has_value());
  EXPECT_FALSE(FetchWebTimeMillis("http://127.0.0.1:1/", 2000).has_value());
  EXPECT_FALSE(FetchWebTimeMillis("file:///etc/passwd", 2000).has_value());
}

#ifndef _WIN32
// The test CA is made by openssl through /bin/sh, and the Windows build's cpp-httplib has no
// TLS server.
// The time check is a request like every other: the configured host mapping, CA bundle and
// proxy carry it.
TEST(WebTimeTest, GoesThroughTheNetworkSettings) {
  // The same moment as in the test above; both servers here send it, so what tells the routes
  // apart is which server could have been reached.
  constexpr std::int64_t kServed = kLaunchMillis + 11 * kDayMs + 5000;
  auto serveDate = [](const httplib::Request&, httplib::Response& res) {
    res.set_header("Date", "Sat, 08 Aug 2015 02:23:58 GMT");
  };
  const test::TestCertificates& certs = test::MarketplaceCertificates();
  test::LocalServer secure(certs.certFile, certs.keyFile);
  secure.server().Get("/", serveDate);
  secure.Start();
  // Filled by the proxy's handler and read after the fetch has returned.
  std::string proxied;
  test::LocalServer proxy;
  // A proxy receives the whole address as its target, so the pattern takes anything. cpp-httplib
  // also passes HEAD requests to Get handlers, which the check of `proxied` relies on.
  proxy.server().Get(R"(.*)", [&](const httplib::Request& req, httplib::Response& res) {
    proxied = req.method + " " + req.target;
    serveDate(req, res);
  });
  proxy.Start();
  // Connections meant for x.com:443 go to the local server, while the certificate is still checked
  // against the name x.com.
  const std::string mapping =
      "[network]\nconnect_to = x.com:443:127.0.0.1:" + std::to_string(secure.port()) + "\n";

  Config::SetCurrent(Config::FromText(mapping + "ca_file = " + certs.caFile + "\n"));
  EXPECT_EQ(FetchWebTimeMillis("https://x.com/", 5000), std::optional<std::int64_t>(kServed));
  // The test CA is unknown to the system's store: without ca_file the server is refused.
  Config::SetCurrent(Config::FromText(mapping));
  EXPECT_EQ(FetchWebTimeMillis("https://x.com/", 5000), std::nullopt);

  // Replaces the whole configuration, so the mapping and the CA file are gone and the proxy is the
  // one route left.
  Config::SetCurrent(
      Config::FromText("[network]\nproxy = 127.0.0.1:" + std::to_string(proxy.port()) + "\n"));
  // Names under .invalid never resolve, so a time can come back only if the proxy was asked.
  EXPECT_EQ(FetchWebTimeMillis("http://time.example.invalid/", 5000),
            std::optional<std::int64_t>(kServed));
  EXPECT_EQ(proxied, "HEAD http://time.example.invalid/");
  Config::SetCurrent(Config::FromText(""));
}
#endif

TEST(UpdateHashTest, FileMustMatchThePublishedHash) {
  TempDir dir;
  const std::string path = dir / "new.exe";
  ASSERT_TRUE(WriteFileBytes(path, "program bytes"));
  const std::string hash = Sha256Hex("program bytes");
  std::string upper = hash;
  // toupper needs a value in the range of unsigned char; a negative char would be undefined
  // behaviour.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_TRUE(FileMatchesSha256(path, hash));
  EXPECT_TRUE(FileMatchesSha256(path, upper));
  // Blanks and line ends around the published hash are ignored, and so is its case.
  EXPECT_TRUE(FileMatchesSha256(path, " " + hash + "\n"));
  EXPECT_FALSE(FileMatchesSha256(path, Sha256Hex("other bytes")));
  // A missing hash is a mismatch, not permission to skip the check. The same goes for a hash one
  // digit short or with a character that is not hexadecimal.
  EXPECT_FALSE(FileMatchesSha256(path, ""));
  EXPECT_FALSE(FileMatchesSha256(path, hash.substr(0, 63)));
  EXPECT_FALSE(FileMatchesSha256(path, hash.substr(0, 63) + "g"));
  EXPECT_FALSE(FileMatchesSha256(dir / "missing.exe", hash));
}

#ifndef _WIN32
// The script is how the old program goes outside Windows; Windows renames it aside instead
// (ProgramSwapTest, UpdateInstallTest).
TEST(CleanupScriptTest, DeletesTheOldProgramAndItself) {
  TempDir dir;
  const std::string old = dir / "岑鹭 it's old.exe";  // blanks and a quote stay one name
  // The part of the old name before its first blank. A script that failed to quote the name would
  // delete this file.
  const std::string keep = dir / "岑鹭";
  const std::string script = dir / "Del.sh";
  ASSERT_TRUE(WriteFileBytes(old, "old"));
  ASSERT_TRUE(WriteFileBytes(old + ".minisig", "its signature"));
  ASSERT_TRUE(WriteFileBytes(keep, "keep"));
  ASSERT_TRUE(WriteFileBytes(script, CleanupScriptText(old)));
  EXPECT_EQ(test::RunCommand("/bin/sh '" + NativePath(script) + "'"), 0);
  EXPECT_FALSE(FileExists(old));
  EXPECT_FALSE(FileExists(old + ".minisig"));
  // CleanupScriptText is given the program's path alone, so the script has to find its own file
  // when it runs.
  EXPECT_FALSE(FileExists(script));
  EXPECT_TRUE(FileExists(keep));
}
#endif

// The text gives no ports, database name or remote path, so the values expected for those are
// FromConfig's defaults. ftp_user is one setting for both servers, while host and password are
// separate.
TEST(UpdateSettingsTest, AccountsComeFromTheConfigFile) {
  Config config = Config::FromText(
      "[database]\nhost=db.example\nuser=reader\npassword=secret\n"
      "[update]\nftp1_host=f1.example\nftp2_host=f2.example\nftp_user=up\n"
      "ftp1_password=p1\nftp2_password=p2\n[links]\ntime_service=https://time.example/\n");
  UpdateSettings s = UpdateSettings::FromConfig(config);
  EXPECT_EQ(s.database.host, "db.example");
  EXPECT_EQ(s.database.port, 4684);
  EXPECT_EQ(s.database.database, "toup");
  EXPECT_EQ(s.database.user, "reader");
  EXPECT_EQ(s.database.password, "secret");
  ASSERT_EQ(s.servers.size(), 2u);
  EXPECT_EQ(s.servers[0].host, "f1.example");
  EXPECT_EQ(s.servers[0].port, 90);
  EXPECT_EQ(s.servers[0].password, "p1");
  EXPECT_EQ(s.servers[1].host, "f2.example");
  EXPECT_EQ(s.servers[1].port, 153);
  EXPECT_EQ(s.servers[1].user, "up");
  EXPECT_EQ(s.servers[1].password, "p2");
  EXPECT_EQ(s.remotePath, "web/vomu.exe");
  EXPECT_EQ(s.timeService, "https://time.example/");

  UpdateSettings empty = UpdateSettings::FromConfig(Config::FromText(""));
  // Without accounts both server entries still exist but report themselves unusable, so code may
  // index them and must ask Usable() first.
  EXPECT_FALSE(empty.database.Usable());
  EXPECT_FALSE(empty.servers[0].Usable());
  EXPECT_FALSE(empty.servers[1].Usable());
  EXPECT_FALSE(empty.database.tls);
}

// A value that is not recognised, such as the misspelt "ture", turns TLS on, so a typing error
// cannot silently leave the connection unencrypted. An empty value counts as no, and case does not
// matter.
TEST(UpdateSettingsTest, DatabaseTlsIsOnForAnyValueButAPlainNo) {
  struct Case {
    const char* value;
    bool tls;
  } cases[] = {{"1", true},  {"true", true},   {"YES", true}, {"on", true},   {"ture", true},
               {"0", false}, {"false", false}, {"No", false}, {"off", false}, {"", false}};
  for (const Case& c : cases) {
    Config config = Config::FromText(std::string("[database]\nhost=db.example\ntls=") + c.value +
                                     "\nca_file=/etc/cenlu/db-ca.pem\n");
    DatabaseSettings s = DatabaseSettings::FromConfig(config);
    EXPECT_EQ(s.tls, c.tls) << c.value;
    EXPECT_EQ(s.caFile, "/etc/cenlu/db-ca.pem");
  }
}

// Code can still set the publicKey field, as update_probe.cpp does; what this test rules out is
// the config file doing so.
TEST(ReleaseKeyTest, TheCompiledInKeyIsTheOnlyKeyTheProgramUses) {
  // The key is a minisign public key, and it is not the tests' key.
  auto release = ParsePublicKey(kReleasePublicKey);
  ASSERT_TRUE(release.has_value());
  std::string testKey;
  ASSERT_TRUE(ReadFileBytes(std::string(CENLU_FIXTURES) + "/signatures/TEST-ONLY.pub", testKey));
  auto tests = ParsePublicKey(testKey);
  ASSERT_TRUE(tests.has_value());
  // The id and the key are compared separately, since two different keys can carry the same id.
  EXPECT_NE(release->keyId, tests->keyId);
  EXPECT_NE(release->key, tests->key);
  // Nothing in the config file can replace it, under any name.
  Config config = Config::FromText(
      "[update]\npublic_key=" + testKey.substr(testKey.find('\n') + 1) +
      "release_key=x\npublicKey=x\nkey=x\n[database]\npublic_key=x\n[network]\npublic_key=x\n");
  EXPECT_EQ(UpdateSettings::FromConfig(config).publicKey, kReleasePublicKey);
  EXPECT_EQ(UpdateSettings{}.publicKey, kReleasePublicKey);
}

// The comment is split at blanks and tabs, and exactly one part must be "version:" directly
// followed by a finite number. A repeated version is refused even when both agree, so there is
// never a choice to make.
TEST(SignedVersionTest, TheTrustedCommentNamesOneVersion) {
  struct Case {
    const char* comment;
    std::optional<double> version;
  } cases[] = {
      {"cenlu version:6.8 timestamp:1700000000", 6.8},
      {"version:7", 7.0},
      {"timestamp:1\tversion:6.7301\tfile:vomu.exe", 6.7301},
      {"timestamp:1700000000\tfile:vomu.exe\thashed", std::nullopt},  // minisign's default
      {"", std::nullopt},
      {"version:", std::nullopt},
      {"version:6.8x", std::nullopt},
      {"version:six", std::nullopt},
      {"version:6.8 version:6.8", std::nullopt},
      {"version:6.8 version:7", std::nullopt},
      {"myversion:7", std::nullopt},
      {"version: 6.8", std::nullopt},
      {"version:nan", std::nullopt},
      {"version:inf", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(SignedVersion(c.comment), c.version) << c.comment;
}

// An empty reason means the file is accepted. The refused cases each depart from a valid release
// in one respect, so the reason shows which check caught it.
TEST(ReleaseRefusalTest, EachReasonIsNamed) {
  TempDir dir;
  const std::string program = "#!/bin/sh\necho new\n";
  const std::string path = dir / "new.exe";
  ASSERT_TRUE(WriteFileBytes(path, program));
  // Each signer makes its own random key pair and key id, so the stranger's signature does not
  // carry the id of the program's key.
  test::TestSigner signer, stranger;
  const std::string key = signer.PublicKey();
  const std::string hash = Sha256Hex(program);
  std::string altered = signer.Sign(program, "version:6.7");
  // Both texts have 11 characters. The signature over the file still holds and the comment now
  // names the expected 6.8, so what fails is the second signature, which covers the first one
  // together with the comment.
  altered.replace(altered.find("version:6.7"), 11, "version:6.8");
  struct Case {
    const char* what;
    // nullopt stands for a signature file that could not be had, as opposed to one with unusable
    // content.
    std::optional<std::string> signature;
    std::string key;
    std::string hash;
    const char* reason;
  } cases[] = {
      {"valid", signer.Sign(program, "cenlu version:6.8"), key, hash, ""},
      {"valid, legacy form", signer.Sign(program, "version:6.8", false), key, hash, ""},
      {"valid, key as a .pub file", signer.Sign(program, "version:6.8"), signer.PublicKeyFile(),
       hash, ""},
      {"no signature", std::nullopt, key, hash, "缺少签名文件"},
      {"not a signature", std::string("hello"), key, hash, "签名文件格式不对"},
      {"another key", stranger.Sign(program, "version:6.8"), key, hash,
       "签名不是用本软件的发布密钥做的"},
      {"other bytes", signer.Sign(program + " ", "version:6.8"), key, hash, "文件与签名不符"},
      {"comment altered", altered, key, hash, "签名的可信注释被改动过"},
      {"other version", signer.Sign(program, "version:6.81"), key, hash,
       "签名注明的版本与发布记录不符"},
      {"no version", signer.Sign(program, "timestamp:1"), key, hash,
       "签名注明的版本与发布记录不符"},
      {"hash of other bytes", signer.Sign(program, "version:6.8"), key, Sha256Hex("x"),
       "文件的SHA-256与发布记录不符"},
      {"no hash", signer.Sign(program, "version:6.8"), key, "", "文件的SHA-256与发布记录不符"},
      {"broken program key", signer.Sign(program, "version:6.8"), "RWQ", hash,
       "本程序的发布公钥无效"},
  };
  for (const Case& c : cases) {
    // 6.8 is the version in the release record. A good signature naming 6.81 is refused, which
    // keeps one signed release from being offered as another.
    EXPECT_EQ(ReleaseRefusal(path, c.signature, c.key, 6.8, c.hash), c.reason) << c.what;
  }
  EXPECT_EQ(
      ReleaseRefusal(dir / "missing.exe", signer.Sign(program, "version:6.8"), key, 6.8, hash),
      "无法读取下载的文件");
  // The reason from ReleaseRefusal is placed inside the brackets of the message.
  EXPECT_EQ(
      RefusalMessage("缺少签名文件"),
      "新版本未通过安全验证（缺少签名文件），已拒绝安装。\n本次继续使用当前版本，请稍后再试！");
}

}  // namespace
}  // namespace cenlu

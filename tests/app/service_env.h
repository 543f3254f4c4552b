/*
 * Turns the servers' environment variables into the settings structs the program itself uses, so
 * tests drive the real database and FTP code. A test first names the variables it needs in
 * CENLU_NEED_SERVICES; that macro fails or skips by returning from the enclosing function, so it
 * belongs directly in the test body, ahead of the objects that connect. ScratchDatabase, FtpFile
 * and BrokenFtpServer set up in their constructors and undo it in their destructors, so they work
 * as locals of the test.
 */
#pragma once
// Access to the throwaway MariaDB and FTP servers that scripts/services.sh starts. Without
// them a test fails in CI (CI=true) and is skipped elsewhere.

#include "app/product_database.h"
#include "app/update_check.h"
#include "platform/files.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#ifdef _WIN32
#include <winsock2.h>
// needs winsock2.h first
#include <process.h>
#else
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>

#ifndef _WIN32
// POSIX leaves this declaration to the program. It stands outside the namespace because it names
// the C library's own variable, which posix_spawn below passes on to the child.
extern char** environ;
#endif

namespace cenlu::test {

// An unset variable and an empty one look alike to callers; the null from getenv must not reach
// the std::string constructor.
inline std::string EnvText(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

inline long ProcessId() {
#ifdef _WIN32
  return _getpid();
#else
  return static_cast<long>(getpid());
#endif
}

// The match is exact: with CI=TRUE or CI=yes, missing servers skip a test instead of failing it.
inline bool InCi() {
  std::string ci = EnvText("CI");
  return ci == "true" || ci == "1";
}

// Joins the names for the message, e.g. "CENLU_TEST_DB_HOST, CENLU_TEST_DB_PORT"; an empty result
// means that all of them are set.
inline std::string MissingEnv(std::initializer_list<const char*> names) {
  std::string missing;
  for (const char* name : names) {
    if (EnvText(name).empty()) missing += std::string(missing.empty() ? "" : ", ") + name;
  }
  return missing;
}

// Expands to a bare list, so it can be passed to CENLU_NEED_SERVICES alone or beside
// CENLU_FTP_ENV. CENLU_TEST_DB_NAME is left out because ScratchDatabase has a fallback for it.
#define CENLU_DB_ENV \
  "CENLU_TEST_DB_HOST", "CENLU_TEST_DB_PORT", "CENLU_TEST_DB_USER", "CENLU_TEST_DB_PASSWORD"
// The folders are needed as well as the ports: FtpFile places its files through the local disk,
// not over FTP.
#define CENLU_FTP_ENV                                                                \
  "CENLU_TEST_FTP_HOST", "CENLU_TEST_FTP_USER", "CENLU_TEST_FTP1_PORT",              \
      "CENLU_TEST_FTP1_PASSWORD", "CENLU_TEST_FTP1_DIR", "CENLU_TEST_FTP2_PORT",     \
      "CENLU_TEST_FTP2_PASSWORD", "CENLU_TEST_FTP2_DIR", "CENLU_TEST_FTP_ANON_PORT", \
      "CENLU_TEST_FTP_ANON_DIR"

// Fails (CI) or skips (elsewhere) the current test when a server variable is missing.
#define CENLU_NEED_SERVICES(...)                                                     \
  do {                                                                               \
    std::string missing_ = ::cenlu::test::MissingEnv({__VA_ARGS__});                 \
    if (!missing_.empty()) {                                                         \
      if (::cenlu::test::InCi()) {                                                   \
        FAIL() << "test servers are not running (" << missing_                       \
               << " not set): source scripts/services.sh and call start_services";   \
      } else {                                                                       \
        GTEST_SKIP() << "test servers are not running (" << missing_ << " not set)"; \
      }                                                                              \
    }                                                                                \
  } while (0)

inline DatabaseSettings TestDatabaseSettings(const std::string& database) {
  DatabaseSettings s;
  s.host = EnvText("CENLU_TEST_DB_HOST");
  s.port = std::atoi(EnvText("CENLU_TEST_DB_PORT").c_str());
  s.user = EnvText("CENLU_TEST_DB_USER");
  s.password = EnvText("CENLU_TEST_DB_PASSWORD");
  s.database = database;
  s.timeoutSeconds = 5;
  return s;
}

// A database of its own for the running test, so tests can run side by side; dropped at the
// end.
class ScratchDatabase {
 public:
  ScratchDatabase()
      : admin_(TestDatabaseSettings(
            EnvText("CENLU_TEST_DB_NAME").empty() ? "toup" : EnvText("CENLU_TEST_DB_NAME"))) {
    // Null when no test is running, so a ScratchDatabase cannot be a global or be made outside a
    // test.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string raw = std::string(info->test_suite_name()) + "_" + info->name();
    // The process id keeps apart test programs running at once. Process 4711 running
    // UserTest.AddsOne gets "t4711_usertest_addsone".
    name_ = "t" + std::to_string(ProcessId()) + "_";
    for (char c : raw) {
      // Stays below the server's limit of 64 characters for a database name.
      if (name_.size() >= 60) break;
      bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
      // Setting bit 0x20 lowers a letter ('A' 0x41 becomes 'a' 0x61) and leaves digits alone,
      // which already have it ('7' is 0x37). With the rest turned into '_', the name needs no
      // quoting in SQL.
      name_ += keep ? static_cast<char>(c | 0x20) : '_';
    }
    // The drop clears what an aborted run with the same process id may have left. After USE,
    // unqualified table names in Exec mean this database.
    ok_ = admin_.Connect() && admin_.Execute("DROP DATABASE IF EXISTS " + name_) &&
          admin_.Execute("CREATE DATABASE " + name_ + " CHARACTER SET utf8mb4") &&
          admin_.Execute("USE " + name_);
  }
  ~ScratchDatabase() {
    if (admin_.IsConnected()) admin_.Execute("DROP DATABASE IF EXISTS " + name_);
  }
  bool ok() const { return ok_; }
  DatabaseSettings settings() const { return TestDatabaseSettings(name_); }
  bool Exec(const std::string& sql) { return admin_.Execute(sql); }
  ProductDatabase& admin() { return admin_; }
  std::string error() const { return admin_.LastError(); }

  // The release table as the product's server has it, plus the published hash.
  bool CreateUp(bool withHash = true) {
    // InsertUp must get the same withHash as this call, or it names a column the table lacks.
    return Exec(std::string("CREATE TABLE up (v VARCHAR(32) PRIMARY KEY, version DOUBLE, "
                            "sl INT, w TEXT, gg MEDIUMTEXT") +
                (withHash ? ", sha256 CHAR(64) NOT NULL DEFAULT ''" : "") + ")");
  }
  bool InsertUp(const std::string& version, long long sl, const std::string& w,
                const std::string& gg, const std::string& sha256 = {}, bool withHash = true) {
    // The version goes into the statement unquoted, so it must be a valid SQL number such as
    // "6.8". The key is fixed and v is the primary key, so a second insert into the same table
    // fails.
    std::string sql = "INSERT INTO up (v,version,sl,w,gg" + std::string(withHash ? ",sha256" : "") +
                      ") VALUES ('vo_mu'," + version + "," + std::to_string(sl) + "," +
                      admin_.Quote(w) + "," + admin_.Quote(gg) +
                      (withHash ? "," + admin_.Quote(sha256) : std::string()) + ")";
    return Exec(sql);
  }
  std::optional<long long> StoredCount() {
    // A failed query and a missing row both give nullopt.
    auto table = admin_.Query("SELECT sl FROM up WHERE v='vo_mu'");
    if (!table || table->RowCount() == 0) return std::nullopt;
    return table->Integer(0, "sl");
  }

 private:
  ProductDatabase admin_;
  std::string name_;
  bool ok_ = false;
};

// 1 picks the first server, any other number the second; both share host and user.
inline FtpServer TestFtpServer(int which) {
  FtpServer s;
  s.host = EnvText("CENLU_TEST_FTP_HOST");
  s.user = EnvText("CENLU_TEST_FTP_USER");
  s.port = std::atoi(EnvText(which == 1 ? "CENLU_TEST_FTP1_PORT" : "CENLU_TEST_FTP2_PORT").c_str());
  s.password = EnvText(which == 1 ? "CENLU_TEST_FTP1_PASSWORD" : "CENLU_TEST_FTP2_PASSWORD");
  return s;
}

inline std::string TestFtpDir(int which) {
  std::string dir = EnvText(which == 1 ? "CENLU_TEST_FTP1_DIR" : "CENLU_TEST_FTP2_DIR");
#ifdef _WIN32
  // The servers run on the machine itself; under Wine its root folder is drive Z:.
  if (!dir.empty() && dir.front() == '/') dir = "Z:" + dir;
#endif
  return dir;
}

// Puts a file on a test FTP server (its folder is local) and removes it again.
class FtpFile {
 public:
  FtpFile(const std::string& root, const std::string& relative, const std::string& bytes)
      : path_(root + "/" + relative) {
    std::filesystem::create_directories(std::filesystem::path(path_).parent_path());
    // Not ASSERT_TRUE, since a fatal assertion returns from its function in a way a constructor
    // does not allow.
    EXPECT_TRUE(WriteFileBytes(path_, bytes));
  }
  ~FtpFile() {
    // With an error code, remove does not throw from the destructor, even if the test already
    // deleted the file. Folders made above stay.
    std::error_code ec;
    std::filesystem::remove(path_, ec);
  }

 private:
  std::string path_;
};

// A port on 127.0.0.1 that nothing listens on.
inline int ClosedPort() {
#ifdef _WIN32
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return 1;
  using Socket = SOCKET;
  using Length = int;
  // WSACleanup pairs with the WSAStartup above, so each call leaves Winsock's use count as it was.
  auto release = [](SOCKET s) {
    closesocket(s);
    WSACleanup();
  };
#else
  using Socket = int;
  using Length = socklen_t;
  auto release = [](int s) { close(s); };
#endif
  Socket fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose a free one; getsockname then tells which. The socket is never
  // put into listening state, and after release nothing reserves the number.
  addr.sin_port = 0;
  (void)bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  Length len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  int port = ntohs(addr.sin_port);
  release(fd);
  return port;
}

#ifndef _WIN32
// tests/fixtures/shell/broken_ftp.py: logs anyone in and cuts every download off midway, or
// with `trickle` sends it one byte at a time without end.
class BrokenFtpServer {
 public:
  explicit BrokenFtpServer(bool trickle = false) {
    int out[2];
    if (pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The script's stdout becomes the pipe, through which it reports its port.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string script = std::string(CENLU_FIXTURES) + "/shell/broken_ftp.py";
    char python[] = "/usr/bin/python3";
    char mode[] = "trickle";
    // Without trickle the third entry already ends the argument list, so the script sees no mode.
    std::vector<char*> argv{python, script.data(), trickle ? mode : nullptr, nullptr};
    if (posix_spawn(&pid_, python, &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copy of the write end must go first, or a script that dies early would never
    // give end of file and the read below would hang.
    close(out[1]);
    std::FILE* in = fdopen(out[0], "r");
    if (in != nullptr) {
      // Blocks until the script prints its port, so the server is known by the time the
      // constructor returns; 0 means it did not come up.
      if (std::fscanf(in, "%d", &port_) != 1) port_ = 0;
      std::fclose(in);
    }
  }
  ~BrokenFtpServer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      // Reaps the child, so no zombie is left behind.
      waitpid(pid_, nullptr, 0);
    }
  }
  int port() const { return port_; }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};
#endif

}  // namespace cenlu::test

#include "app/package_listing.h"
#include "app/product_database.h"
#include "app/service_env.h"
#include "app/update_check.h"
#include "platform/config.h"
#include "platform/files.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace cenlu {
namespace {

using test::TempDir;

// A MariaDB server of the test's own, with TLS: the shared test server has none, and its
// account may not grant rights to another. Root reaches it through its socket.
class PrivateServer {
 public:
  PrivateServer() {
    const std::string d = dir_.path();
    const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 ";
    // Our CA with a server certificate for 127.0.0.1 and one for another name; a stranger CA.
    if (!Run("openssl req -x509" + ec + "-keyout " + d + "/ca.key -out " + d +
             "/ca.pem -subj '/CN=cenlu test CA'") ||
        !Run("openssl req -x509" + ec + "-keyout " + d + "/stranger.key -out " + d +
             "/stranger.pem -subj '/CN=stranger CA'") ||
        !Certificate("server", "IP:127.0.0.1") || !Certificate("other", "DNS:elsewhere.test")) {
      return;
    }
    CopyCertificate("server");
    const std::string asRoot = getuid() == 0 ? " --user=root" : "";
    if (!Run("PATH=$PATH:/usr/sbin:/usr/bin mariadb-install-db --no-defaults" + asRoot +
             " --datadir=" + d + "/data --auth-root-authentication-method=normal --skip-test-db")) {
      return;
    }
    // A port found free may be taken before the server binds it (tests run side by side):
    // the server then ends at once, and the next port is tried.
    for (int attempt = 0; attempt < 3 && !ok_; ++attempt) ok_ = Start(asRoot);
    if (!ok_) error_ = "mariadbd did not answer, see " + d + "/error.log";
  }
  ~PrivateServer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }

  bool ok() const { return ok_; }
  const std::string& error() const { return error_; }
  int port() const { return port_; }
  std::string File(const std::string& name) const { return dir_ / name; }

  // Runs ASCII SQL as root, from a file so that quotes need no care. 0 on success; the
  // output (tab-separated, no column names) into `out`.
  int Root(const std::string& sql, const std::string& database = {}, std::string* out = nullptr) {
    const std::string file = dir_ / "statement.sql";
    EXPECT_TRUE(WriteFileBytes(file, sql));
    return test::RunCommand(
        "mariadb --no-defaults -N -B --socket=" + Socket() + " -uroot " + database + " < " + file,
        out);
  }
  // Serves the certificate made for `name` from the next connection on.
  bool Serve(const std::string& name) {
    CopyCertificate(name);
    return Root("FLUSH SSL") == 0;
  }
  DatabaseSettings Account(const std::string& user, const std::string& password,
                           const std::string& database) const {
    DatabaseSettings s;
    s.host = "127.0.0.1";
    s.port = port_;
    s.user = user;
    s.password = password;
    s.database = database;
    s.timeoutSeconds = 5;
    return s;
  }

 private:
  bool Run(const std::string& command) {
    std::string out, err;
    if (test::RunCommand(command, &out, &err) == 0) return true;
    error_ = command + ": " + err;
    return false;
  }
  bool Certificate(const std::string& name, const std::string& altName) {
    const std::string d = dir_.path();
    return Run("openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout " + d + "/" +
               name + ".key -out " + d + "/" + name + ".csr -subj '/CN=" + name + "'") &&
           WriteFileBytes(d + "/" + name + ".ext", "subjectAltName=" + altName + "\n") &&
           Run("openssl x509 -req -days 2 -in " + d + "/" + name + ".csr -CA " + d +
               "/ca.pem -CAkey " + d + "/ca.key -CAcreateserial -out " + d + "/" + name +
               ".pem -extfile " + d + "/" + name + ".ext");
  }
  void CopyCertificate(const std::string& name) {
    std::string bytes;
    ASSERT_TRUE(ReadFileBytes(dir_ / (name + ".pem"), bytes));
    ASSERT_TRUE(WriteFileBytes(dir_ / "live.pem", bytes));
    ASSERT_TRUE(ReadFileBytes(dir_ / (name + ".key"), bytes));
    ASSERT_TRUE(WriteFileBytes(dir_ / "live.key", bytes));
  }
  bool Start(const std::string& asRoot) {
    const std::string d = dir_.path();
    port_ = test::ClosedPort();
    const std::string command =
        "PATH=$PATH:/usr/sbin exec mariadbd --no-defaults" + asRoot + " --datadir=" + d +
        "/data --socket=" + Socket() + " --port=" + std::to_string(port_) +
        " --bind-address=127.0.0.1 --skip-name-resolve --ssl-ca=" + d + "/ca.pem --ssl-cert=" + d +
        "/live.pem --ssl-key=" + d + "/live.key --log-error=" + d + "/error.log --pid-file=" + d +
        "/mariadbd.pid >/dev/null 2>&1";
    char shell[] = "/bin/sh";
    char dashC[] = "-c";
    std::vector<char*> argv{shell, dashC, const_cast<char*>(command.c_str()), nullptr};
    if (posix_spawn(&pid_, shell, nullptr, nullptr, argv.data(), environ) != 0) {
      pid_ = -1;
      return false;
    }
    if (test::WaitFor([&] { return !Alive() || Root("SELECT 1") == 0; }, 60000) && Alive()) {
      return true;
    }
    if (Alive()) {  // started but never answered: the next attempt needs its data folder
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
    return false;
  }
  std::string Socket() const { return dir_ / "s.sock"; }
  // Reaps the server when it has ended, so that its process id is never signalled later.
  bool Alive() {
    if (pid_ <= 0) return false;
    if (waitpid(pid_, nullptr, WNOHANG) == 0) return true;
    pid_ = -1;
    return false;
  }

  TempDir dir_;
  pid_t pid_ = -1;
  int port_ = 0;
  bool ok_ = false;
  std::string error_;
};

std::string Cipher(ProductDatabase& db) {
  auto table = db.Query("SHOW SESSION STATUS LIKE 'Ssl_cipher'");
  return table && table->RowCount() == 1 ? table->Text(0, "Value") : "(no answer)";
}

TEST(DatabaseTlsTest, TlsIsVerifiedAgainstTheCaFileOrTheSystemStore) {
  CENLU_NEED_SERVICES(CENLU_DB_ENV);
  PrivateServer server;
  ASSERT_TRUE(server.ok()) << server.error();
  ASSERT_EQ(server.Root("CREATE DATABASE toup; CREATE USER 'reader'@'%' IDENTIFIED BY 'pw';"
                        "GRANT SELECT ON toup.* TO 'reader'@'%';"),
            0);
  // The system store is OpenSSL's default file; the tests point it at a CA of their choice.
  test::UnsetEnv("SSL_CERT_FILE");
  test::UnsetEnv("SSL_CERT_DIR");

  const std::string config = "[database]\nhost=127.0.0.1\nport=" + std::to_string(server.port()) +
                             "\nuser=reader\npassword=pw\ndatabase=toup\n";
  struct Case {
    const char* what;
    std::string settings;     // after [database]
    const char* serverCert;   // what the server presents
    const char* systemStore;  // SSL_CERT_FILE, or "" for the machine's own store
    bool connects;
    bool encrypted;
  } cases[] = {
      {"tls off: plain, as before", "", "server", "", true, false},
      {"tls with the CA file", "tls=1\nca_file=" + server.File("ca.pem"), "server", "", true, true},
      {"tls with another CA file", "tls=1\nca_file=" + server.File("stranger.pem"), "server", "",
       false, false},
      {"tls, a CA the system store lacks", "tls=yes", "server", "", false, false},
      {"tls, the system store has the CA", "tls=yes", "server", "ca.pem", true, true},
      {"tls, certificate for another name", "tls=1\nca_file=" + server.File("ca.pem"), "other", "",
       false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(server.Serve(c.serverCert));
    if (*c.systemStore) {
      test::SetEnv("SSL_CERT_FILE", server.File(c.systemStore));
    } else {
      test::UnsetEnv("SSL_CERT_FILE");
    }
    ProductDatabase db(DatabaseSettings::FromConfig(Config::FromText(config + c.settings)));
    EXPECT_EQ(db.Connect(), c.connects) << db.LastError();
    if (c.connects) {
      EXPECT_EQ(Cipher(db).empty(), !c.encrypted);
    } else {
      EXPECT_FALSE(db.IsConnected());
      EXPECT_FALSE(db.LastError().empty());
    }
  }
  test::UnsetEnv("SSL_CERT_FILE");
}

TEST(DatabaseTlsTest, ServerWithoutTlsIsRefusedWhenTlsIsSet) {
  CENLU_NEED_SERVICES(CENLU_DB_ENV);
  DatabaseSettings plain = test::TestDatabaseSettings("toup");  // the shared server: no TLS
  ProductDatabase before(plain);
  ASSERT_TRUE(before.Connect()) << before.LastError();
  EXPECT_EQ(Cipher(before), "");
  plain.tls = true;
  ProductDatabase refused(plain);
  EXPECT_FALSE(refused.Connect());
  EXPECT_FALSE(refused.LastError().empty());
}

// The release side's schema script gives the program's account exactly what it needs.
TEST(ProductSchemaTest, ProgramAccountReadsBothTablesAndWritesOnlyTheCount) {
  CENLU_NEED_SERVICES(CENLU_DB_ENV);
  PrivateServer server;
  ASSERT_TRUE(server.ok()) << server.error();
  ASSERT_EQ(server.Root("CREATE DATABASE toup CHARACTER SET utf8mb4; CREATE TABLE toup.secret "
                        "(x INT); CREATE USER 'cenlu'@'%' IDENTIFIED BY 'old';"
                        "GRANT ALL PRIVILEGES ON *.* TO 'cenlu'@'%'"),
            0);
  const std::string script = std::string(CENLU_SOURCE_DIR) + "/scripts/product-db.sql";
  std::string sql;
  ASSERT_TRUE(ReadFileBytes(script, sql));
  // Refused, and no account made, when a value is missing.
  EXPECT_NE(server.Root("SET @app_user='other', @app_host='%';\n" + sql, "toup"), 0);
  EXPECT_NE(server.Root("SET @app_user='other', @app_host='%', @app_password='';\n" + sql, "toup"),
            0);
  // An account that had every right keeps only the program's.
  ASSERT_EQ(server.Root("SET @app_user='cenlu', @app_host='%', @app_password='s3cr''et';\n" + sql,
                        "toup"),
            0);
  // A second run changes nothing that matters.
  ASSERT_EQ(server.Root("SET @app_user='cenlu', @app_host='%', @app_password='s3cr''et';\n" + sql,
                        "toup"),
            0);
  std::string others;
  ASSERT_EQ(server.Root("SELECT COUNT(*) FROM mysql.user WHERE user='other'", "", &others), 0);
  EXPECT_EQ(others, "0\n");
  // The release side fills the tables with an account of its own.
  ASSERT_EQ(server.Root("CREATE USER 'publisher'@'%' IDENTIFIED BY 'pw';"
                        "GRANT ALL PRIVILEGES ON toup.* TO 'publisher'@'%'"),
            0);
  ProductDatabase publisher(server.Account("publisher", "pw", "toup"));
  ASSERT_TRUE(publisher.Connect()) << publisher.LastError();
  ASSERT_TRUE(
      publisher.Execute("INSERT INTO up (v,version,sl,w,gg,sha256) VALUES ('vo_mu',6.73,3,''," +
                        publisher.Quote("公告一||公告二") + ",'')"));
  ASSERT_TRUE(publisher.Execute("INSERT INTO fyrj (name,jianjie,url) VALUES (" +
                                publisher.Quote("数据包") + "," + publisher.Quote("简介") +
                                ",'https://a.example/')"));

  DatabaseSettings app = server.Account("cenlu", "s3cr'et", "toup");
  ProductDatabase old(server.Account("cenlu", "old", "toup"));
  EXPECT_FALSE(old.Connect());

  // What the program does works: notices, the user count written back, the package list.
  struct NoWindow : UpdateListener {
    void ShowUpdateLog(const std::string&) override {}
    void ShowUpdatePanel() override {}
    void HideUpdatePanel() override {}
    void StartAnnouncements(std::vector<std::string> list) override { notices = list; }
    void ShowUserCount(const std::string&) override {}
    void ShowMessage(const std::string&, const std::string&) override {}
    std::vector<std::string> notices;
  } window;
  UpdateSettings settings;
  settings.database = app;
  UpdateChecker checker(settings, window);
  EXPECT_EQ(checker.Run(), UpdateOutcome::kNoUpdate);
  EXPECT_EQ(window.notices, (std::vector<std::string>{"公告一", "公告二"}));
  EXPECT_TRUE(checker.wroteBack());
  auto packages = LoadPackageEntries(app);
  ASSERT_TRUE(packages.has_value());
  ASSERT_EQ(packages->size(), 1u);
  EXPECT_EQ((*packages)[0].name, "数据包");
  EXPECT_EQ((*packages)[0].url, "https://a.example/");

  // Anything more is refused.
  ProductDatabase db(app);
  ASSERT_TRUE(db.Connect()) << db.LastError();
  EXPECT_TRUE(db.Execute("UPDATE up SET sl=sl+1 WHERE v='vo_mu'"));
  const char* refused[] = {
      "UPDATE up SET version=9 WHERE v='vo_mu'",
      "UPDATE up SET sha256='00' WHERE v='vo_mu'",
      "UPDATE up SET gg='forged' WHERE v='vo_mu'",
      "UPDATE up SET w='forged' WHERE v='vo_mu'",
      "INSERT INTO up (v,version) VALUES ('x',9)",
      "DELETE FROM up",
      "UPDATE fyrj SET url='http://evil.example/'",
      "INSERT INTO fyrj (name) VALUES ('x')",
      "DELETE FROM fyrj",
      "SELECT * FROM secret",
      "SELECT * FROM mysql.user",
      "CREATE TABLE t (x INT)",
      "DROP TABLE fyrj",
      "ALTER TABLE up ADD COLUMN y INT",
      "GRANT SELECT ON toup.secret TO 'cenlu'@'%'",
  };
  for (const char* statement : refused) {
    EXPECT_FALSE(db.Execute(statement)) << statement;
  }
  auto record = db.Query("SELECT version,gg,sha256 FROM up WHERE v='vo_mu'");
  ASSERT_TRUE(record && record->RowCount() == 1);
  EXPECT_EQ(record->Double(0, "version"), 6.73);
  EXPECT_EQ(record->Text(0, "gg"), "公告一||公告二");
}

}  // namespace
}  // namespace cenlu

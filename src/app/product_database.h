#pragma once
// The product's remote database (MariaDB/MySQL): the release record `up` and the package
// list `fyrj`. Texts travel as UTF-8 on the connection and are byte text here. Accounts come
// only from cenlu.ini; without a host or a user nothing connects. With `tls` the connection is
// encrypted and the server's certificate and name are verified, or nothing connects.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cenlu {

class Config;

struct DatabaseSettings {
  std::string host;
  int port = 4684;
  std::string database = "toup";
  std::string user;
  std::string password;
  int timeoutSeconds = 10;  // connect, read and write each
  bool tls = false;
  std::string caFile;  // with tls: the certificates to trust; empty: the system's store

  // [database] host, port, database, user, password, tls, ca_file. Any tls value other than
  // empty, 0, false, no or off turns TLS on: a mistyped value must not fall back to plain text.
  static DatabaseSettings FromConfig(const Config& config);
  bool Usable() const { return !host.empty() && !user.empty(); }
};

// A whole result in memory; a NULL column reads as "".
class ResultTable {
 public:
  std::size_t RowCount() const { return rows.size(); }
  // The named column of row `row` (0-based) as text; "" for NULL, an unknown column or row.
  std::string Text(std::size_t row, std::string_view column) const;
  // The column read as a number; the fallback when it is empty or no number.
  double Double(std::size_t row, std::string_view column, double fallback = 0) const;
  std::int64_t Integer(std::size_t row, std::string_view column, std::int64_t fallback = 0) const;

  std::vector<std::string> columns;
  std::vector<std::vector<std::string>> rows;
};

class ProductDatabase {
 public:
  explicit ProductDatabase(DatabaseSettings settings);
  ~ProductDatabase();
  ProductDatabase(const ProductDatabase&) = delete;
  ProductDatabase& operator=(const ProductDatabase&) = delete;

  // False, without any network traffic, when the settings have no host or user.
  bool Connect();
  bool IsConnected() const { return handle_ != nullptr; }
  void Close();

  // Runs a statement whose values were written with Quote(); nullopt when it failed.
  std::optional<ResultTable> Query(std::string_view sql);
  bool Execute(std::string_view sql);
  // A value as an SQL string literal, quotes included, escaped for this connection. Byte
  // text in, UTF-8 on the wire. Needs a connection; "NULL" without one, so nothing unescaped
  // ever reaches a statement.
  std::string Quote(std::string_view value);
  // The server's last error message (for tests and diagnostics; never contains the password).
  std::string LastError() const { return lastError_; }

 private:
  bool Run(std::string_view sql);

  DatabaseSettings settings_;
  void* handle_ = nullptr;  // MYSQL*
  std::string lastError_;
};

}  // namespace cenlu

/*
 * Talks to a MySQL server and translates between the program's GBK text and the connection's
 * utf8mb4. Connect must succeed before Query, Execute or Quote can do their work; they share its
 * handle, and a null handle means not connected. Query and Execute both send through Run, then
 * either copy the result into a ResultTable or discard it. The table's typed getters look a cell
 * up by column name and parse its text.
 */
#include "app/product_database.h"

#include "platform/config.h"
#include "text/encoding.h"
#include "text/text_patterns.h"

#include <mysql.h>

#include <charconv>
#include <mutex>

namespace cenlu {
namespace {

MYSQL* Mysql(void* handle) { return static_cast<MYSQL*>(handle); }

void InitLibraryOnce() {
  // Not thread-safe on its own: every thread that connects goes through here first.
  static std::once_flag once;
  std::call_once(once, [] { mysql_library_init(0, nullptr, nullptr); });
}

}  // namespace

DatabaseSettings DatabaseSettings::FromConfig(const Config& config) {
  DatabaseSettings s;
  s.host = config.Get("database", "host");
  s.port = config.WholeNumber(kDatabasePortSetting);
  s.database = config.Get("database", "database", "toup");
  s.user = config.Get("database", "user");
  s.password = config.Get("database", "password");
  std::string tls = config.Get("database", "tls");
  // Lowers ASCII letters so that "OFF" and "Off" match the words compared below.
  for (char& c : tls) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  // TLS is off only for an empty value or one of these four words; any other text, "1" or "yes"
  // for example, turns it on.
  s.tls = !(tls.empty() || tls == "0" || tls == "false" || tls == "no" || tls == "off");
  s.caFile = config.Get("database", "ca_file");
  return s;
}

// An unknown column or a row past the end gives an empty string, the same as a NULL or empty cell,
// so callers cannot tell these apart. If two columns share a name, the first is used.
std::string ResultTable::Text(std::size_t row, std::string_view column) const {
  if (row >= rows.size()) return {};
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (columns[i] == column) return i < rows[row].size() ? rows[row][i] : std::string();
  }
  return {};
}

// A leading number is enough: "12.5abc" gives 12.5, while "abc", a blank cell or "+5" gives the
// fallback, as from_chars takes no plus sign.
double ResultTable::Double(std::size_t row, std::string_view column, double fallback) const {
  std::string text = Text(row, column);
  std::string_view t = Trim(text, kSpacesAndTabs);
  double value = 0;
  // from_chars ignores the process locale, which the GUI sets from the environment.
  auto [end, error] = std::from_chars(t.data(), t.data() + t.size(), value);
  if (error != std::errc() || t.empty()) return fallback;
  (void)end;
  return value;
}

// Parsing stops at the first character that is not a digit, so "12.9" gives 12. A number too large
// for 64 bits gives the fallback.
std::int64_t ResultTable::Integer(std::size_t row, std::string_view column,
                                  std::int64_t fallback) const {
  std::string text = Text(row, column);
  std::string_view t = Trim(text, kSpacesAndTabs);
  std::int64_t value = 0;
  auto [end, error] = std::from_chars(t.data(), t.data() + t.size(), value);
  if (error != std::errc() || t.empty()) return fallback;
  (void)end;
  return value;
}

ProductDatabase::ProductDatabase(DatabaseSettings settings) : settings_(std::move(settings)) {}

ProductDatabase::~ProductDatabase() { Close(); }

// Drops an earlier connection first, so it can be called again on the same object. The handle is
// stored only once the server has accepted the login.
bool ProductDatabase::Connect() {
  Close();
  lastError_.clear();
  if (!settings_.Usable()) {
    lastError_ = "no database account configured";
    return false;
  }
  InitLibraryOnce();
  MYSQL* mysql = mysql_init(nullptr);
  if (mysql == nullptr) return false;
  unsigned int timeout = static_cast<unsigned int>(settings_.timeoutSeconds);
  // The client library reads these options while connecting, so they must be set before
  // mysql_real_connect. The same number of seconds limits the connect, read and write steps.
  mysql_optionsv(mysql, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
  mysql_optionsv(mysql, MYSQL_OPT_READ_TIMEOUT, &timeout);
  mysql_optionsv(mysql, MYSQL_OPT_WRITE_TIMEOUT, &timeout);
  // Must agree with the conversions in Run, Query and Quote, which treat the bytes on the wire as
  // UTF-8.
  mysql_optionsv(mysql, MYSQL_SET_CHARSET_NAME, "utf8mb4");
  // The server must not make us read local files.
  unsigned int noLocalInfile = 0;
  mysql_optionsv(mysql, MYSQL_OPT_LOCAL_INFILE, &noLocalInfile);
  if (settings_.tls) {
    // Refuse a server without TLS, and verify its chain and its name; without a CA file the
    // library's default store (the system's) is used.
    my_bool on = 1;
    mysql_optionsv(mysql, MYSQL_OPT_SSL_ENFORCE, &on);
    mysql_optionsv(mysql, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &on);
    if (!settings_.caFile.empty())
      mysql_optionsv(mysql, MYSQL_OPT_SSL_CA, settings_.caFile.c_str());
  }
  if (mysql_real_connect(mysql, settings_.host.c_str(), settings_.user.c_str(),
                         settings_.password.c_str(), settings_.database.c_str(),
                         static_cast<unsigned int>(settings_.port), nullptr, 0) == nullptr) {
    // The message lives inside the MYSQL object, so it is copied before mysql_close frees it.
    lastError_ = mysql_error(mysql);
    mysql_close(mysql);
    return false;
  }
  handle_ = mysql;
  return true;
}

void ProductDatabase::Close() {
  if (handle_ != nullptr) {
    mysql_close(Mysql(handle_));
    handle_ = nullptr;
  }
}

bool ProductDatabase::Run(std::string_view sql) {
  if (handle_ == nullptr) return false;
  std::string utf8 = GbkToUtf8(sql);
  // The length is passed explicitly, so a zero byte in the statement does not cut it short.
  if (mysql_real_query(Mysql(handle_), utf8.data(), utf8.size()) != 0) {
    lastError_ = mysql_error(Mysql(handle_));
    return false;
  }
  return true;
}

std::optional<ResultTable> ProductDatabase::Query(std::string_view sql) {
  if (!Run(sql)) return std::nullopt;
  MYSQL* mysql = Mysql(handle_);
  MYSQL_RES* result = mysql_store_result(mysql);
  ResultTable table;
  if (result == nullptr) {
    // A null result means either a statement that returns no rows or a failed fetch; a non-zero
    // field count shows that columns were expected, hence a failure.
    if (mysql_field_count(mysql) != 0) {
      lastError_ = mysql_error(mysql);
      return std::nullopt;
    }
    return table;  // a statement without a result
  }
  unsigned int fields = mysql_num_fields(result);
  MYSQL_FIELD* info = mysql_fetch_fields(result);
  for (unsigned int i = 0; i < fields; ++i) table.columns.emplace_back(info[i].name);
  table.rows.reserve(mysql_num_rows(result));
  while (MYSQL_ROW row = mysql_fetch_row(result)) {
    // Lengths belong to the row just fetched, so they are asked for again each time. They also
    // keep values with embedded zero bytes whole.
    unsigned long* lengths = mysql_fetch_lengths(result);
    std::vector<std::string> values;
    values.reserve(fields);
    for (unsigned int i = 0; i < fields; ++i) {
      if (row[i] == nullptr) {
        // NULL is stored as an empty string, which keeps the later values aligned with their
        // columns.
        values.emplace_back();
      } else {
        values.push_back(Utf8ToGbk(std::string_view(row[i], lengths[i])));
      }
    }
    table.rows.push_back(std::move(values));
  }
  mysql_free_result(result);
  return table;
}

bool ProductDatabase::Execute(std::string_view sql) {
  if (!Run(sql)) return false;
  // Drain a result if the statement had one, so the connection stays usable.
  if (MYSQL_RES* result = mysql_store_result(Mysql(handle_))) mysql_free_result(result);
  return true;
}

// Needs an open connection because escaping follows its character set; without one the result is
// the bare word NULL. The escaping runs on UTF-8 since the second byte of a GBK character can
// equal a backslash and would be escaped in mid-character.
std::string ProductDatabase::Quote(std::string_view value) {
  if (handle_ == nullptr) return "NULL";
  std::string utf8 = GbkToUtf8(value);
  // Room for the worst case, every byte doubled plus a terminator: the 3 bytes of a'b get a buffer
  // of 7, of which 4 are used.
  std::string escaped(utf8.size() * 2 + 1, '\0');
  unsigned long n = mysql_real_escape_string(Mysql(handle_), escaped.data(), utf8.data(),
                                             static_cast<unsigned long>(utf8.size()));
  escaped.resize(n);
  // Back to byte text: the whole statement is converted to UTF-8 once when it runs.
  return "'" + Utf8ToGbk(escaped) + "'";
}

}  // namespace cenlu

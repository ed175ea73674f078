#pragma once
// A database connection as the store needs it, with two implementations: SQLite (one
// file, the default) and PostgreSQL (any number of servers on one database). The SQL
// is the same for both: values always travel as parameters, $1, $2... in the order
// they first appear (SQLite takes them as named parameters, which index the same way).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zt::server {

using Value = std::variant<std::nullptr_t, int64_t, double, std::string>;
using Row = std::vector<std::optional<std::string>>;

struct Rows {
  std::vector<Row> rows;
  int64_t affected = 0;  // rows changed by an INSERT, UPDATE or DELETE
};

/// A failed statement. `unavailable` when the database cannot be reached at all (the
/// request may be tried again later: 503), otherwise a fault in the statement.
struct DbError : std::runtime_error {
  DbError(const std::string& what, bool unavailable_) : std::runtime_error(what), unavailable(unavailable_) {}
  bool unavailable;
};

class Conn {
 public:
  virtual ~Conn() = default;
  virtual Rows Exec(std::string_view sql, const std::vector<Value>& params = {}) = 0;
};

class Db {
 public:
  virtual ~Db() = default;
  /// Runs `fn` on one connection of its own for the time of the call.
  virtual void With(const std::function<void(Conn&)>& fn) = 0;
  /// `fn` inside one transaction: committed when it returns, rolled back when it throws.
  void Transaction(const std::function<void(Conn&)>& fn);
  /// One statement on its own, tried once more on a fresh connection when the first was lost.
  Rows Exec(std::string_view sql, const std::vector<Value>& params = {});
  /// The statement that keeps two servers from migrating the schema at once.
  virtual std::string MigrationLock() const = 0;
  virtual std::string BeginStatement() const { return "BEGIN"; }
  /// " FOR UPDATE" where a read must lock its rows; SQLite's writer holds the whole file.
  virtual std::string ForUpdate() const { return " FOR UPDATE"; }
  /// "sqlite:PATH" or "postgresql://..." with no password, for the log.
  virtual std::string Describe() const = 0;
};

/// "sqlite:PATH", "postgresql://..." or "postgres://...". Throws DbError.
std::unique_ptr<Db> OpenDb(const std::string& url, int pool_size);
std::unique_ptr<Db> OpenSqlite(const std::string& path);
std::unique_ptr<Db> OpenPostgres(const std::string& url, int pool_size);

}  // namespace zt::server

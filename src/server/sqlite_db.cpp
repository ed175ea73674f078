// The embedded database: one SQLite file in WAL mode, one connection behind a lock
// (SQLite writes one transaction at a time anyway). Every commit is synced, so a
// result that was answered is on disk when the process dies.
#include <sqlite3.h>

#include <mutex>

#include "server/db.h"

namespace zt::server {

namespace {

// Borrows the handle for one With call; SqliteDb opens and closes it.
class SqliteConn final : public Conn {
 public:
  explicit SqliteConn(sqlite3* db) : db_(db) {}
  using Conn::Exec;
  Rows Exec(std::string_view sql, const std::vector<Value>& params) override {
    sqlite3_stmt* st = nullptr;
    // The length is passed because a string_view need not end in a null byte. Only the first
    // statement in the text is compiled.
    if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &st, nullptr) != SQLITE_OK)
      throw DbError(std::string("sqlite: ") + sqlite3_errmsg(db_), false);
    // Finalizes the statement on return and on each throw below; one left open would keep
    // sqlite3_close from succeeding.
    struct Finalize {
      sqlite3_stmt* s;
      ~Finalize() { sqlite3_finalize(s); }
    } fin{st};
    // SQLite treats an unbound parameter as NULL without complaint, so a missing value is caught
    // here. A parameter used twice, such as $1, counts once.
    if (static_cast<size_t>(sqlite3_bind_parameter_count(st)) != params.size())
      throw DbError("sqlite: the statement takes " + std::to_string(sqlite3_bind_parameter_count(st)) +
                        " values, given " + std::to_string(params.size()), false);
    for (size_t i = 0; i < params.size(); ++i) {
      // SQLite numbers parameters from 1.
      int k = static_cast<int>(i + 1);
      const Value& v = params[i];
      if (std::holds_alternative<int64_t>(v)) sqlite3_bind_int64(st, k, std::get<int64_t>(v));
      else if (std::holds_alternative<double>(v)) sqlite3_bind_double(st, k, std::get<double>(v));
      else if (std::holds_alternative<std::string>(v)) {
        const std::string& s = std::get<std::string>(v);
        // SQLITE_TRANSIENT makes SQLite take its own copy of the text.
        sqlite3_bind_text(st, k, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
      } else sqlite3_bind_null(st, k);
    }
    Rows out;
    for (;;) {
      int rc = sqlite3_step(st);
      if (rc == SQLITE_DONE) break;
      if (rc != SQLITE_ROW) {
        // A full disk or an unreadable file may pass: let the request be tried again.
        bool unavailable = rc == SQLITE_BUSY || rc == SQLITE_FULL || rc == SQLITE_IOERR || rc == SQLITE_CANTOPEN;
        throw DbError(std::string("sqlite: ") + sqlite3_errmsg(db_), unavailable);
      }
      Row row;
      int n = sqlite3_column_count(st);
      for (int c = 0; c < n; ++c) {
        if (sqlite3_column_type(st, c) == SQLITE_NULL) {
          row.emplace_back(std::nullopt);
        } else {
          const unsigned char* t = sqlite3_column_text(st, c);
          // The byte count is asked for after the text, so it is the length of the converted text.
          // Numbers thus arrive as text, as they do from PostgreSQL.
          row.emplace_back(std::string(reinterpret_cast<const char*>(t), sqlite3_column_bytes(st, c)));
        }
      }
      out.rows.push_back(std::move(row));
    }
    // SQLite keeps the count of the last INSERT, UPDATE or DELETE on the connection, so `affected`
    // has meaning only after such a statement.
    out.affected = sqlite3_changes(db_);
    return out;
  }

 private:
  sqlite3* db_;
};

class SqliteDb final : public Db {
 public:
  explicit SqliteDb(const std::string& path) : path_(path) {
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
      std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
      // SQLite usually hands back a handle even when opening fails; it has to be closed here
      // because the destructor does not run after a throwing constructor.
      sqlite3_close(db_);
      throw DbError(path + ": " + why, false);
    }
    // Waits up to five seconds for a lock held by another process before a statement fails with
    // SQLITE_BUSY.
    sqlite3_busy_timeout(db_, 5000);
    SqliteConn c(db_);
    c.Exec("PRAGMA journal_mode=WAL", {});
    c.Exec("PRAGMA synchronous=FULL", {});
    // Foreign keys are a setting of the connection, not of the file, so they are turned on at each
    // opening.
    c.Exec("PRAGMA foreign_keys=ON", {});
  }
  ~SqliteDb() override { sqlite3_close(db_); }
  // The lock is held for all of `fn`, so statements of two threads never mix in one transaction.
  // The mutex is not recursive: `fn` must use the Conn it is given and not call With again.
  void With(const std::function<void(Conn&)>& fn) override {
    std::lock_guard lock(mu_);
    SqliteConn c(db_);
    fn(c);
  }
  // A statement with no effect: BEGIN IMMEDIATE already keeps other writers out.
  std::string MigrationLock() const override { return "SELECT 1"; }
  // Takes the write lock at the start. A plain BEGIN would take it at the first write, where a
  // transaction that has already read can fail because another one wrote in between.
  std::string BeginStatement() const override { return "BEGIN IMMEDIATE"; }
  std::string ForUpdate() const override { return ""; }
  std::string Describe() const override { return "sqlite:" + path_; }

 private:
  std::string path_;
  sqlite3* db_ = nullptr;
  std::mutex mu_;
};

}  // namespace

std::unique_ptr<Db> OpenSqlite(const std::string& path) { return std::make_unique<SqliteDb>(path); }

}  // namespace zt::server

#include "settings_file.h"

#include "engine/printable.h"

#include <sqlite3.h>

#include <cerrno>
#include <climits>
#include <ctime>
#include <filesystem>
#include <system_error>

namespace zt::settings_file {
namespace fs = std::filesystem;

namespace {

// Opening may wait a while for another connection: nothing is running yet.
constexpr int kOpenBusyTimeoutMs = 2000;
// A checkpoint every few commits writes the log back into the database, and the log is
// then cut back to the limit, so a long session on a small disk does not leave a log many
// times the size of the database beside it. A checkpoint after every commit would triple
// the disk syncs of each save.
constexpr const char* kJournalLimit = "PRAGMA journal_size_limit=65536";
constexpr const char* kCheckpointEvery = "PRAGMA wal_autocheckpoint=8";

constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS settings("
    "key TEXT PRIMARY KEY NOT NULL, value NOT NULL) WITHOUT ROWID";

int Exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

// Statement holder that finalizes on scope exit.
struct Stmt {
  sqlite3_stmt* s = nullptr;
  ~Stmt() { sqlite3_finalize(s); }
  int Prepare(sqlite3* db, const char* sql) { return sqlite3_prepare_v3(db, sql, -1, 0, &s, nullptr); }
  std::string_view Text(int col) const {
    auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, col));
    return p ? std::string_view(p, sqlite3_column_bytes(s, col)) : std::string_view();
  }
};

// Content faults mean the file itself is bad and may be set aside; anything
// else (busy, permissions, I/O) may pass and must not cost the player the file.
Outcome Classify(int rc) {
  switch (rc & 0xff) {
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
      return Outcome::kDamaged;
    default:
      return Outcome::kUnavailable;
  }
}

// The table must be exactly the one kCreateTable makes; an INTEGER-affinity
// value column, say, would quietly turn the text "007" into the integer 7.
// Runs before anything writes to the file, so a file set aside stays as found.
// Uses only sqlite_master and table_info, which every SQLite version has.
enum class Shape { kAbsent, kOk, kWrong };
Shape CheckShape(sqlite3* db, std::string& why) {
  {
    Stmt st;
    if (st.Prepare(db, "SELECT type FROM sqlite_master WHERE name = 'settings'") != SQLITE_OK) {
      why = sqlite3_errmsg(db);
      return Shape::kWrong;
    }
    if (sqlite3_step(st.s) != SQLITE_ROW) return Shape::kAbsent;
    if (st.Text(0) != "table") {
      why = "settings is a " + std::string(st.Text(0));
      return Shape::kWrong;
    }
  }
  {
    Stmt st;
    if (st.Prepare(db, "PRAGMA main.table_info('settings')") != SQLITE_OK) {
      why = sqlite3_errmsg(db);
      return Shape::kWrong;
    }
    // cid, name, type, notnull, dflt_value, pk
    struct Column {
      const char* name;
      const char* type;
      int pk;
    };
    static constexpr Column kColumns[] = {{"key", "TEXT", 1}, {"value", "", 0}};
    for (const Column& want : kColumns) {
      if (sqlite3_step(st.s) != SQLITE_ROW) {
        why = "too few columns";
        return Shape::kWrong;
      }
      std::string type(st.Text(2));
      if (st.Text(1) != want.name || sqlite3_stricmp(type.c_str(), want.type) != 0 ||
          sqlite3_column_int(st.s, 3) != 1 || sqlite3_column_int(st.s, 5) != want.pk) {
        why = "unexpected column " + std::string(st.Text(1)) + (type.empty() ? "" : " " + type);
        return Shape::kWrong;
      }
    }
    if (sqlite3_step(st.s) == SQLITE_ROW) {
      why = "extra column " + std::string(st.Text(1));
      return Shape::kWrong;
    }
  }
  // Only a WITHOUT ROWID table has no rowid to select.
  Stmt st;
  if (st.Prepare(db, "SELECT rowid FROM settings") == SQLITE_OK) {
    why = "not WITHOUT ROWID";
    return Shape::kWrong;
  }
  return Shape::kOk;
}

// Reads every row into the cache; returns SQLITE_DONE when all were read. A value
// that is neither a 32-bit integer nor a text is kept as kOther: a reader decides
// whether it can do without it, and nothing rewrites it unless a reader replaces it.
int LoadRows(sqlite3* db, Cache& cache) {
  Stmt st;
  int rc = st.Prepare(db, "SELECT key, value, quote(value) FROM settings");
  if (rc != SQLITE_OK) return rc;
  while ((rc = sqlite3_step(st.s)) == SQLITE_ROW) {
    Value v;
    const int type = sqlite3_column_type(st.s, 1);
    const sqlite3_int64 n = sqlite3_column_int64(st.s, 1);
    if (type == SQLITE_INTEGER && n >= INT_MIN && n <= INT_MAX) {
      v.kind = Value::kInt;
      v.number = static_cast<int>(n);
    } else if (type == SQLITE_TEXT) {
      v.text = st.Text(1);
    } else {
      v.kind = Value::kOther;
      v.text = st.Text(2);
    }
    cache.insert_or_assign(std::string(st.Text(0)), std::move(v));
  }
  return rc;
}

bool IsDiskFull(sqlite3* db, int rc) {
  return (rc & 0xff) == SQLITE_FULL || (db && sqlite3_system_errno(db) == ENOSPC);
}

}  // namespace

// Tried plainly first, then as immutable, since a WAL file needs a writable -shm beside it.
bool LoadReadOnly(const std::string& path, Cache& cache) {
  for (bool immutable : {false, true}) {
    sqlite3* db = nullptr;
    std::string name = immutable ? "file:" + path + "?immutable=1" : path;
    int rc = sqlite3_open_v2(name.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_URI,
                             nullptr);
    std::string why;
    if (rc == SQLITE_OK && CheckShape(db, why) == Shape::kOk) rc = LoadRows(db, cache);
    else rc = SQLITE_ERROR;
    sqlite3_close_v2(db);
    if (rc == SQLITE_DONE) return true;
    cache.clear();
  }
  return false;
}

Opened Open(const std::string& path, Cache& cache) {
  Opened r;
  std::error_code ec;
  fs::file_status status = fs::status(path, ec);
  if (fs::exists(status) && !fs::is_regular_file(status)) {
    r.outcome = Outcome::kDamaged;
    r.problem = "is not a regular file";
    return r;
  }

  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                           nullptr);
  // Every way out that does not hand the connection on closes it; close_v2 also when a
  // statement is still open in the scope being left, where plain close would refuse and
  // leave the connection (and the file) open for the whole session.
  auto fail = [&](int code, std::string what, Outcome outcome) {
    r.outcome = outcome;
    r.disk_full = IsDiskFull(db, code);
    r.problem = std::move(what);
    if (r.disk_full) r.problem += ": the disk is full";
    else if (db) r.problem += std::string(": ") + sqlite3_errmsg(db);
    sqlite3_close_v2(db);
    return r;
  };
  if (rc != SQLITE_OK) return fail(rc, "cannot open", Classify(rc));
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, kOpenBusyTimeoutMs);

  {
    Stmt st;
    if ((rc = st.Prepare(db, "PRAGMA quick_check")) != SQLITE_OK) return fail(rc, "cannot be read", Classify(rc));
    rc = sqlite3_step(st.s);
    if (rc != SQLITE_ROW) return fail(rc, "cannot be checked", Classify(rc));
    if (st.Text(0) != "ok") {
      r.outcome = Outcome::kDamaged;
      r.problem = "failed its integrity check: " + std::string(st.Text(0));
      sqlite3_close_v2(db);
      return r;
    }
  }

  std::string why;
  const Shape shape = CheckShape(db, why);
  if (shape == Shape::kWrong) {
    r.outcome = Outcome::kDamaged;
    r.problem = "has an unexpected table shape (" + why + ")";
    sqlite3_close_v2(db);
    return r;
  }
  {
    Stmt st;
    if ((rc = st.Prepare(db, "PRAGMA journal_mode=WAL")) != SQLITE_OK || (rc = sqlite3_step(st.s)) != SQLITE_ROW)
      return fail(rc, shape == Shape::kAbsent ? "cannot be created" : "cannot switch to WAL", Classify(rc));
  }
  if ((rc = Exec(db, "PRAGMA synchronous=FULL")) != SQLITE_OK) return fail(rc, "cannot set sync", Classify(rc));
  if ((rc = Exec(db, kJournalLimit)) != SQLITE_OK || (rc = Exec(db, kCheckpointEvery)) != SQLITE_OK)
    return fail(rc, "cannot limit its log", Classify(rc));
  if (shape == Shape::kAbsent && (rc = Exec(db, kCreateTable)) != SQLITE_OK)
    return fail(rc, "cannot be created", Outcome::kUnavailable);

  if ((rc = LoadRows(db, cache)) != SQLITE_DONE) {
    cache.clear();
    return fail(rc, "cannot load", Classify(rc));
  }
  r.db = db;
  return r;
}

std::string AsideName(const std::string& path) {
  const std::string stamp = path + ".damaged-" + std::to_string(std::time(nullptr));
  std::string aside = stamp;
  std::error_code ec;
  for (int n = 1; fs::exists(aside, ec) || fs::exists(aside + "-wal", ec); ++n) aside = stamp + "-" + std::to_string(n);
  return aside;
}

// The WAL companions move too: left behind, they would be replayed into the fresh file.
bool MoveAside(const std::string& path, std::string& aside, std::string& error) {
  aside = AsideName(path);
  std::error_code ec;
  fs::rename(path, aside, ec);
  if (ec) {
    error = ec.message();
    return false;
  }
  for (const char* suffix : {"-wal", "-shm", "-journal"}) {
    if (!fs::exists(path + suffix, ec)) continue;
    fs::rename(path + suffix, aside + suffix, ec);
    if (ec) {
      error = "cannot move " + path + suffix + ": " + ec.message();
      return false;
    }
  }
  return true;
}

std::string Shown(const Value& v) {
  switch (v.kind) {
    case Value::kInt:
      return std::to_string(v.number);
    case Value::kOther:
      return v.text.size() > 80 ? v.text.substr(0, 80) + "..." : v.text;
    case Value::kText:
      break;
  }
  // Quoted, with anything unprintable (a NUL, a line break) written out.
  return "'" + Printable(std::string_view(v.text).substr(0, 80)) + (v.text.size() > 80 ? "...'" : "'");
}

}  // namespace zt::settings_file

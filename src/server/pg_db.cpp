// PostgreSQL through libpq: a small pool of connections, each put back in order
// before it is lent out again, so a database that went away and came back is
// reconnected to by the next request without anyone restarting the server.
#include <libpq-fe.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <unordered_map>

#include "server/db.h"

namespace zt::server {

namespace {

// Decides the `unavailable` flag of a DbError. A broken connection or a missing result counts as
// unavailable; a result without an SQLSTATE on a live connection does not.
bool Unavailable(PGconn* pg, const PGresult* r) {
  if (PQstatus(pg) != CONNECTION_OK) return true;
  const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
  if (!state) return r == nullptr;
  // rfind with position 0 is a prefix test: 57P01 (server shutting down) matches "57P", while
  // 57014 (query cancelled) does not.
  std::string_view s(state);
  // Connection faults, a server shutting down or starting, and the conflicts a retry mends.
  return s.rfind("08", 0) == 0 || s.rfind("57P", 0) == 0 || s == "40001" || s == "40P01" || s == "53300";
}

// Statements with values are prepared once per connection: the board's reads are then
// planned once, not at every request.
using Prepared = std::unordered_map<std::string, std::string>;

// Borrows the connection and the prepared-statement map of one slot for the length of a With call,
// and frees neither.
class PgConn final : public Conn {
 public:
  PgConn(PGconn* pg, Prepared* prepared) : pg_(pg), prepared_(prepared) {}
  using Conn::Exec;
  // Values travel and come back as text. A statement without values is run directly; one with
  // values is looked up by its SQL text, prepared if this connection has not seen it, then
  // executed by name.
  Rows Exec(std::string_view sql, const std::vector<Value>& params) override {
    std::vector<std::string> texts(params.size());
    std::vector<const char*> values(params.size());
    for (size_t i = 0; i < params.size(); ++i) {
      const Value& v = params[i];
      if (std::holds_alternative<int64_t>(v)) texts[i] = std::to_string(std::get<int64_t>(v));
      else if (std::holds_alternative<double>(v)) {
        char buf[40];
        // Seventeen significant digits are enough for a double to come back unchanged.
        std::snprintf(buf, sizeof buf, "%.17g", std::get<double>(v));
        texts[i] = buf;
      } else if (std::holds_alternative<std::string>(v)) texts[i] = std::get<std::string>(v);
      // A null pointer is how libpq is told SQL NULL, while an empty string keeps a valid pointer.
      // `texts` has its full size from the start, so the pointers taken here stay valid.
      values[i] = std::holds_alternative<std::nullptr_t>(v) ? nullptr : texts[i].c_str();
    }
    std::string stmt(sql);
    PGresult* r = nullptr;
    if (params.empty()) {
      r = PQexecParams(pg_, stmt.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0);
    } else {
      auto it = prepared_->find(stmt);
      if (it == prepared_->end()) {
        // Names run z0, z1, z2 with the map's size. They stay unique on a connection because
        // entries are never removed singly, and a statement that failed to prepare is not added,
        // so its name is free for the next.
        std::string name = "z" + std::to_string(prepared_->size());
        PGresult* p = PQprepare(pg_, name.c_str(), stmt.c_str(), static_cast<int>(params.size()), nullptr);
        bool ok = p && PQresultStatus(p) == PGRES_COMMAND_OK;
        if (!ok) {
          // The message and the SQLSTATE both live in the result, so they are read before PQclear.
          std::string why = p ? PQresultErrorMessage(p) : PQerrorMessage(pg_);
          bool unavailable = Unavailable(pg_, p);
          PQclear(p);
          while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
          throw DbError("postgresql: " + why, unavailable);
        }
        PQclear(p);
        it = prepared_->emplace(stmt, name).first;
      }
      r = PQexecPrepared(pg_, it->second.c_str(), static_cast<int>(params.size()), values.data(), nullptr, nullptr, 0);
    }
    // Frees the result on return and on each throw below; PQclear accepts null.
    struct Clear {
      PGresult* r;
      ~Clear() { PQclear(r); }
    } clear{r};
    ExecStatusType st = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) {
      std::string why = r ? PQresultErrorMessage(r) : PQerrorMessage(pg_);
      while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
      throw DbError("postgresql: " + why, Unavailable(pg_, r));
    }
    Rows out;
    int n = PQntuples(r), m = PQnfields(r);
    out.rows.reserve(n);
    for (int i = 0; i < n; ++i) {
      Row row;
      row.reserve(m);
      for (int j = 0; j < m; ++j) {
        // NULL becomes an empty optional, which keeps it apart from an empty text.
        if (PQgetisnull(r, i, j)) row.emplace_back(std::nullopt);
        else row.emplace_back(std::string(PQgetvalue(r, i, j), PQgetlength(r, i, j)));
      }
      out.rows.push_back(std::move(row));
    }
    // libpq gives an empty string for commands without a row count, such as BEGIN; that becomes 0.
    const char* tuples = PQcmdTuples(r);
    out.affected = tuples && *tuples ? std::atoll(tuples) : 0;
    return out;
  }

 private:
  PGconn* pg_;
  Prepared* prepared_;
};

// Swallows server notices, which libpq would otherwise print to stderr.
void Quiet(void*, const char*) {}

// Lends each slot to one caller at a time: With takes a slot, reconnects it if needed, runs the
// callback and puts it back. The mutex guards the busy flags only; the connection and its map
// belong to whoever holds the slot. The vector is never resized, so pointers to slots stay valid.
class PgDb final : public Db {
 public:
  // At least one slot exists even for a pool size of 0 or less. Only the first is connected here;
  // the others connect when first lent out.
  PgDb(const std::string& url, int pool_size) : url_(url), slots_(std::max(1, pool_size)) {
    // Fail at start when the database is not there, rather than at the first request.
    std::string why;
    if (!Connect(slots_[0], why)) throw DbError(why, true);
  }
  ~PgDb() override {
    for (Slot& s : slots_)
      if (s.pg) PQfinish(s.pg);
  }

  void With(const std::function<void(Conn&)>& fn) override {
    Slot* slot = Acquire();
    // Puts the slot back even when connecting or `fn` throws; otherwise it would stay busy for
    // good. The slot is held for all of `fn`, so a With called inside it occupies a second one.
    struct Release {
      PgDb* db;
      Slot* s;
      ~Release() { db->Put(s); }
    } release{this, slot};
    std::string why;
    // PQstatus asks the server nothing; it reports what the last use found. A connection lost
    // during a statement is thus replaced at the next loan, not during this one.
    if (!slot->pg || PQstatus(slot->pg) != CONNECTION_OK) {
      if (!Connect(*slot, why)) throw DbError(why, true);
    }
    PgConn c(slot->pg, &slot->prepared);
    fn(c);
  }
  std::string MigrationLock() const override { return "LOCK TABLE schema_version IN EXCLUSIVE MODE"; }
  std::string Describe() const override {
    // Never the password: only the host and the database after the '@'.
    size_t at = url_.rfind('@');
    size_t scheme = url_.find("://");
    return at == std::string::npos ? url_.substr(0, url_.find('?'))
                                   : url_.substr(0, scheme + 3) + "..." + url_.substr(at, url_.find('?', at) - at);
  }

 private:
  struct Slot {
    PGconn* pg = nullptr;
    bool busy = false;
    Prepared prepared;  // of this connection: gone with it
  };

  // Replaces the slot's connection, if any, and returns false with `why` filled on failure. The
  // slot then holds null, so the next With tries again.
  bool Connect(Slot& s, std::string& why) {
    if (s.pg) PQfinish(s.pg);
    // Prepared statements end with their connection; a name kept here would refer to nothing on
    // the new one.
    s.prepared.clear();
    const char* keys[] = {"dbname", "connect_timeout", "application_name", nullptr};
    const char* vals[] = {url_.c_str(), "5", "zigtail-server", nullptr};
    // The last argument lets `dbname` hold a whole connection URL. The timeout is in seconds.
    s.pg = PQconnectdbParams(keys, vals, 1);
    if (s.pg && PQstatus(s.pg) == CONNECTION_OK) {
      PQsetNoticeProcessor(s.pg, Quiet, nullptr);
      return true;
    }
    // Built before PQfinish, since the error text belongs to the connection.
    why = "postgresql " + Describe() + ": " + (s.pg ? PQerrorMessage(s.pg) : "out of memory");
    while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
    if (s.pg) PQfinish(s.pg);
    s.pg = nullptr;
    return false;
  }

  // Takes the first free slot, so low slots are reused and later ones may never connect. Each wait
  // lasts at most ten seconds; after a wake-up the slots are scanned again, because another thread
  // may have been quicker.
  Slot* Acquire() {
    std::unique_lock lock(mu_);
    for (;;) {
      for (Slot& s : slots_)
        if (!s.busy) {
          s.busy = true;
          return &s;
        }
      if (cv_.wait_for(lock, std::chrono::seconds(10)) == std::cv_status::timeout)
        throw DbError("postgresql: every connection is busy", true);
    }
  }
  void Put(Slot* s) {
    {
      // The lock ends before the notify, so the woken thread can take the mutex at once.
      std::lock_guard lock(mu_);
      s->busy = false;
    }
    cv_.notify_one();
  }

  std::string url_;
  std::vector<Slot> slots_;
  std::mutex mu_;
  std::condition_variable cv_;
};

}  // namespace

std::unique_ptr<Db> OpenPostgres(const std::string& url, int pool_size) {
  return std::make_unique<PgDb>(url, pool_size);
}

}  // namespace zt::server

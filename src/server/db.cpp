/*
 * Runs statements and transactions on connections that With lends out, and picks the database from
 * the URL's scheme.
 */
#include "server/db.h"

namespace zt::server {

void Db::Transaction(const std::function<void(Conn&)>& fn) {
  With([&](Conn& c) {
    c.Exec(BeginStatement());
    try {
      fn(c);
      c.Exec("COMMIT");
    } catch (...) {
      // A failed rollback is swallowed, so that the caller sees the error that ended the
      // transaction.
      try {
        c.Exec("ROLLBACK");
      } catch (const DbError&) {
        // The connection is gone: so is the transaction.
      }
      throw;
    }
  });
}

Rows Db::Exec(std::string_view sql, const std::vector<Value>& params) {
  Rows out;
  for (int attempt = 0;; ++attempt) {
    try {
      With([&](Conn& c) { out = c.Exec(sql, params); });
      return out;
    } catch (const DbError& e) {
      // A lost connection earns one more try; the second failure, or another kind of error, goes
      // to the caller.
      if (!e.unavailable || attempt >= 1) throw;
    }
  }
}

std::unique_ptr<Db> OpenDb(const std::string& url, int pool_size) {
  if (url.rfind("sqlite:", 0) == 0) return OpenSqlite(url.substr(7));
  if (url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0) return OpenPostgres(url, pool_size);
  throw DbError("--db takes sqlite:PATH or postgresql://..., not '" + url.substr(0, url.find(':')) + ":...'", false);
}

}  // namespace zt::server

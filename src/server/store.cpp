/*
 * Keeps players, issued runs, accepted results and two leaderboards in SQL tables. Migrate creates
 * those tables, so it has to run before the calls that use them. A score enters through Record,
 * which stores the result and, in the same transaction, has Improve update the player's row in
 * best and the per-score totals in score_counts. Page, Place and Around read the boards back, and
 * Place gets a rank right only while those two tables agree. Scores are stored negated, so
 * ascending order puts the best first, with ties settled by the earlier run and then the run id.
 */
#include "server/store.h"

#include <algorithm>
#include <cstdlib>
#include <tuple>

#include "server/crypto.h"

namespace zt::server {

// Rounds down on both sides of the first Monday; plain integer division would round towards zero
// and merge the weeks around it. For ms = 0, t is minus 4 days, and -((4 days + 7 days - 1 ms) / 7
// days) gives week -1, while Monday 5 January itself gives 0.
int64_t WeekOf(int64_t ms) {
  constexpr int64_t kMonday = 4LL * 86400 * 1000;  // 1970-01-01 was a Thursday
  constexpr int64_t kWeek = 7LL * 86400 * 1000;
  int64_t t = ms - kMonday;
  return t >= 0 ? t / kWeek : -((-t + kWeek - 1) / kWeek);
}

namespace {

// Each step brings the schema from the version before it to its own; a step once
// released is never changed, only followed by another.
const char* const kMigrations[] = {
    R"(
CREATE TABLE players(id TEXT PRIMARY KEY, name TEXT NOT NULL, salt TEXT NOT NULL,
  secret_hash TEXT NOT NULL, iterations INTEGER NOT NULL, created_ms BIGINT NOT NULL);
CREATE TABLE runs(id TEXT PRIMARY KEY, player_id TEXT NOT NULL REFERENCES players(id),
  seed BIGINT NOT NULL, issued_ms BIGINT NOT NULL);
CREATE TABLE results(run_id TEXT PRIMARY KEY REFERENCES runs(id), player_id TEXT NOT NULL,
  score BIGINT NOT NULL, replay TEXT NOT NULL, game_version TEXT NOT NULL,
  run_seconds DOUBLE PRECISION NOT NULL, accepted_ms BIGINT NOT NULL);
CREATE TABLE best(board TEXT NOT NULL, period BIGINT NOT NULL, player_id TEXT NOT NULL,
  neg_score BIGINT NOT NULL, run_ms BIGINT NOT NULL, run_id TEXT NOT NULL,
  PRIMARY KEY(board, period, player_id));
CREATE INDEX best_order ON best(board, period, neg_score, run_ms, run_id);
CREATE TABLE score_counts(board TEXT NOT NULL, period BIGINT NOT NULL, neg_score BIGINT NOT NULL,
  n BIGINT NOT NULL, PRIMARY KEY(board, period, neg_score));
CREATE TABLE server_keys(name TEXT PRIMARY KEY, value TEXT NOT NULL);
)",
};

// Cuts at each semicolon without looking at quotes or SQL comments, so a migration cannot hold one
// inside a literal. Text after the last semicolon is dropped, so the final statement needs its
// own.
std::vector<std::string> Statements(const char* script) {
  std::vector<std::string> out;
  std::string cur;
  for (const char* p = script; *p; ++p) {
    if (*p == ';') {
      if (cur.find_first_not_of(" \n\t") != std::string::npos) out.push_back(cur);
      cur.clear();
    } else {
      cur += *p;
    }
  }
  return out;
}

const char* BoardName(Board b) { return b == Board::kAllTime ? "all_time" : "weekly"; }
// The all-time board ignores the week and lives in period 0, which lets one set of tables and
// queries serve both boards. Weekly rows of week 0 stay apart by board name.
int64_t Period(Board b, int64_t week) { return b == Board::kAllTime ? 0 : week; }
// NULL and text that does not start with a number both read as 0.
int64_t Int(const std::optional<std::string>& v) { return v ? std::strtoll(v->c_str(), nullptr, 10) : 0; }

// The name comes from players at read time, so a rename shows on the boards without touching best.
// The trailing space lets callers append their WHERE clause.
const char* kEntryColumns =
    "SELECT b.neg_score, b.run_ms, b.run_id, b.player_id, p.name FROM best b JOIN players p ON p.id = b.player_id ";

// Reads columns by position, so it must follow the order in kEntryColumns. The rank stays 0 until
// the caller fills it in.
Entry ToEntry(const Row& r) {
  Entry e;
  e.score = -Int(r[0]);
  e.run_ms = Int(r[1]);
  e.run_id = r[2].value_or("");
  e.player_id = r[3].value_or("");
  e.name = r[4].value_or("");
  return e;
}

}  // namespace

Store::Store(std::unique_ptr<Db> db) : db_(std::move(db)) {}

int Store::SchemaVersion() { return static_cast<int>(std::size(kMigrations)); }

void Store::Migrate() {
  db_->Exec("CREATE TABLE IF NOT EXISTS schema_version(version INTEGER NOT NULL)");
  db_->Transaction([&](Conn& c) {
    // The lock comes before the version is read: a version read earlier could be out of date by
    // the time the steps run.
    c.Exec(db_->MigrationLock());
    Rows r = c.Exec("SELECT version FROM schema_version");
    int64_t have = r.rows.empty() ? 0 : Int(r.rows[0][0]);
    if (r.rows.empty()) c.Exec("INSERT INTO schema_version(version) VALUES(0)");
    if (have > SchemaVersion())
      throw DbError("the database's schema is version " + std::to_string(have) + ", newer than this server's " +
                        std::to_string(SchemaVersion()), false);
    // Version v means the first v steps are in place, so kMigrations[v] leads to v + 1. An empty
    // database starts at 0 and runs step 0; one already at SchemaVersion() skips the loop.
    for (int64_t v = have; v < SchemaVersion(); ++v) {
      for (const std::string& s : Statements(kMigrations[v])) c.Exec(s);
      c.Exec("UPDATE schema_version SET version = $1", {v + 1});
    }
  });
}

std::string Store::TokenKey() {
  const std::string fresh = Hex(RandomBytes(32));
  // The fresh key is kept only if no key is stored yet. Reading the row back, instead of returning
  // the fresh key, gives a server that lost the race the winner's key.
  db_->Exec("INSERT INTO server_keys(name, value) VALUES('token', $1) ON CONFLICT(name) DO NOTHING", {fresh});
  Rows r = db_->Exec("SELECT value FROM server_keys WHERE name = 'token'");
  if (r.rows.empty() || !r.rows[0][0]) throw DbError("the token key is missing", false);
  return *r.rows[0][0];
}

void Store::AddPlayer(const std::string& id, const std::string& name, const PlayerAuth& auth, int64_t now_ms) {
  db_->Exec("INSERT INTO players(id, name, salt, secret_hash, iterations, created_ms) VALUES($1, $2, $3, $4, $5, $6)",
            {id, name, auth.salt_hex, auth.hash_hex, int64_t{auth.iterations}, now_ms});
}

std::optional<PlayerAuth> Store::Auth(const std::string& player_id) {
  Rows r = db_->Exec("SELECT salt, secret_hash, iterations FROM players WHERE id = $1", {player_id});
  if (r.rows.empty()) return std::nullopt;
  return PlayerAuth{r.rows[0][0].value_or(""), r.rows[0][1].value_or(""), static_cast<int>(Int(r.rows[0][2]))};
}

std::optional<std::string> Store::PlayerName(const std::string& player_id) {
  Rows r = db_->Exec("SELECT name FROM players WHERE id = $1", {player_id});
  if (r.rows.empty()) return std::nullopt;
  return r.rows[0][0].value_or("");
}

bool Store::RenamePlayer(const std::string& player_id, const std::string& name) {
  return db_->Exec("UPDATE players SET name = $1 WHERE id = $2", {name, player_id}).affected == 1;
}

void Store::AddRun(const std::string& run_id, const std::string& player_id, int64_t seed, int64_t now_ms) {
  db_->Exec("INSERT INTO runs(id, player_id, seed, issued_ms) VALUES($1, $2, $3, $4)", {run_id, player_id, seed, now_ms});
}

std::optional<RunInfo> Store::Run(const std::string& run_id) {
  Rows r = db_->Exec("SELECT player_id, seed, issued_ms FROM runs WHERE id = $1", {run_id});
  if (r.rows.empty()) return std::nullopt;
  return RunInfo{r.rows[0][0].value_or(""), Int(r.rows[0][1]), Int(r.rows[0][2])};
}

std::optional<StoredResult> Store::Result(const std::string& run_id) {
  Rows r = db_->Exec("SELECT player_id, score, replay, game_version FROM results WHERE run_id = $1", {run_id});
  if (r.rows.empty()) return std::nullopt;
  return StoredResult{r.rows[0][0].value_or(""), Int(r.rows[0][1]), r.rows[0][2].value_or(""),
                      r.rows[0][3].value_or("")};
}

// Must run inside Record's transaction, since best and score_counts have to change together. Each
// row in best is counted once, under its score, in score_counts.
void Store::Improve(Conn& c, Board board, int64_t week, const RunInfo& run, const std::string& run_id, int64_t score) {
  const std::string name = BoardName(board);
  const int64_t period = Period(board, week);
  const BoardKey mine{-score, run.issued_ms, run_id};
  auto count = [&](int64_t neg_score, int64_t delta) {
    c.Exec("INSERT INTO score_counts(board, period, neg_score, n) VALUES($1, $2, $3, $4) "
           "ON CONFLICT(board, period, neg_score) DO UPDATE SET n = score_counts.n + excluded.n",
           {name, period, neg_score, delta});
  };
  // The insert doubles as the test for an existing entry: one affected row means this is the
  // player's first on this board and period, so only the new score is counted.
  Rows ins = c.Exec(
      "INSERT INTO best(board, period, player_id, neg_score, run_ms, run_id) VALUES($1, $2, $3, $4, $5, $6) "
      "ON CONFLICT(board, period, player_id) DO NOTHING",
      {name, period, run.player_id, mine.neg_score, mine.run_ms, mine.run_id});
  if (ins.affected == 1) return count(mine.neg_score, 1);
  // The player is on the board: a better place replaces the entry (an equal score keeps
  // the earlier run), and the counts by score follow.
  Rows old = c.Exec("SELECT neg_score, run_ms, run_id FROM best WHERE board = $1 AND period = $2 AND player_id = $3" +
                        db_->ForUpdate(),
                    {name, period, run.player_id});
  if (old.rows.empty()) return;
  BoardKey was{Int(old.rows[0][0]), Int(old.rows[0][1]), old.rows[0][2].value_or("")};
  // Compares score, then run time, then id, smaller being better. At -500 for both, a run issued
  // at 2000 does not replace one from 1000, but one from 1000 does replace one from 2000, and then
  // the counts stay as they are.
  if (std::tie(mine.neg_score, mine.run_ms, mine.run_id) >= std::tie(was.neg_score, was.run_ms, was.run_id)) return;
  c.Exec("UPDATE best SET neg_score = $1, run_ms = $2, run_id = $3 WHERE board = $4 AND period = $5 AND player_id = $6",
         {mine.neg_score, mine.run_ms, mine.run_id, name, period, run.player_id});
  // Count rows are locked in one order (board, then score) by every writer: no deadlock.
  if (was.neg_score < mine.neg_score) {
    count(was.neg_score, -1);
    count(mine.neg_score, 1);
  } else if (was.neg_score > mine.neg_score) {
    // Going from 300 to 500 points first adds one at -500, then takes one away at -300, so the
    // lower key is locked first.
    count(mine.neg_score, 1);
    count(was.neg_score, -1);
  }
}

bool Store::Record(const std::string& run_id, const RunInfo& run, int64_t score, const std::string& replay,
                   const std::string& game_version, double run_seconds, int64_t now_ms) {
  bool fresh = false;
  db_->Transaction([&](Conn& c) {
    // The primary key on run_id decides which submission counts. A repeat inserts nothing and
    // returns before the boards, so a run cannot be counted twice.
    Rows ins = c.Exec(
        "INSERT INTO results(run_id, player_id, score, replay, game_version, run_seconds, accepted_ms) "
        "VALUES($1, $2, $3, $4, $5, $6, $7) ON CONFLICT(run_id) DO NOTHING",
        {run_id, run.player_id, score, replay, game_version, run_seconds, now_ms});
    fresh = ins.affected == 1;
    if (!fresh) return;
    // The week comes from when the run was issued, not from now_ms: a run handed out on Sunday and
    // accepted on Monday belongs to the old week. The board order here is part of the lock order
    // Improve relies on.
    for (Board b : {Board::kAllTime, Board::kWeekly}) Improve(c, b, WeekOf(run.issued_ms), run, run_id, score);
  });
  return fresh;
}

// Continues from a key instead of an offset, so entries added above it do not shift the page. A
// default BoardKey sorts before real entries and, with after_rank 0, gives the top of the board.
std::vector<Entry> Store::Page(Board board, int64_t week, const BoardKey& after, int64_t after_rank, int limit) {
  Rows r = db_->Exec(std::string(kEntryColumns) +
                         "WHERE b.board = $1 AND b.period = $2 AND (b.neg_score, b.run_ms, b.run_id) > ($3, $4, $5) "
                         "ORDER BY b.neg_score, b.run_ms, b.run_id LIMIT $6",
                     {std::string(BoardName(board)), Period(board, week), after.neg_score, after.run_ms, after.run_id,
                      int64_t{limit}});
  std::vector<Entry> out;
  for (const Row& row : r.rows) {
    out.push_back(ToEntry(row));
    // The size already includes this entry: after rank 20 the first one gets 21.
    out.back().rank = after_rank + static_cast<int64_t>(out.size());
  }
  return out;
}

// The rank is the players with better scores, plus ties that ran earlier, plus one. With one
// player at 900, two at 700 and one earlier tie at 500, it is 3 + 1 + 1 = 5. Summing score_counts
// reads a row per distinct score instead of one per better player. A player without an entry gets
// nullopt.
std::optional<Entry> Store::Place(Board board, int64_t week, const std::string& player_id) {
  std::optional<Entry> out;
  // One connection and one snapshot for the entry and its rank, so they agree.
  db_->Transaction([&](Conn& c) {
    Rows r = c.Exec(std::string(kEntryColumns) + "WHERE b.board = $1 AND b.period = $2 AND b.player_id = $3",
                    {std::string(BoardName(board)), Period(board, week), player_id});
    if (r.rows.empty()) return;
    Entry e = ToEntry(r.rows[0]);
    BoardKey k = e.key();
    // Better scores from the counts by score, then the ties that ran earlier.
    Rows better = c.Exec("SELECT COALESCE(SUM(n), 0) FROM score_counts WHERE board = $1 AND period = $2 AND neg_score < $3",
                         {std::string(BoardName(board)), Period(board, week), k.neg_score});
    Rows n = c.Exec(
        "SELECT count(*) FROM best WHERE board = $1 AND period = $2 AND neg_score = $3 AND (run_ms, run_id) < ($4, $5)",
        {std::string(BoardName(board)), Period(board, week), k.neg_score, k.run_ms, k.run_id});
    e.rank = Int(better.rows[0][0]);
    e.rank += 1 + Int(n.rows[0][0]);
    out = e;
  });
  return out;
}

std::vector<Entry> Store::Around(Board board, int64_t week, const Entry& place, int n) {
  BoardKey k = place.key();
  // Sorted backwards so that LIMIT keeps the nearest better entries; the loop below turns them
  // round again.
  Rows before = db_->Exec(std::string(kEntryColumns) +
                              "WHERE b.board = $1 AND b.period = $2 AND (b.neg_score, b.run_ms, b.run_id) < ($3, $4, $5) "
                              "ORDER BY b.neg_score DESC, b.run_ms DESC, b.run_id DESC LIMIT $6",
                          {std::string(BoardName(board)), Period(board, week), k.neg_score, k.run_ms, k.run_id,
                           int64_t{n}});
  std::vector<Entry> out;
  for (auto it = before.rows.rbegin(); it != before.rows.rend(); ++it) out.push_back(ToEntry(*it));
  // Ranks count back from the given place, which must already carry its own: with rank 10 and
  // three entries before it, they get 7, 8 and 9.
  for (size_t i = 0; i < out.size(); ++i) out[i].rank = place.rank - static_cast<int64_t>(out.size() - i);
  out.push_back(place);
  for (Entry& e : Page(board, week, k, place.rank, n)) out.push_back(std::move(e));
  return out;
}

int64_t Store::Count(Board board, int64_t week) {
  Rows r = db_->Exec("SELECT count(*) FROM best WHERE board = $1 AND period = $2",
                     {std::string(BoardName(board)), Period(board, week)});
  return Int(r.rows[0][0]);
}

bool Store::Ping() {
  try {
    db_->Exec("SELECT 1");
    return true;
  } catch (const DbError&) {
    return false;
  }
}

}  // namespace zt::server

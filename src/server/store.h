#pragma once
// What the server keeps: players, the runs handed out, their verified results and the
// boards, on either database, through one schema the server creates and migrates.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "server/db.h"

namespace zt::server {

/// The week a moment (ms since 1970, UTC) falls in, counted from Monday 1970-01-05 00:00 UTC.
int64_t WeekOf(int64_t ms);

struct PlayerAuth {
  std::string salt_hex, hash_hex;
  int iterations = 0;
};

struct RunInfo {
  std::string player_id;
  int64_t seed = 0;
  int64_t issued_ms = 0;
};

struct StoredResult {
  std::string player_id;
  int64_t score = 0;
  std::string replay, game_version;
};

/// A place on a board: best score first, then the earlier run, then the run's id.
struct BoardKey {
  int64_t neg_score = INT64_MIN;
  int64_t run_ms = INT64_MIN;
  std::string run_id;
};

struct Entry {
  int64_t rank = 0;
  std::string player_id, name, run_id;
  int64_t score = 0, run_ms = 0;
  BoardKey key() const { return {-score, run_ms, run_id}; }
};

enum class Board { kAllTime, kWeekly };

class Store {
 public:
  explicit Store(std::unique_ptr<Db> db);
  /// Creates the schema or brings it up to date; safe when several servers start at once.
  void Migrate();
  static int SchemaVersion();
  /// The key tokens are signed with: made by the first server, shared by all.
  std::string TokenKey();

  void AddPlayer(const std::string& id, const std::string& name, const PlayerAuth& auth, int64_t now_ms);
  std::optional<PlayerAuth> Auth(const std::string& player_id);
  std::optional<std::string> PlayerName(const std::string& player_id);
  /// False when there is no such player.
  bool RenamePlayer(const std::string& player_id, const std::string& name);
  void AddRun(const std::string& run_id, const std::string& player_id, int64_t seed, int64_t now_ms);
  std::optional<RunInfo> Run(const std::string& run_id);
  std::optional<StoredResult> Result(const std::string& run_id);

  /// Stores the result and the boards it improves, in one transaction. False when the
  /// run already had a result (nothing is changed then).
  bool Record(const std::string& run_id, const RunInfo& run, int64_t score, const std::string& replay,
              const std::string& game_version, double run_seconds, int64_t now_ms);

  /// Up to `limit` entries after `after` (whose rank was `after_rank`).
  std::vector<Entry> Page(Board board, int64_t week, const BoardKey& after, int64_t after_rank, int limit);
  /// The player's entry with its exact rank, and up to n entries either side.
  std::optional<Entry> Place(Board board, int64_t week, const std::string& player_id);
  std::vector<Entry> Around(Board board, int64_t week, const Entry& place, int n);
  /// Entries on a board.
  int64_t Count(Board board, int64_t week);
  bool Ping();
  Db& db() { return *db_; }

 private:
  void Improve(Conn& c, Board board, int64_t week, const RunInfo& run, const std::string& run_id, int64_t score);
  std::unique_ptr<Db> db_;
};

}  // namespace zt::server

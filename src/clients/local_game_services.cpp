/*
 * Takes score reports and answers with the best of them, held in a SQLite table that is opened on
 * first use. Sign-in sets a flag in a posted job, and ReportScore writes a row only once that flag
 * is set. OpenDb is the one way to the database: it checks the file, sets a bad one aside, and
 * falls back to a table in memory. Rows the database refuses go to a list that Best merges with
 * what it reads back. The board version counter tells the screen when to ask Best again.
 */
#include "clients/local_game_services.h"

#include <sqlite3.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <string_view>
#include <utility>

namespace zt {

LocalGameServices::LocalGameServices(LocalGameServicesSettings settings, PostFn post, LogFn log)
    : settings_(std::move(settings)), post_(std::move(post)), log_(std::move(log)) {}

LocalGameServices::~LocalGameServices() {
  // Another provider may have become the active one since, so the pointer is cleared only while it
  // still points here.
  if (games::Social::Active() == this) games::Social::SetActive(nullptr);
  if (db_) sqlite3_close(db_);
}

void LocalGameServices::InitializeInstance(const games::ClientConfiguration& config) {
  // A second call changes nothing: the first configuration stays and the count stays at 1.
  if (initialized_) return;
  initialized_ = true;
  ++initializations_;
  config_ = config;
}

void LocalGameServices::Activate() { games::Social::SetActive(this); }

void LocalGameServices::Authenticate(std::function<void(bool)> done) {
  // Answered on a later frame, as a provider's sign-in never returns at once.
  post_([this, done = std::move(done)] {
    // The flag changes only when the posted job runs, so a score reported before then is not
    // stored.
    signed_in_ = settings_.sign_in_succeeds;
    if (done) done(signed_in_);
  });
}

namespace {

namespace fs = std::filesystem;

// The file is set aside, never deleted, when it is not a leaderboard we can read:
// random bytes, a failed check, or a table of another shape (a newer game's, say).
bool Damaged(sqlite3* db, std::string& why) {
  // True means the file should be moved aside. A failure of another kind, such as a locked file,
  // returns false and leaves the file where it is.
  sqlite3_stmt* st = nullptr;
  int rc = sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &st, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_step(st);
  if (rc != SQLITE_ROW) {
    why = sqlite3_errmsg(db);
    sqlite3_finalize(st);
    // The low byte is the primary code, so an extended one still matches: 779 & 0xff is 11,
    // SQLITE_CORRUPT.
    int code = sqlite3_errcode(db) & 0xff;
    return code == SQLITE_NOTADB || code == SQLITE_CORRUPT;
  }
  const char* first = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
  if (!first || std::string_view(first) != "ok") {
    why = std::string("failed its integrity check: ") + (first ? first : "");
    sqlite3_finalize(st);
    return true;
  }
  sqlite3_finalize(st);
  // An absent table is made below; one that exists must be exactly ours.
  static constexpr std::pair<const char*, const char*> kColumns[] = {
      {"leaderboard", "TEXT"}, {"score", "INTEGER"}, {"date", "TEXT"}};
  // Gives one row per column, with the name at index 1, the type at 2 and the NOT NULL flag at 3.
  // An absent table gives no rows, so n stays 0 and the file passes.
  sqlite3_prepare_v2(db, "PRAGMA main.table_info('scores')", -1, &st, nullptr);
  size_t n = 0;
  bool wrong = false;
  while (st && sqlite3_step(st) == SQLITE_ROW) {
    auto text = [&](int c) {
      const char* t = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
      return std::string(t ? t : "");
    };
    // The bound is tested first, so a fourth column (n = 3) counts as wrong without reading past
    // kColumns.
    if (n >= std::size(kColumns) || text(1) != kColumns[n].first ||
        sqlite3_stricmp(text(2).c_str(), kColumns[n].second) != 0 || sqlite3_column_int(st, 3) != 1) {
      why = "has an unexpected table shape (column " + text(1) + ")";
      wrong = true;
    }
    ++n;
  }
  sqlite3_finalize(st);
  // The loop catches extra columns but not missing ones: two correct columns leave n at 2 with
  // nothing marked wrong.
  if (!wrong && n != 0 && n != std::size(kColumns)) {
    why = "has an unexpected table shape (" + std::to_string(n) + " columns)";
    wrong = true;
  }
  return wrong;
}

// leaderboard.db -> leaderboard.db.damaged-<unix time>, with its WAL companions.
bool MoveAside(const std::string& path, std::string& aside, std::string& error) {
  const std::string stamp = path + ".damaged-" + std::to_string(std::time(nullptr));
  aside = stamp;
  std::error_code ec;
  // Two moves within one second would share a stamp, so the later one gets -1, then -2, and no
  // earlier copy is overwritten.
  for (int n = 1; fs::exists(aside, ec); ++n) aside = stamp + "-" + std::to_string(n);
  fs::rename(path, aside, ec);
  if (ec) {
    error = ec.message();
    return false;
  }
  // A WAL left under the old name would be taken for the fresh file's own. Only the main file's
  // rename decides the result.
  for (const char* suffix : {"-wal", "-shm", "-journal"})
    if (fs::exists(path + suffix, ec)) fs::rename(path + suffix, aside + suffix, ec);
  return true;
}

// Runs on new and existing files alike, and rows already there are kept. With FULL in WAL mode
// each commit is synced, so a stored score survives a power cut.
constexpr const char* kSchema =
    "PRAGMA journal_mode=WAL;"
    "PRAGMA synchronous=FULL;"
    "CREATE TABLE IF NOT EXISTS scores (leaderboard TEXT NOT NULL, score INTEGER NOT NULL, date TEXT NOT NULL);";

}  // namespace

void LocalGameServices::Say(const std::string& line) {
  if (log_) log_("leaderboard: " + line);
}

// Opened at the first score, so a launch that reports none leaves no file behind.
// Whatever goes wrong, the board falls back to memory: this launch's scores still show.
bool LocalGameServices::OpenDb() {
  // One attempt per launch: later calls get the same outcome, even when that is no database at
  // all.
  if (db_tried_) return db_ != nullptr;
  db_tried_ = true;
  const std::string session_only = "; scores will be kept for this session only";
  std::string path;
  if (!settings_.data_dir.empty()) {
    std::error_code ec;
    fs::create_directories(settings_.data_dir, ec);
    path = (fs::path(settings_.data_dir) / "leaderboard.db").string();
    if (ec) {
      Say(path + ": cannot create the folder " + settings_.data_dir + " (" + ec.message() + ")" + session_only);
      path.clear();
    }
  }
  // Closing a null handle does nothing, so this serves the first open and each reopen. After a
  // failed open db_ usually still holds a handle, which the message below reads its error from.
  auto open = [&](const std::string& p) {
    sqlite3_close(db_);
    db_ = nullptr;
    if (sqlite3_open_v2(p.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) return false;
    sqlite3_busy_timeout(db_, 250);
    return true;
  };
  if (!path.empty()) {
    std::string why;
    std::error_code ec;
    // A folder or device under this name is never opened, only moved aside.
    bool foreign = fs::exists(path, ec) && !fs::is_regular_file(path, ec);
    if (foreign) why = "is not a regular file";
    bool opened = !foreign && open(path);
    if (foreign || (opened && Damaged(db_, why))) {
      // Closed before the rename, or the handle would go on using the moved file.
      sqlite3_close(db_);
      db_ = nullptr;
      std::string aside, error;
      if (MoveAside(path, aside, error)) {
        Say(path + ": " + why + "; moved it to " + aside + " and started a fresh file");
        opened = open(path);
      } else {
        Say(path + ": " + why + "; cannot move it aside (" + error + ")" + session_only);
        path.clear();
      }
    }
    // From here an empty path means "use memory", so each failure clears it after saying why.
    if (!path.empty() && (!opened || sqlite3_exec(db_, kSchema, nullptr, nullptr, nullptr) != SQLITE_OK)) {
      Say(path + ": cannot be used (" + (db_ ? sqlite3_errmsg(db_) : "no memory") + ")" + session_only);
      path.clear();
    }
  }
  if (path.empty()) {
    if (!open(":memory:") || sqlite3_exec(db_, kSchema, nullptr, nullptr, nullptr) != SQLITE_OK) {
      sqlite3_close(db_);
      db_ = nullptr;
    }
  }
  return db_ != nullptr;
}

void LocalGameServices::ReportScore(int64_t score, std::string_view leaderboard_id, std::function<void(bool)> done) {
  submissions_.push_back(score);
  bool stored = false;
  // When signed out, nothing is opened and the board version stays as it was.
  if (signed_in_ && OpenDb()) {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char date[16];
    std::strftime(date, sizeof date, "%Y-%m-%d", &tm);
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, "INSERT INTO scores VALUES (?1, ?2, ?3)", -1, &st, nullptr) == SQLITE_OK) {
      // A string_view need not end in a null, so its length is passed. SQLITE_TRANSIENT makes
      // SQLite take its own copy.
      sqlite3_bind_text(st, 1, leaderboard_id.data(), static_cast<int>(leaderboard_id.size()), SQLITE_TRANSIENT);
      sqlite3_bind_int64(st, 2, score);
      sqlite3_bind_text(st, 3, date, -1, SQLITE_TRANSIENT);
      stored = sqlite3_step(st) == SQLITE_DONE;
    }
    sqlite3_finalize(st);
    if (!stored) {
      // A full disk, a file gone read-only: the score still shows this session.
      if (!write_failed_)
        Say(std::string("a score could not be stored (") + sqlite3_errmsg(db_) + "); scores will be kept for this session only");
      write_failed_ = true;
      unstored_.push_back({score, date});
    }
    // Raised for a refused score too, since Best shows it from unstored_.
    ++board_version_;
  }
  if (done) post_([done = std::move(done), stored] { done(stored); });
}

void LocalGameServices::ShowLeaderboardUI() {
  board_open_ = true;
  ++board_version_;
}

std::vector<LocalGameServices::Entry> LocalGameServices::Best() const {
  std::vector<Entry> out;
  // The cast is needed because the first call may open the database, which sets db_ and db_tried_.
  if (const_cast<LocalGameServices*>(this)->OpenDb()) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, "SELECT score, date FROM scores ORDER BY score DESC, rowid ASC LIMIT ?1", -1, &st,
                           nullptr) == SQLITE_OK) {
      sqlite3_bind_int(st, 1, settings_.board_rows);
      while (sqlite3_step(st) == SQLITE_ROW) {
        const char* date = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
        out.push_back({sqlite3_column_int64(st, 0), date ? date : ""});
      }
    }
    sqlite3_finalize(st);
  }
  if (!unstored_.empty()) {
    // Stored rows come first among equal scores: they were reported earlier.
    out.insert(out.end(), unstored_.begin(), unstored_.end());
    // The sort must be stable to keep that order. With two board rows, stored 90 and 70 and
    // unstored 90 give the stored 90, then the unstored 90, and 70 is cut.
    std::stable_sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) { return a.score > b.score; });
    if (out.size() > static_cast<size_t>(std::max(settings_.board_rows, 0))) out.resize(std::max(settings_.board_rows, 0));
  }
  return out;
}

}  // namespace zt

#include "clients/local_game_services.h"

#include <sqlite3.h>

#include <ctime>
#include <filesystem>

namespace zt {

LocalGameServices::LocalGameServices(LocalGameServicesSettings settings, PostFn post, LogFn log)
    : settings_(std::move(settings)), post_(std::move(post)), log_(std::move(log)) {}

LocalGameServices::~LocalGameServices() {
  if (games::Social::Active() == this) games::Social::SetActive(nullptr);
  if (db_) sqlite3_close(db_);
}

void LocalGameServices::InitializeInstance(const games::ClientConfiguration& config) {
  if (initialized_) return;
  initialized_ = true;
  ++initializations_;
  config_ = config;
}

void LocalGameServices::Activate() { games::Social::SetActive(this); }

void LocalGameServices::Authenticate(std::function<void(bool)> done) {
  // Answered on a later frame, as a provider's sign-in never returns at once.
  post_([this, done = std::move(done)] {
    signed_in_ = settings_.sign_in_succeeds;
    if (done) done(signed_in_);
  });
}

// Opened at the first score, so a launch that reports none leaves no file behind.
bool LocalGameServices::OpenDb() {
  if (db_tried_) return db_ != nullptr;
  db_tried_ = true;
  std::string path = ":memory:";
  if (!settings_.data_dir.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(settings_.data_dir, ec);
    path = (std::filesystem::path(settings_.data_dir) / "leaderboard.db").string();
  }
  const char* schema =
      "PRAGMA journal_mode=WAL;"
      "CREATE TABLE IF NOT EXISTS scores (leaderboard TEXT NOT NULL, score INTEGER NOT NULL, date TEXT NOT NULL);";
  if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK || sqlite3_exec(db_, schema, nullptr, nullptr, nullptr) != SQLITE_OK) {
    if (log_) log_(path + ": the leaderboard cannot be stored (" + (db_ ? sqlite3_errmsg(db_) : "no memory") + ")");
    sqlite3_close(db_);
    db_ = nullptr;
  }
  return db_ != nullptr;
}

void LocalGameServices::ReportScore(int64_t score, std::string_view leaderboard_id, std::function<void(bool)> done) {
  submissions_.push_back(score);
  bool stored = false;
  if (signed_in_ && OpenDb()) {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char date[16];
    std::strftime(date, sizeof date, "%Y-%m-%d", &tm);
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, "INSERT INTO scores VALUES (?1, ?2, ?3)", -1, &st, nullptr) == SQLITE_OK) {
      sqlite3_bind_text(st, 1, leaderboard_id.data(), static_cast<int>(leaderboard_id.size()), SQLITE_TRANSIENT);
      sqlite3_bind_int64(st, 2, score);
      sqlite3_bind_text(st, 3, date, -1, SQLITE_TRANSIENT);
      stored = sqlite3_step(st) == SQLITE_DONE;
    }
    sqlite3_finalize(st);
    if (!stored && log_) log_(std::string("leaderboard.db: a score could not be stored (") + sqlite3_errmsg(db_) + ")");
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
  if (!const_cast<LocalGameServices*>(this)->OpenDb()) return out;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db_, "SELECT score, date FROM scores ORDER BY score DESC, rowid ASC LIMIT ?1", -1, &st,
                         nullptr) == SQLITE_OK) {
    sqlite3_bind_int(st, 1, settings_.board_rows);
    while (sqlite3_step(st) == SQLITE_ROW)
      out.push_back({sqlite3_column_int64(st, 0), reinterpret_cast<const char*>(sqlite3_column_text(st, 1))});
  }
  sqlite3_finalize(st);
  return out;
}

}  // namespace zt

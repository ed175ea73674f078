// The store's side that reaches the disk: opening settings.db, and the commit thread
// that stores each frame's writes in one transaction.
#include "settings_store.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/threads.h"

namespace zt {
namespace fs = std::filesystem;

namespace {

// Short, so a second connection holding the file only delays a commit a little;
// whatever fails is retried and kept in memory meanwhile.
constexpr int kBusyTimeoutMs = 250;
// Unsaved values are retried on this period even when nothing new is written.
constexpr auto kRetryInterval = std::chrono::seconds(2);
// Writes that come within this long of the last commit wait out the rest of it and go
// in with whatever else comes meanwhile: a burst of gems costs one sync, not one each,
// and every write is on disk no later than this after it came (a player's gems come
// seconds apart, so each is still committed at once).
constexpr auto kGroupWindow = std::chrono::milliseconds(20);

constexpr const char* kUpsert =
    "INSERT INTO settings(key, value) VALUES(?1, ?2) "
    "ON CONFLICT(key) DO UPDATE SET value = excluded.value";

void Say(const LogFn& log, const std::string& line) {
  if (log) log("settings: " + line);
}

}  // namespace

// Owns the connection once the store is open; only its thread touches it.
class SettingsStore::Committer {
 public:
  // db may be null: the file could not be opened for a full disk, and is opened by the
  // first pass that finds room (what the session wrote meanwhile is then committed).
  Committer(sqlite3* db, std::string path, LogFn log)
      : db_(db), path_(std::move(path)), log_(std::move(log)), failing_(db == nullptr) {
    if (db_) sqlite3_busy_timeout(db_, kBusyTimeoutMs);
  }

  ~Committer() {
    if (thread_.joinable()) {
      {
        std::lock_guard<std::mutex> lk(mu_);
        stop_ = true;
      }
      wake_.notify_one();
      thread_.join();
    }
    DrainLog();
    if (!unstored_.empty()) {
      Say(log_, path_ + ": " + std::to_string(unstored_.size()) +
                    " changed values could not be saved before closing");
    }
    for (sqlite3_stmt* s : {begin_, commit_, rollback_, upsert_}) sqlite3_finalize(s);
    sqlite3_close_v2(db_);
  }

  // The commit thread starts with the first writes: a run that stores nothing (most
  // start-ups, tools, tests) never pays for creating and joining it.
  bool Start() {
    std::string why;
    if (!db_ || Prepare(why)) return true;
    Say(log_, path_ + ": " + why + "; progress will be kept for this session only");
    return false;
  }

  // Frame thread. Holds the lock only to move memory, never across disk work.
  // copy_to, when not empty: copy the file as it is now to there before committing.
  void Hand(Batch& frame, std::string copy_to) {
    bool wake = true;
    {
      std::lock_guard<std::mutex> lk(mu_);
      wake = !waiting_out_;  // else it takes this batch at the window's end anyway
      if (!copy_to.empty()) handed_copy_ = std::move(copy_to);
      if (handed_.size == 0) {
        std::swap(handed_, frame);
      } else {
        // The commit thread is behind: append whole, so frames stay unsplit.
        for (std::size_t i = 0; i < frame.size; ++i) std::swap(handed_.Append(), frame.writes[i]);
      }
      ++requested_;
    }
    frame.size = 0;
    if (!thread_.joinable() && !inline_) StartThread();
    if (inline_) {
      // No thread could be had: commit here, late but stored.
      {
        std::lock_guard<std::mutex> lk(mu_);
        std::swap(handed_, work_);
        if (!handed_copy_.empty()) copy_ = std::move(handed_copy_);
      }
      CommitPass();
      work_.size = 0;
      std::lock_guard<std::mutex> lk(mu_);
      completed_ = requested_;
      return;
    }
    if (wake) wake_.notify_one();
  }

  void Flush() {
    if (!thread_.joinable()) {  // nothing handed yet, or committed inline
      DrainLog();
      return;
    }
    {
      std::unique_lock<std::mutex> lk(mu_);
      const uint64_t ticket = ++requested_;
      urgent_ = true;  // no waiting for company: the caller waits for the disk
      wake_.notify_one();
      done_.wait(lk, [&] { return completed_ >= ticket; });
    }
    DrainLog();
  }

  // Frame thread: passes on what the commit thread had to say. The game's log
  // need not be thread-safe this way.
  void DrainLog() {
    if (!has_lines_.load(std::memory_order_acquire)) return;
    std::vector<std::string> lines;
    {
      std::lock_guard<std::mutex> lk(mu_);
      lines.swap(lines_);
      has_lines_.store(false, std::memory_order_relaxed);
    }
    for (const std::string& line : lines) Say(log_, line);
  }

  uint64_t commits() const { return commits_.load(std::memory_order_relaxed); }

 private:
  void Run() {
    std::unique_lock<std::mutex> lk(mu_);
    for (;;) {
      auto ready = [&] { return stop_ || requested_ != completed_; };
      if (unstored_.empty() && copy_.empty()) {
        wake_.wait(lk, ready);
      } else {
        wake_.wait_for(lk, kRetryInterval, ready);
      }
      if (!stop_ && !urgent_ && std::chrono::steady_clock::now() < last_pass_ + kGroupWindow) {
        waiting_out_ = true;
        wake_.wait_until(lk, last_pass_ + kGroupWindow, [&] { return stop_ || urgent_; });
        waiting_out_ = false;
      }
      urgent_ = false;
      const uint64_t ticket = requested_;
      const bool stopping = stop_;
      // A pass for Flush or a retry may find nothing handed; not swapping then
      // keeps the three batches rotating in step, each warmed the same way.
      if (handed_.size > 0) std::swap(handed_, work_);
      if (!handed_copy_.empty()) copy_ = std::move(handed_copy_);
      lk.unlock();

      if (work_.size > 0 || !unstored_.empty() || !copy_.empty()) {
        last_pass_ = std::chrono::steady_clock::now();
        CommitPass();
      }
      work_.size = 0;

      lk.lock();
      completed_ = ticket;
      done_.notify_all();
      if (stopping) return;
    }
  }

  void StartThread() {
    try {
      thread_ = std::thread([this] { Run(); });
    } catch (const std::system_error& e) {
      Say(log_, path_ + ": cannot start the commit thread (" + e.what() + "); committing on the frame thread");
      inline_ = true;
    }
  }

  // Commit thread: a line for DrainLog.
  void Post(std::string line) {
    std::lock_guard<std::mutex> lk(mu_);
    lines_.push_back(std::move(line));
    has_lines_.store(true, std::memory_order_release);
  }

  bool Step(sqlite3_stmt* s) {
    int rc = sqlite3_step(s);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW && error_.empty()) error_ = sqlite3_errmsg(db_);
    sqlite3_reset(s);
    return rc == SQLITE_DONE || rc == SQLITE_ROW;
  }

  bool Upsert(const std::string& key, const Value& v) {
    sqlite3_bind_text(upsert_, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    if (v.kind == Value::kInt) {
      sqlite3_bind_int(upsert_, 2, v.number);
    } else {
      sqlite3_bind_text(upsert_, 2, v.text.data(), static_cast<int>(v.text.size()),
                        SQLITE_STATIC);
    }
    return Step(upsert_);
  }

  bool Prepare(std::string& why) {
    for (auto [sql, out] : {std::pair{"BEGIN IMMEDIATE", &begin_}, std::pair{"COMMIT", &commit_},
                            std::pair{"ROLLBACK", &rollback_}, std::pair{kUpsert, &upsert_}}) {
      if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, out, nullptr) != SQLITE_OK) {
        why = std::string("cannot prepare statements: ") + sqlite3_errmsg(db_);
        return false;
      }
    }
    return true;
  }

  // VACUUM INTO writes a consistent copy of the database as it is, WAL included.
  bool CopyAside() {
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(db_, "VACUUM INTO ?1", -1, &st, nullptr);
    if (rc == SQLITE_OK) {
      sqlite3_bind_text(st, 1, copy_.c_str(), -1, SQLITE_STATIC);
      rc = sqlite3_step(st);
    }
    if (rc != SQLITE_DONE && error_.empty()) error_ = "cannot copy it to " + copy_ + ": " + sqlite3_errmsg(db_);
    sqlite3_finalize(st);
    if (rc == SQLITE_DONE) {
      copy_.clear();
      return true;
    }
    std::error_code ec;
    fs::remove(copy_, ec);  // a copy cut short by a full disk is no copy
    return false;
  }

  // One transaction for everything taken; values from failed commits go first
  // so this pass's newer values win. Nothing is committed before a copy asked
  // for exists, so a value being replaced is never lost.
  // Commit thread: opens the file a full disk kept closed at launch.
  bool OpenNow() {
    settings_file::Cache found;  // the session already holds what the file had
    settings_file::Opened r = settings_file::Open(path_, found);
    if (r.outcome == settings_file::Outcome::kOk) {
      db_ = r.db;
      sqlite3_busy_timeout(db_, kBusyTimeoutMs);
      if (Prepare(r.problem)) return true;
      r.outcome = settings_file::Outcome::kDamaged;
    }
    if (r.outcome == settings_file::Outcome::kDamaged) {
      // Not a question of room: stop trying, the session keeps its progress.
      for (sqlite3_stmt** st : {&begin_, &commit_, &rollback_, &upsert_}) {
        sqlite3_finalize(*st);
        *st = nullptr;
      }
      sqlite3_close_v2(db_);
      db_ = nullptr;
      given_up_ = true;
      Post(path_ + ": " + r.problem + "; progress will be kept for this session only");
    }
    return false;
  }

  void CommitPass() {
    if (given_up_) {
      unstored_.clear();
      return;
    }
    if (!db_ && !OpenNow()) {
      for (std::size_t i = 0; !given_up_ && i < work_.size; ++i)
        unstored_.insert_or_assign(work_.writes[i].key, work_.writes[i].value);
      return;
    }
    bool ok = copy_.empty() || CopyAside();
    ok = ok && Step(begin_);
    for (auto it = unstored_.begin(); ok && it != unstored_.end(); ++it) {
      ok = Upsert(it->first, it->second);
    }
    for (std::size_t i = 0; ok && i < work_.size; ++i) {
      ok = Upsert(work_.writes[i].key, work_.writes[i].value);
    }
    ok = ok && Step(commit_);

    if (!ok) {
      const bool full = (sqlite3_extended_errcode(db_) & 0xff) == SQLITE_FULL || sqlite3_system_errno(db_) == ENOSPC;
      if (!sqlite3_get_autocommit(db_)) Step(rollback_);
      for (std::size_t i = 0; i < work_.size; ++i) {
        unstored_.insert_or_assign(work_.writes[i].key, work_.writes[i].value);
      }
      // Hands the log's space back where it can, so the retry has room.
      sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
      if (!failing_) {
        Post(path_ + ": cannot save progress (" + (full ? std::string("the disk is full") : error_) +
             "); the game keeps it and saves it as soon as it can");
        failing_ = true;
      }
      error_.clear();
      return;
    }
    unstored_.clear();
    commits_.fetch_add(1, std::memory_order_relaxed);
    if (failing_) {
      Post(path_ + ": progress saved again");
      failing_ = false;
    }
  }

  sqlite3* db_;
  const std::string path_;
  const LogFn log_;
  sqlite3_stmt* begin_ = nullptr;
  sqlite3_stmt* commit_ = nullptr;
  sqlite3_stmt* rollback_ = nullptr;
  sqlite3_stmt* upsert_ = nullptr;

  std::mutex mu_;
  std::condition_variable wake_;
  std::condition_variable done_;
  // Guarded by mu_.
  Batch handed_;
  std::string handed_copy_;
  uint64_t requested_ = 0;
  uint64_t completed_ = 0;
  bool stop_ = false;
  bool urgent_ = false;  // a Flush waits
  bool waiting_out_ = false;  // the commit thread waits out a window
  std::vector<std::string> lines_;
  std::atomic<bool> has_lines_{false};

  // Commit thread only (Hand itself when no thread could be started).
  Batch work_;
  Cache unstored_;  // latest value of each key whose commit failed
  std::string copy_;  // a copy of the file still to be made before the next commit
  bool failing_ = false;
  bool given_up_ = false;  // the file opened later proved unusable: memory only
  std::string error_;
  std::chrono::steady_clock::time_point last_pass_{};  // the last commit's start

  std::atomic<uint64_t> commits_{0};
  std::thread thread_;  // started by the first Hand
  bool inline_ = single_threaded;  // no thread wanted or to be had: Hand commits itself
};

std::unique_ptr<SettingsStore> SettingsStore::InMemory() {
  return std::unique_ptr<SettingsStore>(new SettingsStore());
}

namespace {
// The store holds a few dozen small rows: SQLite's up-front lookaside buffer and bulk
// page cache (some 160 KB per connection, every page of it touched at once) cost the
// start-up more than they can ever save here. The setting is process-wide and only
// taken before SQLite first starts; later it is refused, harmlessly.
void ConfigureSqliteOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    sqlite3_config(SQLITE_CONFIG_LOOKASIDE, 0, 0);
    sqlite3_config(SQLITE_CONFIG_PAGECACHE, nullptr, 0, 0);
  });
}
}  // namespace

std::unique_ptr<SettingsStore> SettingsStore::Open(const std::string& data_dir, LogFn log) {
  namespace sf = settings_file;
  ConfigureSqliteOnce();
  std::unique_ptr<SettingsStore> store(new SettingsStore());
  const fs::path dir = data_dir.empty() ? fs::path(".") : fs::path(data_dir);
  const std::string path = (dir / "settings.db").string();
  store->path_ = path;
  store->log_ = log;
  const std::string session_only = "; progress will be kept for this session only";

  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) {
    Say(log, path + ": cannot create the folder " + dir.string() + " (" + ec.message() + ")" +
                 session_only);
    return store;
  }

  const bool existed = fs::exists(fs::symlink_status(path, ec));
  sf::Opened r = sf::Open(path, store->cache_);
  if (r.outcome == sf::Outcome::kDamaged) {
    std::string aside, error;
    if (!sf::MoveAside(path, aside, error)) {
      Say(log, path + ": " + r.problem + "; cannot move it aside (" + error + ")" + session_only);
      return store;
    }
    Say(log, path + ": " + r.problem + "; moved it to " + aside + " and started a fresh file");
    store->cache_.clear();
    r = sf::Open(path, store->cache_);
  }
  if (r.outcome != sf::Outcome::kOk) {
    const bool read = existed && fs::is_regular_file(path, ec) && sf::LoadReadOnly(path, store->cache_);
    if (!existed) {
      // Nothing was stored yet: say so rather than blame a file that never was, and
      // leave no empty file behind.
      for (const char* suffix : {"", "-wal", "-shm", "-journal"}) fs::remove(path + suffix, ec);
    }
    // A read that may have missed the log's last commits (the read-only fallback does not
    // replay it) must not be written back over them.
    std::error_code wal_ec;
    const bool whole = read && (!fs::exists(path + "-wal", wal_ec) || fs::file_size(path + "-wal", wal_ec) == 0);
    if (r.disk_full && (whole || !existed)) {
      // The session holds all the file had, so what it writes can wait for room and
      // then be stored as it would have been.
      Say(log, path + (existed ? ": cannot be written: the disk is full; the stored progress was read, and new"
                               : ": cannot be created: the disk is full;") +
                   " progress is kept in memory and saved as soon as there is room");
      store->committer_ = std::make_unique<Committer>(nullptr, path, std::move(log));
    } else if (!existed) {
      Say(log, path + ": cannot be created (" + r.problem + ")" + session_only);
    } else if (read) {
      Say(log, path + ": " + r.problem +
                   "; the stored progress was read, but new progress will be kept for this session only");
    } else {
      Say(log, path + ": " + r.problem + session_only);
    }
    return store;
  }

  auto committer = std::make_unique<Committer>(r.db, path, std::move(log));
  if (committer->Start()) store->committer_ = std::move(committer);
  return store;
}

SettingsStore::~SettingsStore() {
  // Writes after the last EndFrame are still progress; commit them as a last batch.
  if (committer_) EndFrame();
}

bool SettingsStore::persistent() const { return committer_ != nullptr; }

uint64_t SettingsStore::commits() const { return committer_ ? committer_->commits() : 0; }

void SettingsStore::EndFrame() {
  if (!committer_) {
    frame_.size = 0;
    return;
  }
  // The copy is handed with the first batch after it was asked for, so it is made
  // before that batch (which replaces the unusable value) is committed.
  const bool copy = !aside_.empty() && !aside_handed_;
  if (frame_.size > 0 || copy) {
    committer_->Hand(frame_, copy ? aside_ : std::string());
    aside_handed_ = aside_handed_ || copy;
  }
  committer_->DrainLog();
}

void SettingsStore::Flush() {
  if (committer_) committer_->Flush();
}

}  // namespace zt

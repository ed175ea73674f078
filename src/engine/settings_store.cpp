#include "settings_store.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace zt {
namespace fs = std::filesystem;

namespace {

// Short, so a second game instance holding the file only delays a commit a
// little; whatever fails is retried and kept in memory meanwhile.
constexpr int kBusyTimeoutMs = 250;
// Opening may wait longer: nothing is running yet.
constexpr int kOpenBusyTimeoutMs = 2000;
// Unsaved values are retried on this period even when nothing new is written.
constexpr auto kRetryInterval = std::chrono::seconds(2);

constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS settings("
    "key TEXT PRIMARY KEY NOT NULL, value NOT NULL) WITHOUT ROWID";
constexpr const char* kUpsert =
    "INSERT INTO settings(key, value) VALUES(?1, ?2) "
    "ON CONFLICT(key) DO UPDATE SET value = excluded.value";

void Say(const LogFn& log, const std::string& line) {
  if (log) log("settings: " + line);
}

// Runs a statement that returns no rows we need.
int Exec(sqlite3* db, const char* sql) {
  return sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

// Statement holder that finalizes on scope exit.
struct Stmt {
  sqlite3_stmt* s = nullptr;
  ~Stmt() { sqlite3_finalize(s); }
  int Prepare(sqlite3* db, const char* sql) {
    return sqlite3_prepare_v3(db, sql, -1, 0, &s, nullptr);
  }
  std::string_view Text(int col) const {
    auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, col));
    return p ? std::string_view(p, sqlite3_column_bytes(s, col)) : std::string_view();
  }
};

enum class Outcome { kOk, kDamaged, kUnavailable };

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

struct Opened {
  sqlite3* db = nullptr;
  Outcome outcome = Outcome::kOk;
  std::string problem;
  std::size_t ignored = 0;  // values neither integer nor text in int range
  std::string first_ignored;
};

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

// Reads every row into the cache; returns SQLITE_DONE when all were read.
template <typename Cache, typename Value>
int LoadRows(sqlite3* db, Cache& cache, Opened& r) {
  Stmt st;
  int rc = st.Prepare(db, "SELECT key, value FROM settings");
  if (rc != SQLITE_OK) return rc;
  while ((rc = sqlite3_step(st.s)) == SQLITE_ROW) {
    std::string_view key = st.Text(0);
    Value v;
    int type = sqlite3_column_type(st.s, 1);
    sqlite3_int64 n = sqlite3_column_int64(st.s, 1);
    if (type == SQLITE_INTEGER && n >= INT_MIN && n <= INT_MAX) {
      v.is_int = true;
      v.number = static_cast<int>(n);
    } else if (type == SQLITE_TEXT) {
      v.text = st.Text(1);
    } else {
      if (r.ignored++ == 0) r.first_ignored = key;
      continue;
    }
    cache.insert_or_assign(std::string(key), std::move(v));
  }
  return rc;
}

// A file that cannot be opened for writing (a read-only or full file system) may
// still be read: the player keeps seeing their progress for the session. Tried
// plainly first, then as immutable, since a WAL file needs a writable -shm beside it.
template <typename Cache, typename Value>
bool LoadReadOnly(const std::string& path, Cache& cache, Opened& r) {
  for (bool immutable : {false, true}) {
    sqlite3* db = nullptr;
    std::string name = immutable ? "file:" + path + "?immutable=1" : path;
    int rc = sqlite3_open_v2(name.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_URI, nullptr);
    std::string why;
    if (rc == SQLITE_OK && CheckShape(db, why) == Shape::kOk) rc = LoadRows<Cache, Value>(db, cache, r);
    else rc = SQLITE_ERROR;
    sqlite3_close(db);
    if (rc == SQLITE_DONE) return true;
    cache.clear();
  }
  return false;
}

template <typename Cache, typename Value>
Opened TryOpen(const std::string& path, Cache& cache) {
  Opened r;
  std::error_code ec;
  fs::file_status status = fs::status(path, ec);
  if (fs::exists(status) && !fs::is_regular_file(status)) {
    r.outcome = Outcome::kDamaged;
    r.problem = "is not a regular file";
    return r;
  }

  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                           nullptr);
  auto fail = [&](int code, std::string what) {
    r.outcome = Classify(code);
    r.problem = std::move(what);
    if (db) r.problem += std::string(": ") + sqlite3_errmsg(db);
    sqlite3_close(db);
    r.db = nullptr;
    return r;
  };
  if (rc != SQLITE_OK) return fail(rc, "cannot open");
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, kOpenBusyTimeoutMs);

  {
    Stmt st;
    if ((rc = st.Prepare(db, "PRAGMA quick_check")) != SQLITE_OK) return fail(rc, "cannot be read");
    rc = sqlite3_step(st.s);
    if (rc != SQLITE_ROW) return fail(rc, "cannot be checked");
    if (st.Text(0) != "ok") {
      std::string first(st.Text(0));
      sqlite3_close(db);
      r.outcome = Outcome::kDamaged;
      r.problem = "failed its integrity check: " + first;
      return r;
    }
  }

  std::string why;
  const Shape shape = CheckShape(db, why);
  if (shape == Shape::kWrong) {
    sqlite3_close(db);
    r.outcome = Outcome::kDamaged;
    r.problem = "has an unexpected table shape (" + why + ")";
    return r;
  }
  {
    Stmt st;
    if ((rc = st.Prepare(db, "PRAGMA journal_mode=WAL")) != SQLITE_OK ||
        (rc = sqlite3_step(st.s)) != SQLITE_ROW) {
      return fail(rc, "cannot switch to WAL");
    }
  }
  if ((rc = Exec(db, "PRAGMA synchronous=FULL")) != SQLITE_OK) return fail(rc, "cannot set sync");
  if (shape == Shape::kAbsent && (rc = Exec(db, kCreateTable)) != SQLITE_OK) {
    return fail(rc, "cannot create the table");
  }

  if ((rc = LoadRows<Cache, Value>(db, cache, r)) != SQLITE_DONE) {
    cache.clear();
    return fail(rc, "cannot load");
  }
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  r.db = db;
  return r;
}

// Renames the file (and its WAL companions, which would otherwise be replayed
// into the fresh file) to settings.db.damaged-<unix time>. Never deletes.
bool MoveAside(const std::string& path, std::string& aside, std::string& error) {
  const std::string stamp = path + ".damaged-" + std::to_string(std::time(nullptr));
  aside = stamp;
  std::error_code ec;
  for (int n = 1; fs::exists(aside, ec) || fs::exists(aside + "-wal", ec); ++n) {
    aside = stamp + "-" + std::to_string(n);
  }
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

}  // namespace

// Owns the connection once the store is open; only its thread touches it.
class SettingsStore::Committer {
 public:
  Committer(sqlite3* db, std::string path, LogFn log)
      : db_(db), path_(std::move(path)), log_(std::move(log)) {}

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
    sqlite3_close(db_);
  }

  // The commit thread starts with the first writes: a run that stores nothing (most
  // start-ups, tools, tests) never pays for creating and joining it.
  bool Start() {
    for (auto [sql, out] : {std::pair{"BEGIN IMMEDIATE", &begin_}, std::pair{"COMMIT", &commit_},
                            std::pair{"ROLLBACK", &rollback_}, std::pair{kUpsert, &upsert_}}) {
      if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, out, nullptr) !=
          SQLITE_OK) {
        Say(log_, path_ + ": cannot prepare statements: " + sqlite3_errmsg(db_) +
                      "; progress will be kept for this session only");
        return false;
      }
    }
    return true;
  }

  // Frame thread. Holds the lock only to move memory, never across disk work.
  void Hand(Batch& frame) {
    {
      std::lock_guard<std::mutex> lk(mu_);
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
      }
      CommitPass();
      work_.size = 0;
      std::lock_guard<std::mutex> lk(mu_);
      completed_ = requested_;
      return;
    }
    wake_.notify_one();
  }

  void Flush() {
    if (!thread_.joinable()) {  // nothing handed yet, or committed inline
      DrainLog();
      return;
    }
    {
      std::unique_lock<std::mutex> lk(mu_);
      const uint64_t ticket = ++requested_;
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
      if (unstored_.empty()) {
        wake_.wait(lk, ready);
      } else {
        wake_.wait_for(lk, kRetryInterval, ready);
      }
      const uint64_t ticket = requested_;
      const bool stopping = stop_;
      // A pass for Flush or a retry may find nothing handed; not swapping then
      // keeps the three batches rotating in step, each warmed the same way.
      if (handed_.size > 0) std::swap(handed_, work_);
      lk.unlock();

      if (work_.size > 0 || !unstored_.empty()) CommitPass();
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
    if (v.is_int) {
      sqlite3_bind_int(upsert_, 2, v.number);
    } else {
      sqlite3_bind_text(upsert_, 2, v.text.data(), static_cast<int>(v.text.size()),
                        SQLITE_STATIC);
    }
    return Step(upsert_);
  }

  // One transaction for everything taken; values from failed commits go first
  // so this pass's newer values win.
  void CommitPass() {
    bool ok = Step(begin_);
    for (auto it = unstored_.begin(); ok && it != unstored_.end(); ++it) {
      ok = Upsert(it->first, it->second);
    }
    for (std::size_t i = 0; ok && i < work_.size; ++i) {
      ok = Upsert(work_.writes[i].key, work_.writes[i].value);
    }
    ok = ok && Step(commit_);

    if (!ok) {
      if (!sqlite3_get_autocommit(db_)) Step(rollback_);
      for (std::size_t i = 0; i < work_.size; ++i) {
        unstored_.insert_or_assign(work_.writes[i].key, work_.writes[i].value);
      }
      if (!failing_) {
        Post(path_ + ": cannot save settings (" + error_ + "); keeping them in memory and retrying");
        failing_ = true;
      }
      error_.clear();
      return;
    }
    unstored_.clear();
    commits_.fetch_add(1, std::memory_order_relaxed);
    if (failing_) {
      Post(path_ + ": settings saved again");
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
  uint64_t requested_ = 0;
  uint64_t completed_ = 0;
  bool stop_ = false;
  std::vector<std::string> lines_;
  std::atomic<bool> has_lines_{false};

  // Commit thread only (Hand itself when no thread could be started).
  Batch work_;
  Cache unstored_;  // latest value of each key whose commit failed
  bool failing_ = false;
  std::string error_;

  std::atomic<uint64_t> commits_{0};
  std::thread thread_;  // started by the first Hand
  bool inline_ = false;  // no thread could be started: Hand commits itself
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
  ConfigureSqliteOnce();
  std::unique_ptr<SettingsStore> store(new SettingsStore());
  const fs::path dir = data_dir.empty() ? fs::path(".") : fs::path(data_dir);
  const std::string path = (dir / "settings.db").string();
  store->path_ = path;
  const std::string session_only = "; progress will be kept for this session only";

  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) {
    Say(log, path + ": cannot create the folder " + dir.string() + " (" + ec.message() + ")" +
                 session_only);
    return store;
  }

  Opened r = TryOpen<Cache, Value>(path, store->cache_);
  if (r.outcome == Outcome::kDamaged) {
    std::string aside, error;
    if (!MoveAside(path, aside, error)) {
      Say(log, path + ": " + r.problem + "; cannot move it aside (" + error + ")" + session_only);
      return store;
    }
    Say(log, path + ": " + r.problem + "; moved it to " + aside + " and started a fresh file");
    store->cache_.clear();
    r = TryOpen<Cache, Value>(path, store->cache_);
  }
  if (r.outcome != Outcome::kOk) {
    std::error_code exists_ec;
    if (fs::is_regular_file(path, exists_ec) && LoadReadOnly<Cache, Value>(path, store->cache_, r)) {
      Say(log, path + ": " + r.problem + "; read the stored values but cannot write" + session_only);
    } else {
      Say(log, path + ": " + r.problem + session_only);
    }
    return store;
  }
  if (r.ignored > 0) {
    Say(log, path + ": ignored " + std::to_string(r.ignored) +
                 " value(s) that are neither an int nor a text, first under key '" +
                 r.first_ignored + "'");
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

std::vector<SettingsStore::Entry> SettingsStore::Entries() const {
  std::vector<Entry> out;
  out.reserve(cache_.size());
  for (const auto& [key, v] : cache_) out.push_back({key, v.is_int, v.number, v.text});
  std::sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
  return out;
}

bool SettingsStore::HasKey(std::string_view key) const { return cache_.find(key) != cache_.end(); }

int SettingsStore::GetInt(std::string_view key, int fallback) const {
  auto it = cache_.find(key);
  return it != cache_.end() && it->second.is_int ? it->second.number : fallback;
}

std::string_view SettingsStore::GetString(std::string_view key) const {
  auto it = cache_.find(key);
  return it != cache_.end() && !it->second.is_int ? std::string_view(it->second.text)
                                                  : std::string_view();
}

SettingsStore::Write& SettingsStore::Queue(std::string_view key) {
  Write& w = frame_.Append();
  w.key.assign(key);
  return w;
}

void SettingsStore::SetInt(std::string_view key, int value) {
  auto it = cache_.find(key);
  if (it == cache_.end()) {
    it = cache_.emplace(std::string(key), Value{}).first;
  } else if (it->second.is_int && it->second.number == value) {
    return;
  }
  ++changes_;
  it->second.is_int = true;
  it->second.number = value;
  it->second.text.clear();
  if (!committer_) return;
  Write& w = Queue(key);
  w.value.is_int = true;
  w.value.number = value;
}

void SettingsStore::SetString(std::string_view key, std::string_view value) {
  auto it = cache_.find(key);
  if (it == cache_.end()) {
    it = cache_.emplace(std::string(key), Value{}).first;
  } else if (!it->second.is_int && it->second.text == value) {
    return;
  }
  ++changes_;
  it->second.is_int = false;
  it->second.number = 0;
  it->second.text.assign(value);
  if (!committer_) return;
  Write& w = Queue(key);
  w.value.is_int = false;
  w.value.text.assign(value);
}

void SettingsStore::EndFrame() {
  if (!committer_) {
    frame_.size = 0;
    return;
  }
  if (frame_.size > 0) committer_->Hand(frame_);
  committer_->DrainLog();
}

void SettingsStore::Flush() {
  if (committer_) committer_->Flush();
}

}  // namespace zt

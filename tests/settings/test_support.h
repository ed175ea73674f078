#pragma once
// Helpers for the settings tests: a temporary data folder, a log catcher and
// a second SQLite connection to look at what really reached the file.
#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/settings_store.h"

namespace zt::test {

class TempDir {
 public:
  TempDir() {
    static std::atomic<int> counter{0};
    path_ = std::filesystem::temp_directory_path() /
            ("zigtail-settings-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }
  std::string db() const { return (path_ / "settings.db").string(); }

 private:
  std::filesystem::path path_;
};

// Also notes lines that arrive on another thread than the one that made it:
// the game's log is not thread-safe.
class LogCatcher {
 public:
  LogFn fn() {
    return [this](std::string_view line) {
      std::lock_guard<std::mutex> lk(mu_);
      lines_.emplace_back(line);
      if (std::this_thread::get_id() != owner_) ++foreign_;
    };
  }
  int foreign_thread_lines() const {
    std::lock_guard<std::mutex> lk(mu_);
    return foreign_;
  }
  std::vector<std::string> lines() const {
    std::lock_guard<std::mutex> lk(mu_);
    return lines_;
  }
  int count(std::string_view needle) const {
    std::lock_guard<std::mutex> lk(mu_);
    int n = 0;
    for (const auto& l : lines_) n += l.find(needle) != std::string::npos;
    return n;
  }

 private:
  mutable std::mutex mu_;
  std::vector<std::string> lines_;
  const std::thread::id owner_ = std::this_thread::get_id();
  int foreign_ = 0;
};

// A plain second connection, as another process would see the file.
class Peer {
 public:
  explicit Peer(const std::string& path) {
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr) != SQLITE_OK) {
      throw std::runtime_error("cannot open " + path);
    }
    sqlite3_busy_timeout(db_, 5000);
  }
  ~Peer() { sqlite3_close(db_); }
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;

  void Exec(const std::string& sql) {
    char* err = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
      std::string msg = err ? err : "?";
      sqlite3_free(err);
      throw std::runtime_error(sql + ": " + msg);
    }
  }

  // "typeof:value" of a key, or "absent"; one statement, so one snapshot.
  std::string Read(const std::string& key) { return ReadMany({key}).front(); }

  std::vector<std::string> ReadMany(const std::vector<std::string>& keys) {
    std::vector<std::string> out(keys.size(), "absent");
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, "SELECT key, typeof(value) || ':' || value FROM settings", -1,
                           &st, nullptr) != SQLITE_OK) {
      throw std::runtime_error(sqlite3_errmsg(db_));
    }
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
      std::string key = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
      for (std::size_t i = 0; i < keys.size(); ++i) {
        if (keys[i] == key) out[i] = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
      }
    }
    sqlite3_finalize(st);
    // A read cut short must not pass for keys that are absent.
    if (rc != SQLITE_DONE) throw std::runtime_error(std::string("read: ") + sqlite3_errstr(rc));
    return out;
  }

 private:
  sqlite3* db_ = nullptr;
};

}  // namespace zt::test

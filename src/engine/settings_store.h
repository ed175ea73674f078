#pragma once
// Settings kept in settings.db (SQLite) behind an in-memory cache.
//
// Reads never touch the disk. Writes of one frame are handed to a commit
// thread at EndFrame and stored in one transaction, so a purchase that writes
// several keys in a frame is stored whole or not at all. Disk faults are
// logged and survived: the cache keeps the session's progress either way.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "../platform/settings.h"
#include "settings_file.h"

namespace zt {

/// Receives one line per problem, always on the thread that drives the store
/// (Open, EndFrame, Flush, destruction); the commit thread's lines wait for it.
using LogFn = std::function<void(std::string_view)>;

class SettingsStore final : public Settings {
 public:
  /// Opens (or creates) data_dir/settings.db and loads it. Never fails: on a
  /// fault it logs, sets a damaged file aside and, as a last resort, runs in
  /// memory (persistent() is then false). A file a full disk keeps from being
  /// created or written is opened later, once there is room (persistent() is
  /// true meanwhile: the session's writes wait for it).
  static std::unique_ptr<SettingsStore> Open(const std::string& data_dir, LogFn log);
  /// No file and no thread; EndFrame only drops the frame's writes.
  static std::unique_ptr<SettingsStore> InMemory();

  /// Commits writes still pending (handed over or not) and joins the thread.
  ~SettingsStore() override;
  SettingsStore(const SettingsStore&) = delete;
  SettingsStore& operator=(const SettingsStore&) = delete;

  bool HasKey(std::string_view key) const override;
  int GetInt(std::string_view key, int fallback = 0) const override;
  std::optional<int> FindInt(std::string_view key) const override;
  /// Logs the key with its stored value; a store with a file copies the file as found
  /// aside before its next commit (once), and commits nothing until that copy exists.
  void Discard(std::string_view key) override;
  std::string_view GetString(std::string_view key) const override;
  void SetInt(std::string_view key, int value) override;
  void SetString(std::string_view key, std::string_view value) override;

  /// Once per frame: hands this frame's writes, if any, to the commit thread.
  /// Does not wait for the disk.
  void EndFrame();
  /// Blocks until everything handed over by EndFrame so far has been committed
  /// (or the attempt failed and was logged). Writes made since the last
  /// EndFrame are not included, so a frame is never split.
  void Flush();

  /// data_dir/settings.db, also when running in memory after a fault; empty
  /// for InMemory().
  std::string path() const { return path_; }
  bool persistent() const;
  /// Transactions committed so far.
  uint64_t commits() const;

  /// Every stored value, sorted by key; the views hold until the next write.
  struct Entry {
    std::string_view key;
    bool is_int;
    int number;
    std::string_view text;
  };
  std::vector<Entry> Entries() const;

 private:
  class Committer;

  using Value = settings_file::Value;
  struct Write {
    std::string key;
    Value value;
  };
  // Slots past `size` keep their string capacity so refilling a batch in the
  // steady state allocates nothing.
  struct Batch {
    // Room for what a frame, or the frames of a commit that runs late, write, so that
    // handing writes on costs a frame no allocation.
    Batch() { writes.reserve(64); }
    std::vector<Write> writes;
    std::size_t size = 0;
    Write& Append() {
      if (size == writes.size()) writes.emplace_back();
      return writes[size++];
    }
  };
  using Cache = settings_file::Cache;

  SettingsStore() = default;
  Write& Queue(std::string_view key);

  Cache cache_;
  LogFn log_;
  std::string aside_;        // where the file as found is (or is to be) copied, once
  bool aside_handed_ = false;  // aside_ has been handed to the commit thread
  Batch frame_;
  std::string path_;
  std::unique_ptr<Committer> committer_;  // null when running in memory
};

}  // namespace zt

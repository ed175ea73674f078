#pragma once
// settings.db as a file, for the settings store: opening and checking it, reading its
// rows into memory, and setting it aside. Nothing here runs on the commit thread.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

struct sqlite3;

namespace zt::settings_file {

/// One stored value as the store keeps it in memory.
struct Value {
  enum Kind : uint8_t { kInt, kText, kOther };
  std::string text;  // the text; for kOther the value as SQL would show it (5000000000, 1.5, x'00ff')
  int number = 0;
  Kind kind = kText;
};

struct KeyHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};
using Cache = std::unordered_map<std::string, Value, KeyHash, std::equal_to<>>;

enum class Outcome { kOk, kDamaged, kUnavailable };

struct Opened {
  sqlite3* db = nullptr;  // open and in WAL mode when outcome is kOk
  Outcome outcome = Outcome::kOk;
  std::string problem;
  bool disk_full = false;  // the fault was a full disk
};

/// Opens path read-write (creating it), checks it and loads every row into cache.
Opened Open(const std::string& path, Cache& cache);

/// Loads path without writing to it (a read-only or full file system). False when it
/// cannot be read either; cache is then empty.
bool LoadReadOnly(const std::string& path, Cache& cache);

/// A name beside path for a copy of it: settings.db.damaged-<unix time>[-n], free now.
std::string AsideName(const std::string& path);

/// Renames path and its WAL companions to AsideName(path). Never deletes.
bool MoveAside(const std::string& path, std::string& aside, std::string& error);

/// v as a reader would recognise it in a log line: 'text', 5000000000, 1.5, x'00ff'.
std::string Shown(const Value& v);

}  // namespace zt::settings_file

#pragma once
// Stored settings: integers and texts by key, kept across launches.
// Reads come from memory; writes are batched per frame by the engine.
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zt {

class Settings {
 public:
  virtual ~Settings() = default;
  virtual bool HasKey(std::string_view key) const = 0;
  /// The integer stored under key (an integer, or a text that is exactly a decimal
  /// integer in 32-bit range, as hand edits and other tools write them), or fallback
  /// when the key is absent or holds anything else.
  virtual int GetInt(std::string_view key, int fallback = 0) const = 0;
  /// The same reading, empty when the key is absent or its value is not such an integer.
  virtual std::optional<int> FindInt(std::string_view key) const {
    if (!HasKey(key)) return std::nullopt;
    const int a = GetInt(key, 0);
    if (a != 0 || GetInt(key, 1) == 0) return a;
    return std::nullopt;
  }
  /// The value under key cannot be used and is about to be replaced by its first-launch
  /// value. A store with a file logs the key with the value as stored and, before it next
  /// writes, keeps a copy of the whole file as found (once per session), so nothing the
  /// player had is lost.
  virtual void Discard(std::string_view /*key*/) {}
  /// The text stored under key, or empty when absent or an integer. Valid until the next write.
  virtual std::string_view GetString(std::string_view key) const = 0;
  /// Writing the value already stored does nothing at all.
  virtual void SetInt(std::string_view key, int value) = 0;
  virtual void SetString(std::string_view key, std::string_view value) = 0;
};

/// s as a 32-bit integer when it is exactly one in decimal: an optional minus sign and
/// digits, nothing before or after.
inline std::optional<int> DecimalInt(std::string_view s) {
  int v = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
  return v;
}

}  // namespace zt

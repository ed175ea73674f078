#pragma once
// Stored settings: integers and texts by key, kept across launches.
// Reads come from memory; writes are batched per frame by the engine.
#include <cstdint>
#include <string>
#include <string_view>

namespace zt {

class Settings {
 public:
  virtual ~Settings() = default;
  virtual bool HasKey(std::string_view key) const = 0;
  /// The integer stored under key, or fallback when the key is absent or holds a text.
  virtual int GetInt(std::string_view key, int fallback = 0) const = 0;
  /// The text stored under key, or empty when absent or an integer. Valid until the next write.
  virtual std::string_view GetString(std::string_view key) const = 0;
  /// Writing the value already stored does nothing at all.
  virtual void SetInt(std::string_view key, int value) = 0;
  virtual void SetString(std::string_view key, std::string_view value) = 0;
  /// Grows at every write that changes a value, so a reader can tell that nothing it read
  /// has moved. 0 from a store that does not count: every read must then look again.
  virtual uint64_t changes() const { return 0; }
};

}  // namespace zt

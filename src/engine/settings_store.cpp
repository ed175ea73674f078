// The store's in-memory side: reads and writes of the cache, and the frame's queue of
// writes the commit thread takes at the end of the frame.
#include "settings_store.h"

#include <algorithm>
#include <string>

namespace zt {

namespace {

void Say(const LogFn& log, const std::string& line) {
  // Calling an empty std::function throws, so a store without a log drops the line here.
  if (log) log("settings: " + line);
}

}  // namespace

std::vector<SettingsStore::Entry> SettingsStore::Entries() const {
  std::vector<Entry> out;
  out.reserve(cache_.size());
  for (const auto& [key, v] : cache_) out.push_back({key, v.kind == Value::kInt, v.number, v.text});
  // The hash map iterates in no fixed order, and HashSettings feeds the entries on as they come,
  // so equal settings need the sort to hash alike.
  std::sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
  return out;
}

bool SettingsStore::HasKey(std::string_view key) const { return cache_.find(key) != cache_.end(); }

int SettingsStore::GetInt(std::string_view key, int fallback) const {
  return FindInt(key).value_or(fallback);
}

std::optional<int> SettingsStore::FindInt(std::string_view key) const {
  auto it = cache_.find(key);
  if (it == cache_.end()) return std::nullopt;
  switch (it->second.kind) {
    case Value::kInt:
      return it->second.number;
    case Value::kText:
      return DecimalInt(it->second.text);
    case Value::kOther:
      // A stored 5000000000 lies outside the int range, was loaded as kOther and ends here, so
      // GetInt answers with the fallback although HasKey is true.
      break;
  }
  return std::nullopt;
}

std::string_view SettingsStore::GetString(std::string_view key) const {
  auto it = cache_.find(key);
  // An integer is not converted: a stored 7 reads as an empty view, just like a missing key. The
  // view points into the cache entry, so a later write to that key can invalidate it.
  return it != cache_.end() && it->second.kind == Value::kText ? std::string_view(it->second.text)
                                                               : std::string_view();
}

void SettingsStore::Discard(std::string_view key) {
  auto it = cache_.find(key);
  if (it == cache_.end()) return;
  std::string line = path_ + ": '" + std::string(key) + "' holds " + settings_file::Shown(it->second) +
                     ", which is not a usable value; it starts again from its first value";
  if (committer_) {
    // The name is picked once, so later discards log the same copy. The cache entry itself stays
    // until a setter replaces it.
    if (aside_.empty()) aside_ = settings_file::AsideName(path_);
    line += ", and the file as found is kept in " + aside_;
  } else if (!path_.empty()) {
    line += "; the file is left as it is";
  }
  Say(log_, line);
}

SettingsStore::Write& SettingsStore::Queue(std::string_view key) {
  // Two writes to one key in a frame take two slots, in call order. The reference must be filled
  // before the next Append, which may reallocate the vector.
  Write& w = frame_.Append();
  w.key.assign(key);
  return w;
}

void SettingsStore::SetInt(std::string_view key, int value) {
  auto it = cache_.find(key);
  if (it == cache_.end()) {
    it = cache_.emplace(std::string(key), Value{}).first;
  } else if (it->second.kind == Value::kInt && it->second.number == value) {
    return;
  }
  it->second.kind = Value::kInt;
  it->second.number = value;
  it->second.text.clear();
  if (!committer_) return;
  Write& w = Queue(key);
  w.value.kind = Value::kInt;
  w.value.number = value;
}

void SettingsStore::SetString(std::string_view key, std::string_view value) {
  auto it = cache_.find(key);
  if (it == cache_.end()) {
    it = cache_.emplace(std::string(key), Value{}).first;
  } else if (it->second.kind == Value::kText && it->second.text == value) {
    return;
  }
  it->second.kind = Value::kText;
  it->second.number = 0;
  it->second.text.assign(value);
  if (!committer_) return;
  Write& w = Queue(key);
  w.value.kind = Value::kText;
  w.value.text.assign(value);
}

}  // namespace zt

// nlohmann-json reads the text and hands each value over as an event. Children of an
// open array or object are gathered on a scratch stack and copied into the arena in
// one piece once the container closes.
#include "engine/json_doc.h"

#include <algorithm>
#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

namespace zt {

class JsonBuilder : public nlohmann::json_sax<nlohmann::json> {
 public:
  explicit JsonBuilder(JsonDoc& doc) : doc_(doc) {}

  bool null() override { return Add(JsonValue{}); }
  bool boolean(bool b) override {
    JsonValue v = Of(JsonValue::Kind::kBool);
    v.bool_ = b;
    return Add(v);
  }
  bool number_integer(number_integer_t i) override {
    JsonValue v = Of(JsonValue::Kind::kInt);
    v.int_ = i;
    return Add(v);
  }
  bool number_unsigned(number_unsigned_t u) override {
    JsonValue v = Of(JsonValue::Kind::kUnsigned);
    v.uint_ = u;
    return Add(v);
  }
  bool number_float(number_float_t d, const string_t&) override {
    JsonValue v = Of(JsonValue::Kind::kFloat);
    v.double_ = d;
    return Add(v);
  }
  bool string(string_t& s) override {
    JsonValue v = Of(JsonValue::Kind::kString);
    v.str_ = Copy(s).data();
    v.size_ = static_cast<uint32_t>(s.size());
    return Add(v);
  }
  bool binary(binary_t&) override { return false; }  // JSON text has none

  bool start_array(size_t) override {
    open_.push_back({false, elems_.size(), key_});
    return true;
  }
  bool end_array() override {
    Open o = Close();
    JsonValue v = Of(JsonValue::Kind::kArray);
    v.size_ = static_cast<uint32_t>(elems_.size() - o.first);
    v.elems_ = Keep(elems_.data() + o.first, v.size_);
    elems_.resize(o.first);
    key_ = o.key;
    return Add(v);
  }

  bool start_object(size_t) override {
    open_.push_back({true, members_.size(), key_});
    return true;
  }
  bool key(string_t& k) override {
    key_ = Copy(k);
    return true;
  }
  bool end_object() override {
    Open o = Close();
    auto first = members_.begin() + static_cast<ptrdiff_t>(o.first);
    auto last = members_.end();
    // Sorted by key, stably; of a key given twice the last value stays. Most objects
    // hold a handful of members: sorting those in place spares the buffer stable_sort
    // allocates for each.
    auto by_key = [](const JsonMember& a, const JsonMember& b) { return a.key < b.key; };
    if (last - first <= 16) {
      for (auto it = first; it != last; ++it) std::rotate(std::upper_bound(first, it, *it, by_key), it, it + 1);
    } else {
      std::stable_sort(first, last, by_key);
    }
    auto out = first;
    for (auto it = first; it != last; ++it)
      if (it + 1 == last || it[1].key != it->key) *out++ = *it;
    JsonValue v = Of(JsonValue::Kind::kObject);
    v.size_ = static_cast<uint32_t>(out - first);
    v.members_ = Keep(members_.data() + o.first, v.size_);
    members_.resize(o.first);
    key_ = o.key;
    return Add(v);
  }

  bool parse_error(size_t position, const std::string&, const nlohmann::json::exception& e) override {
    fault_at_ = position;
    fault_ = e.what();
    return false;
  }

  /// "malformed JSON at line L, column C: reason", the place in bytes, from 1.
  std::string Fault(std::string_view text, size_t* line_out, size_t* column_out) const {
    // The library counts what it read up to and including the faulty byte.
    size_t at = std::min(fault_at_ > 0 ? fault_at_ - 1 : 0, text.size());
    size_t line = 1, line_start = 0;
    for (size_t i = 0; i < at; ++i)
      if (text[i] == '\n') {
        ++line;
        line_start = i + 1;
      }
    *line_out = line;
    *column_out = at - line_start + 1;
    // Its message starts with its own tag and, for syntax, its own count of the place:
    // only the reason stays.
    std::string why = fault_;
    if (size_t tag = why.find("] "); tag != std::string::npos) why.erase(0, tag + 2);
    if (why.rfind("parse error", 0) == 0)
      if (size_t reason = why.find(": "); reason != std::string::npos) why.erase(0, reason + 2);
    return "malformed JSON at line " + std::to_string(line) + ", column " + std::to_string(*column_out) + ": " + why;
  }

 private:
  struct Open {
    bool object;
    size_t first;          // its first child on the scratch stack
    std::string_view key;  // the key it stands under in its own parent
  };

  static JsonValue Of(JsonValue::Kind kind) {
    JsonValue v;
    v.kind_ = kind;
    return v;
  }

  Open Close() {
    Open o = open_.back();
    open_.pop_back();
    return o;
  }

  bool Add(const JsonValue& v) {
    if (open_.empty()) doc_.root_ = v;
    else if (open_.back().object) members_.push_back({key_, v});
    else elems_.push_back(v);
    return true;
  }

  std::string_view Copy(std::string_view s) {
    char* at = static_cast<char*>(doc_.arena_.allocate(s.size() + 1, 1));
    std::copy(s.begin(), s.end(), at);
    at[s.size()] = '\0';
    return {at, s.size()};
  }

  template <class T> const T* Keep(const T* first, size_t n) {
    if (n == 0) return nullptr;
    T* at = static_cast<T*>(doc_.arena_.allocate(n * sizeof(T), alignof(T)));
    std::uninitialized_copy(first, first + n, at);
    return at;
  }

  JsonDoc& doc_;
  std::vector<Open> open_;
  std::vector<JsonValue> elems_;
  std::vector<JsonMember> members_;
  std::string_view key_;
  size_t fault_at_ = 0;
  std::string fault_;
};

JsonDoc::JsonDoc(std::string_view text) {
  JsonBuilder builder(*this);
  if (!nlohmann::json::sax_parse(text.begin(), text.end(), &builder)) {
    size_t line = 0, column = 0;
    std::string what = builder.Fault(text, &line, &column);
    throw JsonError(what, line, column);
  }
}

const JsonValue* JsonValue::Find(std::string_view key) const {
  if (kind_ != Kind::kObject) return nullptr;
  const JsonMember* first = members_;
  const JsonMember* last = members_ + size_;
  auto it = std::lower_bound(first, last, key, [](const JsonMember& m, std::string_view k) { return m.key < k; });
  return it != last && it->key == key ? &it->value : nullptr;
}

}  // namespace zt

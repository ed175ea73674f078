// RapidJSON reads the text and hands each value over as an event. Whatever it does
// not take as it is goes to nlohmann-json, whose reading stands: it refuses what is not
// RFC 8259 JSON, and names the line and column of the fault. Children of an open array
// or object are gathered on a scratch stack and copied into the arena in one piece once
// the container closes.
#include "engine/json_doc.h"

#include <algorithm>
#include <memory>
#include <vector>

#include <nlohmann/json.hpp>
#include <rapidjson/reader.h>

namespace zt {

class JsonBuilder {
 public:
  explicit JsonBuilder(JsonDoc& doc) : doc_(doc) {}

  bool Null() { return Add(JsonValue{}); }
  bool Bool(bool b) {
    JsonValue v = Of(JsonValue::Kind::kBool);
    v.bool_ = b;
    return Add(v);
  }
  bool Int(int64_t i) {
    JsonValue v = Of(JsonValue::Kind::kInt);
    v.int_ = i;
    return Add(v);
  }
  bool Unsigned(uint64_t u) {
    JsonValue v = Of(JsonValue::Kind::kUnsigned);
    v.uint_ = u;
    return Add(v);
  }
  bool Float(double d) {
    JsonValue v = Of(JsonValue::Kind::kFloat);
    v.double_ = d;
    return Add(v);
  }
  // `copy`: false when the text already lies in the document's arena.
  bool String(std::string_view s, bool copy = true) {
    JsonValue v = Of(JsonValue::Kind::kString);
    v.str_ = copy ? Copy(s).data() : s.data();
    v.size_ = static_cast<uint32_t>(s.size());
    return Add(v);
  }

  bool StartArray() {
    open_.push_back({false, elems_.size(), key_});
    return true;
  }
  bool EndArray() {
    Open o = Close();
    JsonValue v = Of(JsonValue::Kind::kArray);
    v.size_ = static_cast<uint32_t>(elems_.size() - o.first);
    v.elems_ = Keep(elems_.data() + o.first, v.size_);
    elems_.resize(o.first);
    key_ = o.key;
    return Add(v);
  }

  bool StartObject() {
    open_.push_back({true, members_.size(), key_});
    return true;
  }
  bool Key(std::string_view k, bool copy = true) {
    key_ = copy ? Copy(k) : k;
    return true;
  }
  bool EndObject() {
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
};

namespace {

// RapidJSON's events. It takes integers in the ranges it knows; a minus sign is what
// makes one signed, "-0" included, as with nlohmann.
struct RapidEvents {
  JsonBuilder& b;
  bool Null() { return b.Null(); }
  bool Bool(bool v) { return b.Bool(v); }
  bool Int(int v) { return b.Int(v); }
  bool Int64(int64_t v) { return b.Int(v); }
  bool Uint(unsigned v) { return b.Unsigned(v); }
  bool Uint64(uint64_t v) { return b.Unsigned(v); }
  bool Double(double v) { return b.Float(v); }
  bool RawNumber(const char*, rapidjson::SizeType, bool) { return false; }  // not asked for
  // Read in place: a text is unescaped where it stands, in the document's own copy.
  bool String(const char* s, rapidjson::SizeType n, bool copy) { return b.String({s, n}, copy); }
  bool Key(const char* s, rapidjson::SizeType n, bool copy) { return b.Key({s, n}, copy); }
  bool StartObject() { return b.StartObject(); }
  bool EndObject(rapidjson::SizeType) { return b.EndObject(); }
  bool StartArray() { return b.StartArray(); }
  bool EndArray(rapidjson::SizeType) { return b.EndArray(); }
};

// RapidJSON lets a lone low surrogate (\uDC00 to \uDFFF) through, which nlohmann
// refuses: a text with a \uD... escape goes to nlohmann. None is in a scene file.
bool LeftToNlohmann(std::string_view text) {
  for (size_t at = text.find("\\u"); at != std::string_view::npos; at = text.find("\\u", at + 2))
    if (at + 2 < text.size() && (text[at + 2] == 'd' || text[at + 2] == 'D')) return true;
  return false;
}

// nlohmann's events, and the place and reason of its refusal.
class NlohmannEvents : public nlohmann::json_sax<nlohmann::json> {
 public:
  explicit NlohmannEvents(JsonBuilder& b) : b_(b) {}

  bool null() override { return b_.Null(); }
  bool boolean(bool v) override { return b_.Bool(v); }
  bool number_integer(number_integer_t v) override { return b_.Int(v); }
  bool number_unsigned(number_unsigned_t v) override { return b_.Unsigned(v); }
  bool number_float(number_float_t v, const string_t&) override { return b_.Float(v); }
  bool string(string_t& s) override { return b_.String(s); }
  bool binary(binary_t&) override { return false; }  // JSON text has none
  bool start_array(size_t) override { return b_.StartArray(); }
  bool end_array() override { return b_.EndArray(); }
  bool start_object(size_t) override { return b_.StartObject(); }
  bool key(string_t& k) override { return b_.Key(k); }
  bool end_object() override { return b_.EndObject(); }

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
  JsonBuilder& b_;
  size_t fault_at_ = 0;
  std::string fault_;
};

}  // namespace

JsonDoc::JsonDoc(std::string_view text) {
  if (!LeftToNlohmann(text)) {
    // A copy of the text, ended by a NUL, to be read in place.
    char* own = static_cast<char*>(arena_.allocate(text.size() + 1, 1));
    std::copy(text.begin(), text.end(), own);
    own[text.size()] = '\0';
    JsonBuilder builder(*this);
    RapidEvents events{builder};
    rapidjson::InsituStringStream in(own);
    rapidjson::Reader reader;
    constexpr unsigned kStrict = rapidjson::kParseInsituFlag | rapidjson::kParseValidateEncodingFlag |
                                 rapidjson::kParseFullPrecisionFlag | rapidjson::kParseIterativeFlag;
    if (!reader.Parse<kStrict>(in, events).IsError()) return;
    arena_.release();
  }
  JsonBuilder builder(*this);
  NlohmannEvents events(builder);
  if (!nlohmann::json::sax_parse(text.begin(), text.end(), &events)) {
    size_t line = 0, column = 0;
    std::string what = events.Fault(text, &line, &column);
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

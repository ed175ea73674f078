// simdjson's On-Demand reader reads the text, and each value is visited once, in order.
// Children of an open array or object are gathered on a scratch stack and copied into
// the arena in one piece once the container closes.
#include "engine/json_doc.h"

#include <algorithm>
#include <memory>
#include <vector>

#include <simdjson.h>

#include "platform/utf8.h"

namespace zt {

namespace od = simdjson::ondemand;

namespace {
// Far deeper than any scene (the loader takes 64 levels), and shallow enough for the
// stack: a value inside is read by a call of its own.
constexpr int kMaxDepth = 1024;
}  // namespace

class JsonBuilder {
 public:
  JsonBuilder(JsonDoc& doc, std::string_view text) : doc_(doc), text_(text) {}

  void Read() {
    // Room past the end, for the reader's wide loads.
    simdjson::padded_string padded(text_);
    data_ = padded.data();
    od::parser parser;
    od::document document;
    if (auto e = parser.iterate(padded).get(document)) Fault(e, nullptr);
    document_ = &document;
    // The root as a value: read as the document itself, an object or array would be
    // checked against the text's last bracket before a byte of it is read.
    od::value root;
    simdjson::error_code e = document.get_value().get(root);
    if (e == simdjson::SCALAR_DOCUMENT_AS_VALUE) doc_.root_ = Value(document);
    else if (!e) doc_.root_ = Value(root);
    else Fault(e, nullptr);
    // What follows the value is not part of it.
    const char* after = nullptr;
    if (!document.current_location().get(after)) Fault(after, "expected end of input");
  }

 private:
  // Reads one value: the document's own or one inside it.
  template <class V> JsonValue Value(V& v) {
    od::json_type type;
    Check(v.type().get(type));
    const char* at = Place();
    JsonValue out;
    switch (type) {
      case od::json_type::object: return ReadObject(v);
      case od::json_type::array: return ReadArray(v);
      case od::json_type::string: {
        std::string_view s;
        Check(v.get_string().get(s), at);
        out.kind_ = JsonValue::Kind::kString;
        out.str_ = Copy(s).data();
        out.size_ = static_cast<uint32_t>(s.size());
        return out;
      }
      case od::json_type::number: return Number(v, at);
      case od::json_type::boolean:
        out.kind_ = JsonValue::Kind::kBool;
        Check(v.get_bool().get(out.bool_), at);
        return out;
      case od::json_type::null: {
        bool null = false;
        Check(v.is_null().get(null), at);
        if (!null) Fault(at, "expected null");
        return out;
      }
    }
    return out;
  }

  template <class V> JsonValue ReadObject(V& v) {
    Nesting nest(*this);
    od::object object;
    Check(v.get_object().get(object));
    size_t first = members_.size();
    for (auto field : object) {
      od::field f;
      std::string_view key;
      Check(std::move(field).get(f));
      Check(f.unescaped_key().get(key));  // stays valid while the document is read
      od::value inner = f.value();
      JsonValue value = Value(inner);
      // A key given twice keeps its last value, in the place where it came first.
      auto same = std::find_if(members_.begin() + static_cast<ptrdiff_t>(first), members_.end(),
                               [&](const JsonMember& m) { return m.key == key; });
      if (same != members_.end()) same->value = value;
      else members_.push_back({Copy(key), value});
    }
    JsonValue out;
    out.kind_ = JsonValue::Kind::kObject;
    out.members_ = Take(members_, first, out.size_);
    return out;
  }

  template <class V> JsonValue ReadArray(V& v) {
    Nesting nest(*this);
    od::array array;
    Check(v.get_array().get(array));
    size_t first = elems_.size();
    for (auto element : array) {
      od::value inner;
      Check(std::move(element).get(inner));
      elems_.push_back(Value(inner));
    }
    JsonValue out;
    out.kind_ = JsonValue::Kind::kArray;
    out.elems_ = Take(elems_, first, out.size_);
    return out;
  }

  // A whole number that fits 64 bits keeps its kind: unsigned unless written with a
  // minus sign (so -0 is a signed 0). Anything else is a double; past 64 bits too.
  template <class V> JsonValue Number(V& v, const char* at) {
    JsonValue out;
    od::number_type type;
    Check(v.get_number_type().get(type), at);
    if (type == od::number_type::signed_integer) {
      Check(v.get_int64().get(out.int_), at);
      out.kind_ = *at == '-' ? JsonValue::Kind::kInt : JsonValue::Kind::kUnsigned;
    } else if (type == od::number_type::unsigned_integer && !v.get_uint64().get(out.uint_)) {
      out.kind_ = JsonValue::Kind::kUnsigned;
    } else {
      Check(v.get_double().get(out.double_), at);
      out.kind_ = JsonValue::Kind::kFloat;
    }
    return out;
  }

  // Where the reader stands, or null at the end of the text.
  const char* Place() {
    const char* at = nullptr;
    return document_ && !document_->current_location().get(at) ? at : nullptr;
  }

  struct Nesting {
    explicit Nesting(JsonBuilder& b) : builder(b) {
      if (++builder.depth_ > kMaxDepth) builder.Fault(builder.Place(), "nested deeper than " + std::to_string(kMaxDepth) + " levels");
    }
    ~Nesting() { --builder.depth_; }
    JsonBuilder& builder;
  };

  void Check(simdjson::error_code e, const char* at = nullptr) {
    if (e) Fault(e, at);
  }

  // The reader places a fault in the text's structure itself. Of a fault in a text or
  // a number it knows the value; of bad UTF-8 or a bare control character in a text it
  // knows neither, and the first one is looked for here.
  [[noreturn]] void Fault(simdjson::error_code e, const char* at) {
    // A word that starts like true, false or null but is none of them reads as one of
    // the wrong kind; say what was expected instead.
    std::string why = e == simdjson::INCORRECT_TYPE
                          ? "expected a value (true, false, null, a number, a text, an array or an object)"
                          : simdjson::error_message(e);
    if (e == simdjson::UTF8_ERROR) {
      at = data_ + utf8::FirstInvalid(text_);
    } else if (e == simdjson::UNESCAPED_CHARS) {
      at = data_ + FirstBareControl();
    } else if (e == simdjson::INCOMPLETE_ARRAY_OR_OBJECT) {
      at = nullptr;  // the end of the text
    } else if (!at) {
      at = Place();
    }
    Fault(at, why);
  }

  [[noreturn]] void Fault(const char* at, const std::string& why) {
    size_t offset = at ? static_cast<size_t>(at - data_) : text_.size();
    offset = std::min(offset, text_.size());
    size_t line = 1, line_start = 0;
    for (size_t i = 0; i < offset; ++i)
      if (text_[i] == '\n') {
        ++line;
        line_start = i + 1;
      }
    size_t column = offset - line_start + 1;
    throw JsonError("malformed JSON at line " + std::to_string(line) + ", column " + std::to_string(column) + ": " + why,
                    line, column);
  }

  // The first byte below 0x20 inside a text.
  size_t FirstBareControl() const {
    bool in_text = false;
    for (size_t i = 0; i < text_.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(text_[i]);
      if (!in_text) in_text = c == '"';
      else if (c == '\\') ++i;
      else if (c == '"') in_text = false;
      else if (c < 0x20) return i;
    }
    return text_.size();
  }

  std::string_view Copy(std::string_view s) {
    char* at = static_cast<char*>(doc_.arena_.allocate(s.size() + 1, 1));
    std::copy(s.begin(), s.end(), at);
    at[s.size()] = '\0';
    return {at, s.size()};
  }

  // The children gathered on `scratch` since `first`, moved into the arena as one run;
  // `n` is how many.
  template <class T> const T* Take(std::vector<T>& scratch, size_t first, uint32_t& n) {
    n = static_cast<uint32_t>(scratch.size() - first);
    T* at = nullptr;
    if (n > 0) {
      at = static_cast<T*>(doc_.arena_.allocate(n * sizeof(T), alignof(T)));
      std::uninitialized_copy(scratch.begin() + static_cast<ptrdiff_t>(first), scratch.end(), at);
    }
    scratch.resize(first);
    return at;
  }


  JsonDoc& doc_;
  std::string_view text_;
  const char* data_ = nullptr;  // the padded copy the reader reads
  od::document* document_ = nullptr;
  int depth_ = 0;
  std::vector<JsonValue> elems_;
  std::vector<JsonMember> members_;
};

JsonDoc::JsonDoc(std::string_view text) {
  // A byte-order mark is no part of the value.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  JsonBuilder(*this, text).Read();
}

const JsonValue* JsonValue::Find(std::string_view key) const {
  if (kind_ != Kind::kObject) return nullptr;
  for (const JsonMember& m : members())
    if (m.key == key) return &m.value;
  return nullptr;
}

}  // namespace zt

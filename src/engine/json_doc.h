#pragma once
// A read-only JSON document for scene and template files. simdjson reads the text (and
// refuses what is not RFC 8259 JSON, invalid UTF-8 and numbers too large for a double
// included); its values are kept here in one arena, each container one contiguous run.
// Scene files are most of a start-up's reading: simdjson reads them in a fifth of the
// instructions nlohmann-json takes.
//
// Members of an object are kept in the order written, and a key given twice keeps its
// last value, in the place where it came first.
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/compat.h"

namespace zt {

struct JsonMember;

class JsonValue {
 public:
  enum class Kind : uint8_t { kNull, kBool, kInt, kUnsigned, kFloat, kString, kArray, kObject };

  Kind kind() const { return kind_; }
  bool is_null() const { return kind_ == Kind::kNull; }
  bool is_bool() const { return kind_ == Kind::kBool; }
  bool is_number() const { return kind_ == Kind::kInt || kind_ == Kind::kUnsigned || kind_ == Kind::kFloat; }
  /// A whole number written without fraction or exponent that fits 64 bits, signed or not.
  bool is_integer() const { return kind_ == Kind::kInt || kind_ == Kind::kUnsigned; }
  /// An integer written without a minus sign (0 to 2^64-1).
  bool is_unsigned() const { return kind_ == Kind::kUnsigned; }
  /// A number with a fraction or an exponent, or an integer too large for 64 bits.
  bool is_float() const { return kind_ == Kind::kFloat; }
  bool is_string() const { return kind_ == Kind::kString; }
  bool is_array() const { return kind_ == Kind::kArray; }
  bool is_object() const { return kind_ == Kind::kObject; }

  /// Elements of an array, members of an object; 0 for anything else.
  size_t size() const { return kind_ == Kind::kArray || kind_ == Kind::kObject ? size_ : 0; }
  /// Element i of an array (i < size()).
  const JsonValue& operator[](size_t i) const { return elems_[i]; }
  std::span<const JsonValue> elements() const {
    return kind_ == Kind::kArray ? std::span<const JsonValue>(elems_, size_) : std::span<const JsonValue>();
  }
  /// In the order written.
  std::span<const JsonMember> members() const;
  /// The member's value, or null when this is not an object or has no such key.
  const JsonValue* Find(std::string_view key) const;
  bool Contains(std::string_view key) const { return Find(key) != nullptr; }

  /// The unescaped text of a string; empty for anything else.
  std::string_view text() const { return kind_ == Kind::kString ? std::string_view(str_, size_) : std::string_view(); }
  bool as_bool() const { return kind_ == Kind::kBool && bool_; }
  /// An integer's value (an unsigned one above 2^63-1 wraps, as a cast would); 0 otherwise.
  int64_t as_int64() const { return kind_ == Kind::kInt ? int_ : kind_ == Kind::kUnsigned ? static_cast<int64_t>(uint_) : 0; }
  /// An integer's value (a negative one wraps, as a cast would); 0 otherwise.
  uint64_t as_uint64() const { return kind_ == Kind::kUnsigned ? uint_ : kind_ == Kind::kInt ? static_cast<uint64_t>(int_) : 0; }
  /// Any number as a double; 0 otherwise.
  double as_double() const;

 private:
  friend class JsonBuilder;
  Kind kind_ = Kind::kNull;
  uint32_t size_ = 0;  // string bytes, array elements, object members
  union {
    bool bool_;
    int64_t int_ = 0;
    uint64_t uint_;
    double double_;
    const char* str_;
    const JsonValue* elems_;
    const JsonMember* members_;
  };
};

struct JsonMember {
  std::string_view key;
  JsonValue value;
};

inline std::span<const JsonMember> JsonValue::members() const {
  return kind_ == Kind::kObject ? std::span<const JsonMember>(members_, size_) : std::span<const JsonMember>();
}

inline double JsonValue::as_double() const {
  switch (kind_) {
    case Kind::kFloat: return double_;
    case Kind::kInt: return static_cast<double>(int_);
    case Kind::kUnsigned: return static_cast<double>(uint_);
    default: return 0;
  }
}

/// A document that cannot be read; what() is one phrase such as "malformed JSON at
/// line 3, column 7: The JSON document has an improper structure: ..." (the place in
/// bytes, from 1: the value or the byte at fault).
struct JsonError : std::runtime_error {
  JsonError(const std::string& what, size_t line_, size_t column_)
      : std::runtime_error(what), line(line_), column(column_) {}
  size_t line, column;
};

class JsonDoc {
 public:
  /// Reads `text`. Throws JsonError.
  explicit JsonDoc(std::string_view text);
  JsonDoc(const JsonDoc&) = delete;
  JsonDoc& operator=(const JsonDoc&) = delete;

  const JsonValue& root() const { return root_; }

 private:
  friend class JsonBuilder;
  pmr::monotonic_buffer_resource arena_{16 * 1024};  // every container and text
  JsonValue root_;
};

}  // namespace zt

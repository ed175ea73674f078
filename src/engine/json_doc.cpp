// Recursive descent over the text, with the depth bounded. Children of an array or an
// object are gathered on a scratch stack and copied into the arena in one piece once
// the container closes, so each container is one contiguous run and nothing is
// allocated per node. The text of std::string ends in a NUL, which serves as the
// sentinel: a NUL before the end is refused wherever it stands.
#include "engine/json_doc.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <limits>

#include "platform/compat.h"

namespace zt {

namespace {

// Bytes that may stand in a text as they are: printable ASCII other than '"' and '\'.
struct PlainTable {
  bool plain[256] = {};
  constexpr PlainTable() {
    for (int c = 0x20; c < 0x80; ++c) plain[c] = c != '"' && c != '\\';
  }
};
constexpr PlainTable kPlain;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Keys are a few bytes long: comparing them in place beats a call to memcmp.
bool KeyLess(std::string_view a, std::string_view b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]);
  return a.size() < b.size();
}

bool KeyEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return false;
  return true;
}

// Powers of ten a double holds exactly.
constexpr double kExactPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                  1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

class JsonParser {
 public:
  explicit JsonParser(JsonDoc& doc)
      : doc_(doc), begin_(doc.text_.data()), p_(begin_), end_(begin_ + doc.text_.size()) {
    // Nodes take about twice the text. Blocks stay below malloc's threshold for mapping
    // memory of its own, so a document's memory, once freed, serves what comes next.
    next_block_ = std::min(kMaxBlock, doc.text_.size() * 2 + 4096);
    values_.reserve(64);
    members_.reserve(64);
  }

  void Run() {
    if (doc_.text_.size() >= std::numeric_limits<uint32_t>::max()) Fail(begin_, "unreadable", "the file is too large");
    if (end_ - p_ >= 3 && std::memcmp(p_, "\xEF\xBB\xBF", 3) == 0) p_ += 3;  // a byte order mark
    SkipSpace();
    if (p_ == end_) Fail(p_, "malformed", "the file holds no JSON value");
    ParseValue(doc_.root_, 0);
    SkipSpace();
    if (p_ != end_) Fail(p_, "malformed", "text after the end of the document");
  }

 private:
  [[noreturn]] void Fail(const char* at, const char* adjective, const std::string& reason) {
    size_t line = 1, column = 1;
    for (const char* q = begin_; q < at; ++q) {
      if (*q == '\n') {
        ++line;
        column = 1;
      } else {
        ++column;
      }
    }
    throw JsonError(std::string(adjective) + " JSON at line " + std::to_string(line) + ", column " +
                        std::to_string(column) + ": " + reason,
                    line, column);
  }
  [[noreturn]] void Malformed(const char* at, const char* expected) {
    Fail(at, "malformed", at == end_ ? std::string("unexpected end of the file, ") + expected : std::string(expected));
  }

  void SkipSpace() {
    if (static_cast<unsigned char>(*p_) > ' ') return;  // the usual case: no space at all
    while (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t') ++p_;
  }

  // Skips the plain bytes of a text eight at a time, stopping at the first byte that
  // is '"', '\\', a control character or not ASCII (found with the usual bit tricks;
  // a borrow can only mark bytes above the first true match).
  void SkipPlainWords() {
    if constexpr (std::endian::native == std::endian::little) {
      constexpr uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
      while (end_ - p_ >= 8) {
        uint64_t w;
        std::memcpy(&w, p_, 8);
        uint64_t quote = w ^ (kOnes * '"'), slash = w ^ (kOnes * '\\');
        uint64_t stop = (w | ((w - kOnes * 0x20) & ~w) | ((quote - kOnes) & ~quote) | ((slash - kOnes) & ~slash)) & kHigh;
        if (stop) {
          p_ += std::countr_zero(stop) / 8;
          return;
        }
        p_ += 8;
      }
    }
  }

  void* Alloc(size_t bytes) {
    bytes = (bytes + 7) & ~size_t{7};
    if (bytes > left_) {
      size_t size = std::max(bytes, next_block_);
      next_block_ = std::min(kMaxBlock, size * 2);
      doc_.blocks_.emplace_back(new std::byte[size]);  // left uninitialised: every byte is written before use
      cur_ = doc_.blocks_.back().get();
      left_ = size;
    }
    void* r = cur_;
    cur_ += bytes;
    left_ -= bytes;
    return r;
  }

  void ParseValue(JsonValue& out, int depth) {
    switch (*p_) {
      case '{': return ParseObject(out, depth + 1);
      case '[': return ParseArray(out, depth + 1);
      case '"': {
        std::string_view s = ParseString();
        out.kind_ = JsonValue::Kind::kString;
        out.size_ = static_cast<uint32_t>(s.size());
        out.str_ = s.data();
        return;
      }
      case 't': return Literal(out, "true", JsonValue::Kind::kBool, true);
      case 'f': return Literal(out, "false", JsonValue::Kind::kBool, false);
      case 'n': return Literal(out, "null", JsonValue::Kind::kNull, false);
      case '-':
      case '0':
      case '1':
      case '2':
      case '3':
      case '4':
      case '5':
      case '6':
      case '7':
      case '8':
      case '9': return ParseNumber(out);
      default: Malformed(p_, "expected a value");
    }
  }

  void Literal(JsonValue& out, std::string_view word, JsonValue::Kind kind, bool value) {
    if (static_cast<size_t>(end_ - p_) < word.size() || std::memcmp(p_, word.data(), word.size()) != 0)
      Malformed(p_, "expected a value");
    p_ += word.size();
    out.kind_ = kind;
    out.bool_ = value;
  }

  void CheckDepth(int depth) {
    if (depth > JsonDoc::kMaxDepth)
      Fail(p_, "unreadable", "nested deeper than " + std::to_string(JsonDoc::kMaxDepth) + " levels");
  }

  void ParseArray(JsonValue& out, int depth) {
    CheckDepth(depth);
    ++p_;
    SkipSpace();
    out.kind_ = JsonValue::Kind::kArray;
    out.size_ = 0;
    out.elems_ = nullptr;
    if (*p_ == ']') {
      ++p_;
      return;
    }
    size_t base = values_.size();
    for (;;) {
      JsonValue v;
      ParseValue(v, depth);
      values_.push_back(v);
      SkipSpace();
      if (*p_ == ',') {
        ++p_;
        SkipSpace();
        continue;
      }
      if (*p_ == ']') {
        ++p_;
        break;
      }
      Malformed(p_, "expected ',' or ']'");
    }
    size_t n = values_.size() - base;
    auto* elems = static_cast<JsonValue*>(Alloc(n * sizeof(JsonValue)));
    std::copy_n(values_.data() + base, n, elems);
    values_.resize(base);
    out.size_ = static_cast<uint32_t>(n);
    out.elems_ = elems;
  }

  void ParseObject(JsonValue& out, int depth) {
    CheckDepth(depth);
    ++p_;
    SkipSpace();
    out.kind_ = JsonValue::Kind::kObject;
    out.size_ = 0;
    out.members_ = nullptr;
    if (*p_ == '}') {
      ++p_;
      return;
    }
    size_t base = members_.size();
    for (;;) {
      if (*p_ != '"') Malformed(p_, "expected a key in double quotes");
      JsonMember m;
      m.key = ParseString();
      SkipSpace();
      if (*p_ != ':') Malformed(p_, "expected ':'");
      ++p_;
      SkipSpace();
      ParseValue(m.value, depth);
      members_.push_back(m);
      SkipSpace();
      if (*p_ == ',') {
        ++p_;
        SkipSpace();
        continue;
      }
      if (*p_ == '}') {
        ++p_;
        break;
      }
      Malformed(p_, "expected ',' or '}'");
    }
    JsonMember* first = members_.data() + base;
    size_t n = SortAndMerge(first, members_.size() - base);
    auto* members = static_cast<JsonMember*>(Alloc(n * sizeof(JsonMember)));
    std::copy_n(first, n, members);
    members_.resize(base);
    out.size_ = static_cast<uint32_t>(n);
    out.members_ = members;
  }

  // Sorts members by key, keeping the file order of equal keys, then keeps only the
  // last of each repeated key. Returns the count left at the front of the range.
  static size_t SortAndMerge(JsonMember* first, size_t n) {
    auto less = [](const JsonMember& a, const JsonMember& b) { return KeyLess(a.key, b.key); };
    if (n <= 16) {
      for (size_t i = 1; i < n; ++i) {
        JsonMember m = first[i];
        size_t j = i;
        for (; j > 0 && less(m, first[j - 1]); --j) first[j] = first[j - 1];
        first[j] = m;
      }
    } else {
      std::stable_sort(first, first + n, less);
    }
    size_t i = 1;
    while (i < n && !KeyEqual(first[i].key, first[i - 1].key)) ++i;
    if (i >= n) return n;  // no key given twice, the common case
    size_t out = i - 1;
    for (i = out; i < n; ++i) {
      if (i + 1 < n && KeyEqual(first[i + 1].key, first[i].key)) continue;
      first[out++] = first[i];
    }
    return out;
  }

  // p_ at the opening quote; leaves it past the closing one.
  std::string_view ParseString() {
    const char* start = ++p_;
    bool escaped = false;
    for (;;) {
      SkipPlainWords();
      while (kPlain.plain[static_cast<unsigned char>(*p_)]) ++p_;
      auto c = static_cast<unsigned char>(*p_);
      if (c == '"') break;
      if (c == '\\') {
        escaped = true;
        CheckEscape();
      } else if (c < 0x20) {
        if (p_ == end_) Malformed(p_, "a text is not closed");
        Fail(p_, "malformed", "a control character in a text (write it as an escape)");
      } else {
        CheckUtf8();
      }
    }
    const char* stop = p_++;
    if (!escaped) return {start, static_cast<size_t>(stop - start)};
    // Every escape is at least as long as what it stands for.
    char* out = static_cast<char*>(Alloc(static_cast<size_t>(stop - start)));
    char* w = out;
    for (const char* q = start; q < stop;) {
      if (*q != '\\') {
        *w++ = *q++;
        continue;
      }
      char e = q[1];
      q += 2;
      switch (e) {
        case 'b': *w++ = '\b'; break;
        case 'f': *w++ = '\f'; break;
        case 'n': *w++ = '\n'; break;
        case 'r': *w++ = '\r'; break;
        case 't': *w++ = '\t'; break;
        case 'u': {
          uint32_t cp = Hex4(q);
          q += 4;
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (Hex4(q + 2) - 0xDC00);
            q += 6;
          }
          w = PutUtf8(w, cp);
          break;
        }
        default: *w++ = e; break;  // " \ /
      }
    }
    return {out, static_cast<size_t>(w - out)};
  }

  static uint32_t Hex4(const char* q) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = v * 16 + static_cast<uint32_t>(HexValue(q[i]));
    return v;
  }

  static char* PutUtf8(char* w, uint32_t cp) {
    if (cp < 0x80) {
      *w++ = static_cast<char>(cp);
    } else if (cp < 0x800) {
      *w++ = static_cast<char>(0xC0 | (cp >> 6));
      *w++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      *w++ = static_cast<char>(0xE0 | (cp >> 12));
      *w++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      *w++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      *w++ = static_cast<char>(0xF0 | (cp >> 18));
      *w++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      *w++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      *w++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
    return w;
  }

  // p_ at a backslash inside a text; leaves it past the escape.
  void CheckEscape() {
    const char* at = p_;
    char e = p_[1];
    switch (e) {
      case '"':
      case '\\':
      case '/':
      case 'b':
      case 'f':
      case 'n':
      case 'r':
      case 't': p_ += 2; return;
      case 'u': break;
      default:
        if (p_ + 1 == end_) Malformed(end_, "a text is not closed");
        Fail(at, "malformed", "unknown escape in a text");
    }
    auto hex4 = [&](const char* q) {
      for (int i = 0; i < 4; ++i)
        if (q + i >= end_ || HexValue(q[i]) < 0) Fail(at, "malformed", "a \\u escape needs four hexadecimal digits");
      return Hex4(q);
    };
    uint32_t cp = hex4(p_ + 2);
    p_ += 6;
    if (cp >= 0xDC00 && cp <= 0xDFFF) Fail(at, "malformed", "a lone low surrogate in a \\u escape");
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      if (end_ - p_ < 6 || p_[0] != '\\' || p_[1] != 'u')
        Fail(at, "malformed", "a high surrogate in a \\u escape must be followed by a low one");
      uint32_t lo = hex4(p_ + 2);
      if (lo < 0xDC00 || lo > 0xDFFF) Fail(at, "malformed", "a high surrogate in a \\u escape must be followed by a low one");
      p_ += 6;
    }
  }

  // p_ at a byte of 0x80 or above inside a text; leaves it past one well-formed
  // UTF-8 sequence (RFC 3629: no overlong forms, no surrogates, nothing past U+10FFFF).
  void CheckUtf8() {
    auto b = [&](int i) { return static_cast<unsigned char>(p_[i]); };
    unsigned char c = b(0);
    int len = 0;
    unsigned char lo = 0x80, hi = 0xBF;  // the range of the second byte
    if (c >= 0xC2 && c <= 0xDF) len = 2;
    else if (c == 0xE0) len = 3, lo = 0xA0;
    else if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) len = 3;
    else if (c == 0xED) len = 3, hi = 0x9F;
    else if (c == 0xF0) len = 4, lo = 0x90;
    else if (c >= 0xF1 && c <= 0xF3) len = 4;
    else if (c == 0xF4) len = 4, hi = 0x8F;
    bool ok = len > 0 && end_ - p_ >= len && b(1) >= lo && b(1) <= hi;
    for (int i = 2; ok && i < len; ++i) ok = b(i) >= 0x80 && b(i) <= 0xBF;
    if (!ok) Fail(p_, "malformed", "a text that is not valid UTF-8");
    p_ += len;
  }

  void ParseNumber(JsonValue& out) {
    const char* start = p_;
    bool negative = *p_ == '-';
    if (negative) ++p_;
    const char* digits = p_;
    // The digits as one integer, exact while there are at most 19 of them.
    uint64_t mantissa = 0;
    int count = 0, fraction = 0;
    if (*p_ == '0') {
      ++p_;
    } else if (IsDigit(*p_)) {
      for (; IsDigit(*p_); ++p_, ++count) mantissa = mantissa * 10 + static_cast<uint64_t>(*p_ - '0');
    } else {
      Malformed(p_, "expected a digit");
    }
    const char* int_end = p_;
    bool is_float = false;
    if (*p_ == '.') {
      ++p_;
      if (!IsDigit(*p_)) Malformed(p_, "expected a digit after '.'");
      for (; IsDigit(*p_); ++p_, ++count, ++fraction) mantissa = mantissa * 10 + static_cast<uint64_t>(*p_ - '0');
      is_float = true;
    }
    int exponent = 0;
    if (*p_ == 'e' || *p_ == 'E') {
      ++p_;
      bool down = *p_ == '-';
      if (*p_ == '+' || *p_ == '-') ++p_;
      if (!IsDigit(*p_)) Malformed(p_, "expected a digit in the exponent");
      for (; IsDigit(*p_); ++p_)
        if (exponent < 100000) exponent = exponent * 10 + (*p_ - '0');
      if (down) exponent = -exponent;
      is_float = true;
    }
    if (!is_float) {
      // Whole numbers that fit 64 bits stay exact; larger ones become doubles.
      uint64_t v = mantissa;
      bool fits = count <= 19;
      if (!fits) {
        v = 0;
        fits = true;
        for (const char* q = digits; q < int_end && fits; ++q) {
          auto d = static_cast<uint64_t>(*q - '0');
          if (v > (std::numeric_limits<uint64_t>::max() - d) / 10) fits = false;
          else v = v * 10 + d;
        }
      }
      constexpr uint64_t kMinMagnitude = uint64_t{1} << 63;  // of INT64_MIN
      if (fits && !negative) {
        out.kind_ = JsonValue::Kind::kUnsigned;
        out.uint_ = v;
        return;
      }
      if (fits && v <= kMinMagnitude) {
        out.kind_ = JsonValue::Kind::kInt;
        out.int_ = v == kMinMagnitude ? std::numeric_limits<int64_t>::min() : -static_cast<int64_t>(v);
        return;
      }
    }
    out.kind_ = JsonValue::Kind::kFloat;
    // Both operands exact, so the one rounding of a multiplication or division is the
    // correctly rounded value (Clinger's fast path); scene numbers nearly all take it.
    int scale = exponent - fraction;
    if (count <= 19 && mantissa <= (uint64_t{1} << 53) && scale >= -22 && scale <= 22) {
      double m = static_cast<double>(mantissa);
      double d = scale < 0 ? m / kExactPow10[-scale] : m * kExactPow10[scale];
      out.double_ = negative ? -d : d;
      return;
    }
    double d = 0;
    auto res = FromChars(start, p_, d);
    if (res.ec == std::errc::result_out_of_range) {
      if (DecimalMagnitude(digits, p_) > 0) {
        std::string token(start, static_cast<size_t>(std::min<ptrdiff_t>(p_ - start, 40)));
        if (p_ - start > 40) token += "...";
        Fail(start, "unreadable", "the number " + token + " is too large for any type");
      }
      d = negative ? -0.0 : 0.0;  // below the smallest double: zero, as strtod gives
    } else if (res.ec != std::errc() || res.ptr != p_) {
      Malformed(start, "a number that cannot be read");
    }
    out.double_ = d;
  }

  // Roughly the power of ten of a number that is out of a double's range: positive
  // for one too large, negative for one too small.
  static long DecimalMagnitude(const char* q, const char* end) {
    long mag = 0;  // digits before the point, or minus the zeros after "0."
    if (*q == '0') {
      ++q;
      if (q < end && *q == '.')
        for (++q; q < end && *q == '0'; ++q) --mag;
    } else {
      for (; q < end && IsDigit(*q); ++q) ++mag;
    }
    while (q < end && (IsDigit(*q) || *q == '.')) ++q;
    if (q < end && (*q == 'e' || *q == 'E')) {
      ++q;
      bool neg = *q == '-';
      if (*q == '+' || *q == '-') ++q;
      long e = 0;
      while (q < end && IsDigit(*q)) e = std::min(e * 10 + (*q++ - '0'), 1000000L);
      mag += neg ? -e : e;
    }
    return mag;
  }

  static constexpr size_t kMaxBlock = 120 * 1024;
  JsonDoc& doc_;
  const char* begin_;
  const char* p_;
  const char* end_;
  std::byte* cur_ = nullptr;
  size_t left_ = 0;
  size_t next_block_;
  std::vector<JsonValue> values_;
  std::vector<JsonMember> members_;
};

JsonDoc::JsonDoc(std::string text) : text_(std::move(text)) { JsonParser(*this).Run(); }

JsonDoc::~JsonDoc() = default;

const JsonValue* JsonValue::Find(std::string_view key) const {
  if (kind_ != Kind::kObject) return nullptr;
  // Objects of scene files hold a handful of members: a scan beats a binary search.
  if (size_ <= 16) {
    for (uint32_t i = 0; i < size_; ++i)
      if (KeyEqual(members_[i].key, key)) return &members_[i].value;
    return nullptr;
  }
  const JsonMember* first = members_;
  const JsonMember* last = members_ + size_;
  auto it = std::lower_bound(first, last, key, [](const JsonMember& m, std::string_view k) { return KeyLess(m.key, k); });
  return it != last && KeyEqual(it->key, key) ? &it->value : nullptr;
}

}  // namespace zt

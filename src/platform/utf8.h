#pragma once
// UTF-8 text, one code point at a time: what names, typed text and scene files need.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zt::utf8 {

/// Decodes the code point at s[i] into cp and returns its length; 0 for anything but
/// shortest-form UTF-8 (overlong forms, surrogates, beyond U+10FFFF, cut short).
inline size_t Decode(std::string_view s, size_t i, uint32_t& cp) {
  const unsigned char c = static_cast<unsigned char>(s[i]);
  const size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
  if (n == 0 || i + n > s.size()) return 0;
  cp = n == 1 ? c : c & (0xFFu >> (n + 1));
  for (size_t k = 1; k < n; ++k) {
    const unsigned char d = static_cast<unsigned char>(s[i + k]);
    if ((d & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (d & 0x3F);
  }
  static constexpr uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

/// Where the first code point that is not shortest-form UTF-8 starts; s.size() if none.
inline size_t FirstInvalid(std::string_view s) {
  size_t i = 0;
  for (uint32_t cp = 0; i < s.size();) {
    const size_t n = Decode(s, i, cp);
    if (n == 0) break;
    i += n;
  }
  return i;
}

inline bool Continues(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

/// The number of code points of valid UTF-8 text.
inline size_t CodePoints(std::string_view s) {
  size_t n = 0;
  for (char c : s) n += !Continues(c);
  return n;
}

/// The byte length of the first `n` code points of valid UTF-8 text (all of it if shorter).
inline size_t PrefixBytes(std::string_view s, size_t n) {
  size_t i = 0;
  while (i < s.size() && n > 0) {
    ++i;
    while (i < s.size() && Continues(s[i])) ++i;
    --n;
  }
  return i;
}

/// The byte length of valid UTF-8 text without its last code point.
inline size_t WithoutLast(std::string_view s) {
  size_t n = s.size();
  while (n > 0 && Continues(s[n - 1])) --n;
  return n > 0 ? n - 1 : 0;
}

}  // namespace zt::utf8

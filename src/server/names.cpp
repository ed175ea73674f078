#include "server/names.h"

#include <cstdint>
#include <vector>

namespace zt::server {

namespace {

// Decodes one code point at s[i]; false on anything but shortest-form UTF-8.
bool Decode(const std::string& s, size_t& i, uint32_t& cp) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  int n = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
  if (n < 0 || i + n >= s.size()) return false;
  cp = n == 0 ? c : c & (0x3F >> n);
  for (int k = 1; k <= n; ++k) {
    unsigned char d = static_cast<unsigned char>(s[i + k]);
    if ((d & 0xC0) != 0x80) return false;
    cp = (cp << 6) | (d & 0x3F);
  }
  static const uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
  if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
  i += n + 1;
  return true;
}

bool Space(uint32_t cp) {
  return cp == ' ' || cp == 0xA0 || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x202F ||
         cp == 0x205F || cp == 0x3000 || cp == '\t' || cp == '\n' || cp == '\r';
}

bool Printable(uint32_t cp) {
  if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) return false;      // controls
  if (cp == 0xAD || (cp >= 0x200B && cp <= 0x200F)) return false;  // invisible
  if (cp >= 0x2028 && cp <= 0x202E) return false;                  // separators, bidi overrides
  if (cp >= 0x2060 && cp <= 0x206F) return false;                  // invisible operators, bidi isolates
  if (cp == 0xFEFF || (cp >= 0xFFF9 && cp <= 0xFFFB)) return false;
  if ((cp & 0xFFFE) == 0xFFFE || (cp >= 0xFDD0 && cp <= 0xFDEF)) return false;  // noncharacters
  if (cp >= 0xE0000 && cp <= 0xE007F) return false;                // tags
  return true;
}

}  // namespace

std::optional<std::string> CleanName(const std::string& raw) {
  struct Char {
    uint32_t cp;
    size_t begin, end;
  };
  std::vector<Char> chars;
  for (size_t i = 0; i < raw.size();) {
    size_t begin = i;
    uint32_t cp = 0;
    if (!Decode(raw, i, cp)) return std::nullopt;
    chars.push_back({cp, begin, i});
    if (chars.size() > 256) return std::nullopt;
  }
  size_t a = 0, b = chars.size();
  while (a < b && Space(chars[a].cp)) ++a;
  while (b > a && Space(chars[b - 1].cp)) --b;
  if (b - a < 1 || b - a > 24) return std::nullopt;
  for (size_t k = a; k < b; ++k)
    if (!Printable(chars[k].cp)) return std::nullopt;
  return raw.substr(chars[a].begin, chars[b - 1].end - chars[a].begin);
}

}  // namespace zt::server

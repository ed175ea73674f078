/*
 * Turns a raw player name into its trimmed form or rejects it. The text is decoded once into code
 * points with their byte ranges; trimming and checks work on the code points, and the result is
 * cut from the original bytes, so nothing is re-encoded or normalised.
 */
#include "server/names.h"

#include <cstdint>
#include <vector>

#include "platform/utf8.h"

namespace zt::server {

namespace {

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
  // The mask matches the last two code points of every plane: 0x1FFFF & 0xFFFE is 0xFFFE, as is
  // 0xFFFE itself.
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
    uint32_t cp = 0;
    const size_t n = utf8::Decode(raw, i, cp);
    if (n == 0) return std::nullopt;
    chars.push_back({cp, i, i + n});
    i += n;
    // Bounds the work on huge input. It counts before trimming, so a short name inside more than
    // 256 characters is refused too.
    if (chars.size() > 256) return std::nullopt;
  }
  size_t a = 0, b = chars.size();
  while (a < b && Space(chars[a].cp)) ++a;
  while (b > a && Space(chars[b - 1].cp)) --b;
  // Counts code points, not bytes: 24 three-byte characters pass with 72 bytes.
  if (b - a < 1 || b - a > 24) return std::nullopt;
  for (size_t k = a; k < b; ++k)
    if (!Printable(chars[k].cp)) return std::nullopt;
  return raw.substr(chars[a].begin, chars[b - 1].end - chars[a].begin);
}

}  // namespace zt::server

#pragma once
// Outside text as a message shows it: whole, with a NUL, a line break or another control
// byte written out as \xNN rather than cutting the message short or breaking its line.
#include <string>
#include <string_view>

namespace zt {

inline std::string Printable(std::string_view text) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (char ch : text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7f) {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += ch;
    }
  }
  return out;
}

}  // namespace zt

// The stand-in for floating-point std::from_chars that the WebAssembly build parses scene
// files, scripts and options with: it must read every text as the standard one does here,
// or the two builds load different games.
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

#include "platform/compat.h"

namespace zt {
namespace {

TEST(FromCharsByStrtod, ReadsEveryTextAsTheStandardOne) {
  const char* cases[] = {
      "0", "-0", "1", "0.1", "25E-1", "1e5", "1E+5", "-2.5e-3", ".5", "5.", "007", "1.7976931348623157e308",
      "1e309", "-1e400", "1e-400", "4.9e-324", "2.2250738585072014e-308", "1e-310", "123456789012345678901234567890",
      "0.30000000000000004", "inf", "-Infinity", "infinit", "nan", "NaN(123)", "nan(", "1e", "1e+", "1.5x", "0x10",
      "+1", " 1", "-", ".", "", "e5", "-.e1", "1..2", "9007199254740993", "0.000001"};
  for (const char* text : cases) {
    const std::string s = text;
    double want = 42, got = 42;
    auto a = std::from_chars(s.data(), s.data() + s.size(), want);
    auto b = FromCharsByStrtod(s.data(), s.data() + s.size(), got);
    EXPECT_EQ(b.ec, a.ec) << '"' << s << '"';
    EXPECT_EQ(b.ptr - s.data(), a.ptr - s.data()) << '"' << s << '"';
    if (a.ec == std::errc() && !std::isnan(want))
      EXPECT_EQ(std::bit_cast<uint64_t>(got), std::bit_cast<uint64_t>(want)) << '"' << s << '"';
    else if (a.ec == std::errc())
      EXPECT_TRUE(std::isnan(got)) << '"' << s << '"';
    else
      EXPECT_EQ(got, 42) << '"' << s << "\" leaves the value as it was";
  }
}

}  // namespace
}  // namespace zt

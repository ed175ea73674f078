// The pieces whose faults a process test would show only now and then.
#include <gtest/gtest.h>

#include "server/crypto.h"
#include "server/names.h"
#include "server/store.h"

namespace zt::server {
namespace {

TEST(WeekOf, TheWeekTurnsAtMondayMidnightUtc) {
  constexpr int64_t kDay = 86400000;
  const int64_t monday = 1798416000000;  // 2026-12-28 00:00:00 UTC, a Monday
  struct {
    int64_t ms;
    int64_t week_after_monday;  // 0: the week that starts at `monday`
  } cases[] = {{monday, 0}, {monday - 1, -1}, {monday + 7 * kDay - 1, 0}, {monday + 7 * kDay, 1}, {monday - 7 * kDay, -1}};
  // The distance from `monday`'s week is compared. Adding 7 * kDay - 1 reaches the last
  // millisecond of Sunday, distance 0; one more millisecond gives 1.
  for (auto& k : cases) EXPECT_EQ(WeekOf(k.ms) - WeekOf(monday), k.week_after_monday) << k.ms;
  EXPECT_EQ(WeekOf(4 * kDay), 0);  // 1970-01-05, the first Monday
  // Weeks before the first Monday count down from -1, so rounding has to go down; truncation
  // toward zero would put this instant in week 0 too.
  EXPECT_EQ(WeekOf(4 * kDay - 1), -1);
}

TEST(CleanName, TrimsAndCountsCharactersNotBytes) {
  EXPECT_EQ(CleanName("  Ann  "), "Ann");
  EXPECT_EQ(CleanName("\u00A0Zo\u00EB\u3000"), "Zo\u00EB");
  EXPECT_EQ(CleanName("Driver 4821"), "Driver 4821");
  EXPECT_EQ(CleanName(std::string(24, 'x')), std::string(24, 'x'));
  EXPECT_EQ(CleanName("\xF0\x9F\x9A\x97"), "\xF0\x9F\x9A\x97");  // a car, four bytes
  // The last four are a UTF-16 surrogate, a code point past U+10FFFF, a three-byte sequence cut
  // after two, and a zero-width space inside a name.
  for (const char* bad : {"", " ", "\t", "a\nb", "\x7F", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE2\x80", "a\u200Bb"})
    EXPECT_FALSE(CleanName(bad)) << bad;
}

TEST(Sign, AChangedPayloadOrMacOrKeyIsRefused) {
  const std::string key = "k1", other = "k2";
  std::string s = Sign(key, "t1 abc 123");
  EXPECT_EQ(Verify(key, s), "t1 abc 123");
  EXPECT_FALSE(Verify(other, s));
  // Builds a well-formed string from two signatures: the payload before the dot says abd, the MAC
  // after it was made for abc.
  std::string payload_changed = Sign(key, "t1 abd 123");
  payload_changed = payload_changed.substr(0, payload_changed.find('.')) + s.substr(s.find('.'));
  EXPECT_FALSE(Verify(key, payload_changed));
  for (const char* bad : {"", ".", "abc", "a.b.c", "!!.??"}) EXPECT_FALSE(Verify(key, bad)) << bad;
  // The explicit length 5 keeps the leading zero byte, at which a plain C string would end.
  EXPECT_EQ(FromBase64Url(Base64Url(std::string("\0\xff\x10 x", 5))), std::string("\0\xff\x10 x", 5));
}

}  // namespace
}  // namespace zt::server

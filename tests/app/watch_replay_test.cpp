// What a downloaded run may hold before it is watched: the actions of a player's run,
// within the server's limits; anything else is refused with its reason.
#include "app/watch_replay.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>

namespace zt {
namespace {

// Feeds replay texts to ReadWatchReplay, which returns either a WatchReplay or a string with the
// reason for refusal, and checks which of the two came back. The accepted run shows how relative
// times are turned into absolute ones. The refused runs go through a table, each with a fragment
// its reason must contain, so a text refused for the wrong cause fails too.
const std::string kRun = "# seed 7\n0.5 press PlayGame\n+0.9 hold\n+0.4 release\n3 hold\n";

TEST(WatchReplay, AGameRunIsReadWithItsTimesResolved) {
  auto r = ReadWatchReplay(kRun, 7);
  // The message after << is evaluated only when the assertion fails, so std::get does not throw on
  // a good replay.
  ASSERT_TRUE(std::holds_alternative<WatchReplay>(r)) << std::get<std::string>(r);
  const WatchReplay& w = std::get<WatchReplay>(r);
  ASSERT_EQ(w.actions.size(), 4u);
  EXPECT_EQ(w.actions[0].kind, WatchReplay::kPlay);
  EXPECT_DOUBLE_EQ(w.play_at, 0.5);
  // A plus sign counts from the action before: 0.5 + 0.9 = 1.4, then 1.4 + 0.4 = 1.8. The last
  // line has no plus, so its 3 is taken as it stands.
  EXPECT_DOUBLE_EQ(w.actions[1].due, 1.4);
  EXPECT_DOUBLE_EQ(w.actions[2].due, 1.8);
  EXPECT_EQ(w.actions[2].kind, WatchReplay::kRelease);
  EXPECT_DOUBLE_EQ(w.actions[3].due, 3);
  // A recorded run's frame lengths come along for an exact replay.
  auto framed = ReadWatchReplay("frame 0.02\nframe 0.015\n0.5 press PlayGame\n", 1);
  // This text has no seed line and is still accepted; only a seed line that differs from the
  // expected seed is refused.
  ASSERT_TRUE(std::holds_alternative<WatchReplay>(framed));
  EXPECT_EQ(std::get<WatchReplay>(framed).frames, (std::vector<float>{0.02f, 0.015f}));
}

TEST(WatchReplay, AnythingARunCannotHoldIsRefused) {
  // Small limits keep the texts short. Six actions exceed the 5 allowed, and the long run ends at
  // 0.5 + 99 + 2 = 101.5 s, which is 101 s after Play and over the limit of 100.
  server::ReplayLimits small;
  small.max_actions = 5;
  small.max_run_seconds = 100;
  struct Case {
    const char* name;
    std::string text;
    const char* says;  // part of the reason
  } cases[] = {
      {"the bot", "0.5 press PlayGame\n1 bot on\n", "only press PlayGame"},
      {"a quit", "0.5 press PlayGame\n2 quit\n", "only press PlayGame"},
      {"a report", "0.5 press PlayGame\n2 report\n", "only press PlayGame"},
      {"another button", "0.5 press PlayGame\n2 press OpenCarShop\n", "only press PlayGame"},
      {"a tap", "0.5 press PlayGame\n2 tap 0.5 0.5\n", "only press PlayGame"},
      {"a hold at a point", "0.5 press PlayGame\n2 hold 0.1 0.9\n", "only press PlayGame"},
      {"a wait", "0.5 press PlayGame\nwait gameover\n", "only press PlayGame"},
      {"a drag", "0.5 press PlayGame\n1 drag CarShop 50\n", "only press PlayGame"},
      {"Play twice", "0.5 press PlayGame\n3 press PlayGame\n", "once"},
      {"no Play", "1 hold\n2 release\n", "never presses Play"},
      {"another seed", "# seed 8\n0.5 press PlayGame\n", "another seed"},
      {"a bad line", "0.5 press PlayGame\n1 hold\x01\n", "control character"},
      {"garbage", "\x89PNG\r\n\x1a\n", "replay:1"},
      {"too many actions", "0.5 press PlayGame\n1 hold\n2 release\n3 hold\n4 release\n5 hold\n", "more than 5"},
      {"too long a run", "0.5 press PlayGame\n+99 hold\n+2 release\n", "longest run"},
      {"oversized", std::string(5 * 64 + 1, '#'), "bytes"},
      {"too many lines", std::string(7, '\n'), "lines"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = ReadWatchReplay(c.text, 7, small);
    ASSERT_TRUE(std::holds_alternative<std::string>(r));
    EXPECT_NE(std::get<std::string>(r).find(c.says), std::string::npos) << std::get<std::string>(r);
  }
}

}  // namespace
}  // namespace zt

#pragma once
// Replaying a run to prove its score. The replay is an input script in the game's own
// format, played as if from the launch of `zigtail --headless --seed N`: it presses
// Play, then holds and releases. The run ends at its crash, the first switch to the
// game-over screen; its length is the simulated time from the press of Play (from
// launch when there is none) to that crash.
#include <cstdint>
#include <string>

namespace zt::server {

struct ReplayLimits {
  double max_run_seconds = 4.5 * 3600;  // four hours of play fit, with room
  double cpu_seconds = 5;               // what one verification may spend
  size_t max_actions = 400000;
};

struct ReplayOutcome {
  enum Kind { kCrashed, kNoCrash, kRefused, kOverBudget, kFailed } kind = kFailed;
  int64_t score = 0;
  double run_seconds = 0;
  double cpu_seconds = 0;
  std::string reason;  // for everything but kCrashed, said to the player as it is
};

/// Plays the replay in this process (one at a time: the game's objects are process-wide).
ReplayOutcome ReplayRun(const std::string& assets_dir, uint64_t seed, const std::string& replay,
                        const ReplayLimits& limits);

}  // namespace zt::server

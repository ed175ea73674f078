#pragma once
// A run downloaded from the board to be watched: untrusted text, read as the input
// script of a fresh launch on the run's seed. Only what a player's run holds passes:
// one press of Play, holds and releases of the screen, recorded frame lengths, within
// the limits the server proves runs under.
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "server/replay.h"

namespace zt {

struct WatchReplay {
  enum Kind : uint8_t { kPlay, kHold, kRelease };
  struct Action {
    double due;  // seconds from the launch the run was driven from
    Kind kind;
  };
  std::vector<Action> actions;  // in order
  std::vector<float> frames;    // recorded frame lengths, when the run had them
  double play_at = 0;           // when Play is pressed
};

/// The replay as a watch plays it, or why it is refused (one line).
std::variant<WatchReplay, std::string> ReadWatchReplay(const std::string& text, uint64_t seed,
                                                       const server::ReplayLimits& limits = {});

}  // namespace zt

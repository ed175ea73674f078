#pragma once
// Identifiers issued by the game-services provider; their values are text settings
// of the scene, read when the leaderboard service starts.
#include <string>

namespace zt {

struct GPGSIds {
  static std::string leaderboard_high_score;
};

}  // namespace zt

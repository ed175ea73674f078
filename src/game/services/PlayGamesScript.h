#pragma once
// The online leaderboard: signs the player in at scene start, submits new best
// scores and opens the provider's leaderboard screen. The game keeps no sign-in state.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/component.h"

namespace zt {

class PlayGamesScript : public Component {
 public:
  void OnCreate() override;
  void OnStart() override;

  /// Through the active provider; a result, and a provider absent, are ignored.
  static void AddScoreToLeaderboard(const std::string& leaderboardId, int64_t score);
  static void ShowLeaderboardsUI();
  static void Describe(TypeBuilder<PlayGamesScript>& t);

 private:
  void AuthenticateUser();
  // The sign-in answer may come after this scene is gone; it then writes nothing.
  std::shared_ptr<PlayGamesScript*> self_ = std::make_shared<PlayGamesScript*>(this);
};

}  // namespace zt

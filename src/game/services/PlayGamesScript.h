#pragma once
// The online leaderboard: signs the player in at scene start, submits new best
// scores and opens the provider's leaderboard screen.
#include <string>
#include <vector>

#include "platform/component.h"

namespace zt {

class PlayGamesScript : public Component {
 public:
  void OnCreate() override;
  void OnStart() override;

  static void AddScoreToLeaderboard(const std::string& leaderboardId, long long score);
  static void ShowLeaderboardsUI();

  /// Scores reported since launch, in order (the report reads them).
  static std::vector<long long>& submissions();
  static void Describe(TypeBuilder<PlayGamesScript>& t);

 private:
  void AuthenticateUser();
};

}  // namespace zt

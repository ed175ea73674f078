#include "game/services/PlayGamesScript.h"

#include "game/services/GPGSIds.h"

namespace zt {

void PlayGamesScript::Describe(TypeBuilder<PlayGamesScript>&) {}

std::vector<long long>& PlayGamesScript::submissions() {
  static std::vector<long long> list;
  return list;
}

void PlayGamesScript::OnCreate() { GPGSIds::leaderboard_high_score = std::string(SceneSetting("leaderboard_high_score")); }

void PlayGamesScript::OnStart() { AuthenticateUser(); }

void PlayGamesScript::AuthenticateUser() {}

void PlayGamesScript::AddScoreToLeaderboard(const std::string&, long long score) { submissions().push_back(score); }

void PlayGamesScript::ShowLeaderboardsUI() {}

}  // namespace zt

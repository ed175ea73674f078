/*
 * Defines the shared leaderboard id, empty until PlayGamesScript::OnCreate fills it.
 */
#include "game/services/GPGSIds.h"

namespace zt {

std::string GPGSIds::leaderboard_high_score;

}  // namespace zt

/*
 * Copies the leaderboard id from the scene settings, then activates the games client and signs the
 * player in. The static calls look up the active platform themselves, so they need no instance of
 * this component.
 */
#include "game/services/PlayGamesScript.h"

#include "game/services/GPGSIds.h"
#include "platform/game_services.h"

namespace zt {

void PlayGamesScript::Describe(TypeBuilder<PlayGamesScript>&) {}

void PlayGamesScript::OnCreate() { GPGSIds::leaderboard_high_score = std::string(SceneSetting("leaderboard_high_score")); }

void PlayGamesScript::OnStart() { AuthenticateUser(); }

void PlayGamesScript::AuthenticateUser() {
  games::ClientConfiguration config = games::ClientConfigurationBuilder().Build();
  games::GameServicesClient* client = gameServices();
  if (!client) return;
  client->InitializeInstance(config);
  // Done before Social::Active() is asked for the platform to sign in with.
  client->Activate();
  games::SocialPlatform* social = games::Social::Active();
  if (!social) return;
  // The callback holds a weak reference only. self_ dies with the component, so lock() then fails
  // and the raw pointer inside is never followed.
  std::weak_ptr<PlayGamesScript*> self = self_;
  social->Authenticate([self](bool success) {
    auto alive = self.lock();
    if (!alive) return;
    (*alive)->Log(success ? "Logged in to the game services" : "Unable to log in to the game services");
  });
}

void PlayGamesScript::AddScoreToLeaderboard(const std::string& leaderboardId, int64_t score) {
  if (games::SocialPlatform* social = games::Social::Active()) social->ReportScore(score, leaderboardId, [](bool) {});
}

void PlayGamesScript::ShowLeaderboardsUI() {
  if (games::SocialPlatform* social = games::Social::Active()) social->ShowLeaderboardUI();
}

}  // namespace zt

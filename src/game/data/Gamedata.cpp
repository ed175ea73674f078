#include "game/data/Gamedata.h"

#include <climits>

#include "game/screens/EventsManager.h"
#include "game/services/GPGSIds.h"
#include "game/services/PlayGamesScript.h"
#include "platform/settings.h"

namespace zt {

Gamedata* Gamedata::instance = nullptr;

Gamedata::~Gamedata() {
  if (instance == this) instance = nullptr;
}

int SaturatingAdd(int a, int b) {
  long long r = static_cast<long long>(a) + b;
  if (r > INT_MAX) return INT_MAX;
  if (r < INT_MIN) return INT_MIN;
  return static_cast<int>(r);
}

void Gamedata::Describe(TypeBuilder<Gamedata>& t) {
  t.Field("BestScore", &Gamedata::BestScore)
      .Field("Gems", &Gamedata::Gems)
      .Field("Score", &Gamedata::Score)
      .Field("GamePlayedCount", &Gamedata::GamePlayedCount)
      .Operation("Score_Bonus", &Gamedata::Score_Bonus)
      .Operation("Gems_Bonus", &Gamedata::Gems_Bonus)
      .Operation("Init", &Gamedata::Init);
}

void Gamedata::OnCreate() {
  instance = this;
  Settings& s = settings();
  if (s.HasKey("BestScore") && s.HasKey("Gems") && s.HasKey("GamePlayedCount")) {
    BestScore = s.GetInt("BestScore");
    Gems = s.GetInt("Gems");
    GamePlayedCount = s.GetInt("GamePlayedCount");
  } else {
    // First launch, or a group found only in part: the group is written whole.
    BestScore = 0;
    Gems = 0;
    GamePlayedCount = 0;
    s.SetInt("BestScore", 0);
    s.SetInt("Gems", 0);
    s.SetInt("GamePlayedCount", 0);
  }
}

void Gamedata::AddScore(int Score) {
  this->Score = SaturatingAdd(this->Score, Score);
  EventsManager::Instance()->UpdateScore(this->Score);
}

void Gamedata::AddGems(int Gems) {
  this->Gems = SaturatingAdd(this->Gems, Gems);
  settings().SetInt("Gems", this->Gems);
}

void Gamedata::SetBestScore(int BestScore) {
  this->BestScore = BestScore;
  settings().SetInt("BestScore", BestScore);
  PlayGamesScript::AddScoreToLeaderboard(GPGSIds::leaderboard_high_score, static_cast<long long>(BestScore));
}

void Gamedata::AddGamePlayedCount(int GamePlayedCount) {
  this->GamePlayedCount = SaturatingAdd(this->GamePlayedCount, GamePlayedCount);
  settings().SetInt("GamePlayedCount", this->GamePlayedCount);
}

void Gamedata::Score_Bonus() {
  Score = SaturatingAdd(Score, 10);
  EventsManager::Instance()->UpdateScore(Score);
}

void Gamedata::Gems_Bonus() {
  Gems = SaturatingAdd(Gems, 10);
  settings().SetInt("Gems", Gems);
}

void Gamedata::Init() { Score = 0; }

}  // namespace zt

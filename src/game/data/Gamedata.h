#pragma once
// The player's data: run score, best score, gem purse and games played, loaded from
// the stored settings at creation and written back the moment they change.
#include "platform/component.h"

namespace zt {

class Gamedata : public Component {
 public:
  static Gamedata* instance;
  static Gamedata* Instance() { return instance; }
  ~Gamedata() override;

  int BestScore = 0;
  int Gems = 0;
  int Score = 0;
  int GamePlayedCount = 0;

  void OnCreate() override;

  void AddScore(int Score);
  void AddGems(int Gems);
  void SetBestScore(int BestScore);
  void AddGamePlayedCount(int GamePlayedCount);
  void Score_Bonus();
  void Gems_Bonus();
  void Init();

  static void Describe(TypeBuilder<Gamedata>& t);
};

/// a + b for counts that only grow: stops at the largest 32-bit value instead of
/// wrapping into a negative number.
int SaturatingAdd(int a, int b);

}  // namespace zt

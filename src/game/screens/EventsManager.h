#pragma once
// The screen state: sets up every run, shows the score, fills the game-over screen,
// paces interstitials and carries out the game-over commands.
#include "platform/animation.h"
#include "platform/component.h"
#include "platform/ui.h"

namespace zt {

enum class GameState : int { Gameplay = 0, Gameover = 1 };

class EventsManager : public Component {
 public:
  int CurrentScreen = static_cast<int>(GameState::Gameplay);
  GameObject* AdManager = nullptr;
  GameObject* Gameplay = nullptr;
  GameObject* Gameover = nullptr;
  TextLabel* Score = nullptr;
  TextLabel* BestScore = nullptr;
  TextLabel* TotalGems = nullptr;
  GameObject* WatchVideoButton = nullptr;
  bool gameover = false;
  TextLabel* gameplayScore = nullptr;
  Animator* ScoreAnim = nullptr;
  Animator* anim = nullptr;

  static EventsManager* instance;
  static EventsManager* Instance() { return instance; }
  ~EventsManager() override;

  void OnCreate() override;
  void OnStart() override;
  void OnFrame() override;

  /// Begins a run; acts only on the game-over screen.
  void DisplayGameplay();
  /// Ends the run; acts only during gameplay.
  void DisplayGameover();
  void UpdateScore(int Score);
  void Init();
  void Restart();
  void Home();
  void Exit();
  void ShowLeaderboard();

  /// Game overs counted towards the next interstitial (tests read it).
  int gamePlayed() const { return GamePlayed; }
  static void Describe(TypeBuilder<EventsManager>& t);

 private:
  class AdManager* Ads() const;
  Routine display();
  Routine loadHome();

  int GamePlayed = 0;
  std::string EmptyString;
};

}  // namespace zt

#pragma once
// The screen state: sets up every run, shows the score, fills the game-over screen,
// paces interstitials and carries out the game-over commands.
#include "platform/animation.h"
#include "platform/component.h"
#include "platform/render.h"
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
  // What makes a crash felt; each may be left out.
  Camera* ViewCamera = nullptr;      // shaken (its drawing only) at a crash
  GameObject* CrashBurst = nullptr;  // a particle burst, moved to the car and fired
  GameObject* NewBest = nullptr;     // shown on the game-over panel for a new best score
  float shakeSeconds = 0.35f;
  float shakeSize = 0.35f;  // world units at the start of the shake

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
  /// Sets the coming run up afresh (its online seed came after the scene's set-up).
  void SetUpRunAgain();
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
  /// Resets everything a run shows (car, shadow, score, track, camera) without starting
  /// it; `behind_panel`: the game-over labels keep their figures until the panel has gone.
  void SetUpRun(bool behind_panel);
  void Crash();
  void Shake();

  int GamePlayed = 0;
  std::string EmptyString;
  bool run_ready_ = false;  // a restart has set up the next run, which starts after the panel has gone
  float shake_from_ = -1;   // time the running shake began, or < 0
};

}  // namespace zt

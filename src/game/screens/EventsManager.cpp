/*
 * Switches between the gameplay and game-over screens, with CurrentScreen as the state that car,
 * shadow and camera read before they move. DisplayGameover closes a run: it settles the best
 * score, fills the panel and handles the ads. Restart prepares the next run behind the closing
 * panel, and a delayed routine calls DisplayGameplay to make it live. The flag run_ready_ links
 * the two: SetUpRun sets it and DisplayGameplay clears it, so a prepared run is not set up twice.
 */
#include "game/screens/EventsManager.h"

#include <cmath>

#include "game/data/Gamedata.h"
#include "game/scene_checks.h"
#include "game/driving/CameraFollow.h"
#include "game/driving/Controller.h"
#include "game/driving/Shadow.h"
#include "game/services/AdManager.h"
#include "game/services/PlayGamesScript.h"
#include "game/sound/AudioManager.h"
#include "game/track/EndlessScroller.h"

namespace zt {

EventsManager* EventsManager::instance = nullptr;

EventsManager::~EventsManager() {
  if (instance == this) instance = nullptr;
}

void EventsManager::Describe(TypeBuilder<EventsManager>& t) {
  t.Field("CurrentScreen", &EventsManager::CurrentScreen)
      .Range(0, 1)
      .Field("AdManager", &EventsManager::AdManager)
      .Needs<class AdManager>()
      .Field("Gameplay", &EventsManager::Gameplay)
      .Required()
      .Field("Gameover", &EventsManager::Gameover)
      .Needs<Animator>()
      .Field("Score", &EventsManager::Score)
      .Required()
      .Field("BestScore", &EventsManager::BestScore)
      .Required()
      .Field("TotalGems", &EventsManager::TotalGems)
      .Required()
      .Field("WatchVideoButton", &EventsManager::WatchVideoButton)
      .Required()
      .Field("gameover", &EventsManager::gameover)
      .Field("gameplayScore", &EventsManager::gameplayScore)
      .Required()
      .Field("ScoreAnim", &EventsManager::ScoreAnim)
      .Required()
      .Field("anim", &EventsManager::anim)
      .Field("ViewCamera", &EventsManager::ViewCamera)
      .Field("CrashBurst", &EventsManager::CrashBurst)
      .Field("NewBest", &EventsManager::NewBest)
      .Field("shakeSeconds", &EventsManager::shakeSeconds)
      .Range(0, 10)
      .Field("shakeSize", &EventsManager::shakeSize)
      .Range(0, 10)
      .Operation("DisplayGameplay", &EventsManager::DisplayGameplay)
      .Operation("DisplayGameover", &EventsManager::DisplayGameover)
      .Operation("Init", &EventsManager::Init)
      .Operation("Restart", &EventsManager::Restart)
      .Operation("Home", &EventsManager::Home)
      .Operation("Exit", &EventsManager::Exit)
      .Operation("ShowLeaderboard", &EventsManager::ShowLeaderboard)
      .Check([](EventsManager& e) {
        return MissingInstances(e, {{TypeOf<AudioManager>(), "an AudioManager"}, {TypeOf<Controller>(), "a Controller"},
                                    {TypeOf<Shadow>(), "a Shadow"}, {TypeOf<Gamedata>(), "a Gamedata"},
                                    {TypeOf<EndlessScroller>(), "an EndlessScroller"},
                                    {TypeOf<CameraFollow>(), "a CameraFollow"}});
      });
}

// The `class` keyword picks the type, which the member AdManager hides here; Needs in Describe
// demands the component on that object.
class AdManager* EventsManager::Ads() const { return AdManager->GetComponent<class AdManager>(); }

// Replaces whatever the scene put in the anim field.
void EventsManager::OnCreate() { anim = Gameover->GetComponent<Animator>(); }

void EventsManager::OnStart() {
  instance = this;
  // DisplayGameplay returns unless the screen is Gameover, so the state is set to that first to
  // let the opening run be set up.
  CurrentScreen = static_cast<int>(GameState::Gameover);
  DisplayGameplay();
  gameover = false;
}

void EventsManager::DisplayGameplay() {
  if (CurrentScreen != static_cast<int>(GameState::Gameover)) return;
  gameover = false;
  if (run_ready_) Init();  // the panel has gone: its labels are blanked now
  else SetUpRun(false);
  // SetUpRun sets the flag even when called just above, so it is cleared after either branch.
  run_ready_ = false;
  CurrentScreen = static_cast<int>(GameState::Gameplay);
  Gameover->SetActive(false);
  Gameplay->SetActive(true);
}

void EventsManager::SetUpRun(bool behind_panel) {
  // The panel still shows the last run's Score and TotalGems, which Init would blank, so only the
  // gameplay counter is reset.
  if (behind_panel) gameplayScore->SetNumber(0);
  else Init();
  AudioManager::Instance()->Init();
  Controller::Instance()->Init();
  Shadow::Instance()->Init();
  Gamedata::Instance()->Init();
  EndlessScroller::Instance()->Init();
  // Comes after the car's Init, because it jumps to the height Player has at that moment.
  CameraFollow::Instance()->Init();
  run_ready_ = true;
}

void EventsManager::Init() {
  Score->SetText(EmptyString);
  TotalGems->SetText(EmptyString);
  gameplayScore->SetNumber(0);
}

void EventsManager::UpdateScore(int Score) {
  gameplayScore->SetNumber(Score);
  ScoreAnim->SetTrigger("Scale");
}

void EventsManager::DisplayGameover() {
  // Car and shadow can both report a wall; the first call changes the screen, so score, game count
  // and ads are handled once per run.
  if (CurrentScreen != static_cast<int>(GameState::Gameplay)) return;
  CurrentScreen = static_cast<int>(GameState::Gameover);
  Gameplay->SetActive(false);
  Crash();
  Gamedata& data = *Gamedata::Instance();
  Score->SetNumber(data.Score);
  // Equalling the best is not a new best: with a best of 12, a score of 12 gives false and 13
  // gives true.
  const bool new_best = data.Score > data.BestScore;
  if (new_best) data.SetBestScore(data.Score);
  if (NewBest) NewBest->SetActive(new_best);
  BestScore->SetNumber(data.BestScore);
  TotalGems->SetNumber(data.Gems);
  WatchVideoButton->SetActive(true);
  anim->Play("gameOverMenu");
  Gameover->SetActive(true);
  gameover = true;
  GamePlayed = GamePlayed + 1;
  Ads()->RequestBanner();
  data.AddGamePlayedCount(1);
  // The counter returns to 0 in this block, so the next interstitial comes three game overs later.
  if (GamePlayed >= 3) {
    Ads()->Display_Interstitial();
    GamePlayed = 0;
    Ads()->RequestInerstitial();
  }
}

void EventsManager::OnFrame() {
  Shake();
  if (CurrentScreen == static_cast<int>(GameState::Gameover)) {
    Ads()->Hide_Banner();
    // Once a restart has set up the next run, the closing panel keeps the last run's figures.
    if (!run_ready_) {
      // Refreshed each frame, so gems gained while the panel is open show up.
      TotalGems->SetNumber(Gamedata::Instance()->Gems);
      Score->SetNumber(Gamedata::Instance()->Score);
    }
    gameover = true;
  } else {
    gameover = false;
  }
}

void EventsManager::Crash() {
  if (CrashBurst) {
    CrashBurst->transform().SetPosition(Controller::Instance()->transform().position());
    CrashBurst->SetActive(false);  // shown afresh: the burst fires at activation
    CrashBurst->SetActive(true);
  }
  if (ViewCamera && shakeSeconds > 0) shake_from_ = time();
}

void EventsManager::Shake() {
  // A negative shake_from_ means no shake is running.
  if (!ViewCamera || shake_from_ < 0) return;
  const float t = time() - shake_from_;
  if (t >= shakeSeconds) {
    shake_from_ = -1;
    // Without this reset the view would stay at its last offset.
    ViewCamera->drawOffset = {};
    return;
  }
  // Two unrelated wobbles that die away: seen, never felt, and the same every time.
  const float k = shakeSize * (1 - t / shakeSeconds);
  // With shakeSeconds 0.4 and shakeSize 0.2, k at 0.1 s is 0.2 * (1 - 0.25) = 0.15. Only the draw
  // offset changes, so the position CameraFollow works on is left alone.
  ViewCamera->drawOffset = {k * mathf::Sin(t * 71.0f), k * mathf::Cos(t * 53.0f)};
}

Routine EventsManager::display() {
  co_await Seconds(0.7f);
  DisplayGameplay();
}

Routine EventsManager::loadHome() {
  co_await Seconds(0.6f);
  LoadScene("main");
}

void EventsManager::Restart() {
  // The flag holds until display() has called DisplayGameplay, so a second press during the 0.7 s
  // wait cannot start another routine.
  if (run_ready_) return;  // the next run is set up already
  anim->Play("gameOverClose");
  // The new run shows at once, car ready and score 0, behind the closing panel; it
  // starts when the panel has gone.
  SetUpRun(true);
  Gameplay->SetActive(true);
  // CurrentScreen is still Gameover until this routine calls DisplayGameplay, which keeps car and
  // shadow still in the meantime.
  StartRoutine(display());
  Ads()->Display_Banner();
  gameover = false;
}

void EventsManager::Home() {
  gameover = false;
  // The closing animation plays during the routine's 0.6 s wait, and only then is the main scene
  // loaded.
  StartRoutine(loadHome());
  anim->Play("gameOverClose");
}

void EventsManager::Exit() { Quit(); }

void EventsManager::ShowLeaderboard() { PlayGamesScript::ShowLeaderboardsUI(); }

}  // namespace zt

// The screen state and the game-over screen, and the main menu with its panels.
#include <gtest/gtest.h>

#include "game/screens/GiveWay.h"
#include "platform/particles.h"
#include "support/fixture.h"

namespace zt::test {
namespace {

// The 0.8 s run outlasts the wait between Restart and the new run, so the next DisplayGameover
// starts from screen 0. ASSERT_EQ needs a void function, and a failure here leaves only this
// helper; the calling test goes on.
void GameOverAndRestart(GameWorld& w) {
  w.events->DisplayGameover();
  w.events->Restart();
  w.Run(0.8);
  ASSERT_EQ(w.events->CurrentScreen, 0);
}

TEST(EventsManager, AnInterstitialAtEveryThirdGameOverCountedAcrossRestarts) {
  GameWorld w;
  w.Start();
  w.OpenGate();
  for (int over = 1; over <= 6; ++over) {
    GameOverAndRestart(w);
    // Integer division gives the running total: 0 after game overs 1 and 2, 1 after 3 to 5, 2
    // after 6. Each pass restarts, so a count that Restart cleared would stay at 0.
    EXPECT_EQ(w.ads->interstitialsOffered(), over / 3) << "game over " << over;
  }
  EXPECT_EQ(w.data->GamePlayedCount, 6);
}

TEST(EventsManager, HomeReloadsTheSceneAndTheCountStartsAgain) {
  GameWorld w;
  w.Start();
  w.OpenGate();
  GameOverAndRestart(w);
  w.events->DisplayGameover();
  // One game over came from the helper and one from the direct call above, with no Home between
  // them.
  EXPECT_EQ(w.events->gamePlayed(), 2);
  w.events->Home();
  w.Run(0.5);
  EXPECT_EQ(&w.runtime->scene(), w.live) << "0.6 s before the load";
  w.Run(0.2);
  // An assertion, because the lookups below are meant for the reloaded scene. They go through
  // Instance and Find again, while w.live still names the first scene.
  ASSERT_NE(&w.runtime->scene(), w.live);
  EventsManager* fresh = EventsManager::Instance();
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->gamePlayed(), 0);
  EXPECT_EQ(Gamedata::Instance()->GamePlayedCount, 2) << "the stored count survives";
  Menu* menu = w.runtime->scene().Find("Menu Holder")->GetComponent<Menu>();
  EXPECT_TRUE(menu->menuIsActive) << "the menu is back";
  EXPECT_EQ(menu->start, 0);
}

TEST(EventsManager, BestScoreIsSetOnlyByAStrictlyGreaterScore) {
  struct Case {
    int best, score, want_best;
    bool written;
  } cases[] = {{5, 5, 5, false}, {5, 4, 5, false}, {5, 6, 6, true}};
  for (const Case& c : cases) {
    auto settings = std::make_unique<RecordingSettings>();
    // Taken before the move below hands ownership to the world, so the recorded writes stay within
    // reach.
    RecordingSettings* store = settings.get();
    for (const char* key : {"BestScore", "Gems", "GamePlayedCount"}) store->SetInt(key, 0);
    store->SetInt("BestScore", c.best);
    GameWorld w(std::move(settings));
    w.Start();
    // Drops the seeding writes above and whatever Start wrote, so that only writes made by the
    // game over are counted.
    store->writes.clear();
    w.data->Score = c.score;
    w.events->DisplayGameover();
    // Looks for the key, not the value: at 5 against 5 a needless rewrite would leave both the
    // field and the label at 5, and only the write log would show it.
    bool wrote = std::count(store->writes.begin(), store->writes.end(), "BestScore") > 0;
    EXPECT_EQ(wrote, c.written) << c.best << " vs " << c.score;
    EXPECT_EQ(w.data->BestScore, c.want_best);
    EXPECT_EQ(w.bestLabel->text(), std::to_string(c.want_best));
    EXPECT_EQ(w.scoreLabel->text(), std::to_string(c.score));
  }
}

TEST(EventsManager, EveryRunStartsWithZeroInTheRunLabelAndTheBestScoreLabelKept) {
  GameWorld w;
  w.Start();
  w.OpenGate();
  EXPECT_EQ(w.runLabel->text(), "0");
  w.data->AddScore(3);
  EXPECT_EQ(w.runLabel->text(), "3");
  w.events->DisplayGameover();
  EXPECT_EQ(w.bestLabel->text(), "3");
  EXPECT_EQ(w.gemsLabel->text(), "0");
  w.events->Restart();
  // 0.3 s falls inside the restart's wait; the 0.5 s further down brings the total to 0.8 s, past
  // its end.
  w.Run(0.3);
  EXPECT_TRUE(w.events->gameover) << "still the game-over screen during the wait";
  EXPECT_FALSE(w.ads->bannerVisible()) << "and the banner is hidden again each frame";
  w.Run(0.5);
  EXPECT_EQ(w.events->CurrentScreen, 0);
  EXPECT_EQ(w.runLabel->text(), "0");
  EXPECT_EQ(w.scoreLabel->text(), "");
  EXPECT_EQ(w.gemsLabel->text(), "");
  EXPECT_EQ(w.bestLabel->text(), "3") << "not blanked at a run start";
  EXPECT_EQ(w.data->Score, 0);
}

TEST(EventsManager, RestartShowsTheNewRunAtOnceAndStartsItWhenThePanelHasGone) {
  GameWorld w;
  w.Start();
  w.OpenGate();
  w.Run(1.0);
  w.data->AddScore(3);
  w.events->DisplayGameover();
  const Vector3 crashed = w.car->transform().position();
  w.events->Restart();
  w.Run(0.1);
  // The new run, ready and still: the old screen is not left frozen behind the panel.
  EXPECT_EQ(w.events->CurrentScreen, 1);
  EXPECT_EQ(w.runLabel->text(), "0");
  EXPECT_EQ(w.data->Score, 0);
  EXPECT_TRUE(w.gameplay->activeSelf()) << "the run's score shows";
  const Vector3 ready = w.car->transform().position();
  // The car drove for a second before the crash, so a changed y shows that Restart has already
  // moved it back to the start position.
  EXPECT_NE(ready.y, crashed.y);
  EXPECT_NEAR(ready.x, -2, 1e-4);
  EXPECT_NEAR(ready.y, -7.27, 1e-4);
  EXPECT_EQ(w.scoreLabel->text(), "3") << "the closing panel keeps the last run's figures";
  w.events->Restart();  // a second tap meanwhile sets nothing up again
  w.Run(0.5);
  // Compared exactly, without a tolerance: 0.6 s after Restart the car must not have moved at all.
  EXPECT_EQ(w.car->transform().position().y, ready.y) << "the car waits for the panel";
  w.Run(0.2);
  ASSERT_EQ(w.events->CurrentScreen, 0);
  w.Run(0.3);
  EXPECT_GT(w.car->transform().position().y, ready.y) << "and then drives";
  // Two Restart calls after one game over still count as one game.
  EXPECT_EQ(w.data->GamePlayedCount, 1);
}

TEST(EventsManager, ACrashBurstsAtTheCarShakesTheDrawingOnlyAndMarksANewBest) {
  struct Case {
    int best, score;
    bool new_best;
  } cases[] = {{5, 6, true}, {5, 5, false}, {0, 0, false}};
  // The 0 against 0 case keeps a first game without points from being marked as a new best.
  for (const Case& c : cases) {
    GameWorld w;
    GameObject& cam = w.Make("Camera");
    Camera& view = cam.AddComponent<Camera>();
    GameObject& burst = w.Make("CrashBurst");
    burst.AddComponent<ParticleEmitter>();
    // Starts inactive, so finding it active later proves that the game over switched it on.
    burst.SetActive(false);
    GameObject& best = w.Make("NewBest");
    best.SetActive(false);
    w.events->ViewCamera = &view;
    w.events->CrashBurst = &burst;
    w.events->NewBest = &best;
    w.Start();
    w.OpenGate();
    w.Run(0.5);
    w.data->BestScore = c.best;
    w.data->Score = c.score;
    // A copy, so it keeps the position from before the crash for the comparison during the shake.
    const Vector3 eye = cam.transform().position();
    w.events->DisplayGameover();
    EXPECT_TRUE(burst.activeSelf());
    EXPECT_EQ(burst.transform().position().y, w.car->transform().position().y);
    EXPECT_EQ(best.activeSelf(), c.new_best) << c.best << " vs " << c.score;
    w.Run(0.1);
    // Adds up both axes, so an offset near zero on one of them does not fail the check while the
    // other is displaced.
    EXPECT_GT(std::abs(view.drawOffset.x) + std::abs(view.drawOffset.y), 0.01f) << "shaking";
    EXPECT_EQ(cam.transform().position().y, eye.y) << "the camera itself stays";
    w.Run(0.4);
    // Half a second after the crash the offset must be exactly zero, not merely small, or the
    // drawing would stay shifted.
    EXPECT_EQ(view.drawOffset.x, 0);
    EXPECT_EQ(view.drawOffset.y, 0);
  }
}

TEST(GiveWay, TheTutorialHintFadesWhileTheLevelUpBannerIsUpAndReturnsAfter) {
  GameWorld w;
  UIRect& hint = w.tutorial->AddComponent<UIRect>();
  w.tutorial->AddComponent<GiveWay>().to = w.levelUp;
  w.levelUp->SetActive(false);
  w.Start();
  w.tutorial->SetActive(true);
  w.Run(0.3);
  EXPECT_EQ(hint.alpha, 1);
  w.levelUp->SetActive(true);
  w.Run(0.1);
  // 0.1 s after the banner appears the alpha must lie strictly between 0 and 1; at 0.3 s it must
  // have reached 0.
  EXPECT_GT(hint.alpha, 0) << "fades, does not blink";
  EXPECT_LT(hint.alpha, 1);
  w.Run(0.2);
  EXPECT_EQ(hint.alpha, 0);
  w.levelUp->SetActive(false);
  w.Run(0.3);
  EXPECT_EQ(hint.alpha, 1);
}

TEST(Menu, PlayTwiceBeforeTheDelayRaisesTheGateTwice) {
  GameWorld w;
  w.Start();
  EXPECT_TRUE(w.menu->menuIsActive);
  EXPECT_FALSE(w.scoreText->activeSelf());
  w.menu->PlayGame();
  w.Run(0.4);
  // Each press runs its own delay. At 1.1 s the first has fired, while the second is only 0.7 s
  // old and has not; by 1.6 s both have, which gives 2.
  w.menu->PlayGame();
  EXPECT_EQ(w.menu->start, 0);
  w.Run(0.7);
  EXPECT_EQ(w.menu->start, 1);
  EXPECT_TRUE(w.scoreText->activeSelf());
  EXPECT_TRUE(w.ads->bannerVisible());
  w.Run(0.5);
  EXPECT_EQ(w.menu->start, 2);
  EXPECT_FALSE(w.menu->menuIsActive);
}

TEST(Menu, TheShopHidesTheSettingsPanelButLeavesItsFlag) {
  GameWorld w;
  w.Start();
  w.menu->OpenCloseSettings();
  EXPECT_TRUE(w.settingsPanel->activeSelf());
  EXPECT_EQ(w.settingsAnim->current(), "settings_open");
  w.menu->openCarShop();
  EXPECT_FALSE(w.settingsPanel->activeSelf());
  // The flag still says open although the panel is hidden, so the next OpenCloseSettings call
  // closes and it takes one more to show the panel.
  EXPECT_TRUE(w.menu->settingsIsOpened());
  w.menu->OpenCloseSettings();  // takes the closing branch
  EXPECT_EQ(w.settingsAnim->current(), "settings_close");
  EXPECT_FALSE(w.menu->settingsIsOpened());
  EXPECT_FALSE(w.settingsPanel->activeSelf());
  // Waits out the 1 s close delay, so no hide from this close is left to act on the panel reopened
  // below.
  w.Run(1.1);
  EXPECT_FALSE(w.settingsPanel->activeSelf());
  w.menu->OpenCloseSettings();
  EXPECT_TRUE(w.settingsPanel->activeSelf());
  EXPECT_EQ(w.settingsAnim->current(), "settings_open");
}

TEST(Menu, AReopenWithinTheCloseDelayKeepsThePanelUp) {
  GameWorld w;
  w.Start();
  w.menu->openCarShop();
  w.menu->closeCarShop();
  EXPECT_EQ(w.shopAnim->current(), "CarShopClose");
  w.Run(0.5);
  w.menu->openCarShop();
  // Ends 2.0 s after the first close, beyond the roughly 1.5 s at which its hide falls due, so a
  // hide that ignored the reopen would show here.
  w.Run(1.5);
  EXPECT_TRUE(w.carShop->activeSelf()) << "the first close's hide came after the reopen";
  w.menu->closeCarShop();  // a close after the reopen still hides it
  // Together with the 0.2 s below this brackets the shop's delay: still up at 1.4 s, hidden by 1.6
  // s.
  w.Run(1.4);
  EXPECT_TRUE(w.carShop->activeSelf());
  w.Run(0.2);
  EXPECT_FALSE(w.carShop->activeSelf());

  // The settings panel the same way, 1 s.
  w.menu->OpenCloseSettings();
  w.menu->OpenCloseSettings();
  w.Run(0.3);
  w.menu->OpenCloseSettings();
  // 1.3 s after the close, so its hide would have come due 0.7 s after the reopen.
  w.Run(1.0);
  EXPECT_TRUE(w.settingsPanel->activeSelf());
  EXPECT_TRUE(w.menu->settingsIsOpened());
}

}  // namespace
}  // namespace zt::test

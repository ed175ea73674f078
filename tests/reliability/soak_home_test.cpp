// A soak with both ways back into a run: the bot drives, lets go so the car crashes,
// and Restart starts the next run, except every tenth game over, where Home reloads
// the scene and PlayGame starts again from the menu. After every Home the scene must
// be exactly as large as at the start; the sanitizer build's LeakSanitizer checks
// at exit that nothing the reloads dropped is still allocated.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>

#include "app/bot.h"
#include "clients/local_ad_network.h"
#include "game/screens/EventsManager.h"
#include "game/screens/Menu.h"
#include "platform/ui.h"
#include "track/bot_run.h"

namespace zt {
namespace {

using test::BotRun;

bool Click(Scene& scene, const char* name) {
  GameObject* o = scene.Find(name);
  Button* b = o ? o->GetComponent<Button>() : nullptr;
  if (b) b->Click();
  return b != nullptr;
}

// Only a freshly loaded scene opens with the menu up.
bool MenuOpen(Scene& scene) {
  GameObject* holder = scene.Find("Menu Holder");
  Menu* menu = holder ? holder->GetComponent<Menu>() : nullptr;
  return menu && menu->menuIsActive;
}

TEST(SoakWithHome, RestartsAndHomesLeaveTheSceneAtItsStartingSize) {
  // One simulated hour; ZIGTAIL_SOAK_SECONDS shortens it where a build runs slowly.
  double seconds = 3600;
  if (const char* v = std::getenv("ZIGTAIL_SOAK_SECONDS")) seconds = std::max(60.0, std::atof(v));
  const int frames = static_cast<int>(seconds * 60);
  BotRun run(11, "0.5 press PlayGame\n", /*bot=*/false);
  Bot bot;
  const size_t objects_at_start = run.scene().ObjectCount();
  std::clock_t cpu0 = std::clock();

  enum { kDriving, kLetGo, kOver, kLeaving, kMenu } phase = kDriving;
  double phase_started = 0, drive_for = 12;
  int runs = 0, homes = 0, restarts = 0, ad_frames = 0;
  for (int f = 0; f < frames; ++f) {
    const double now = run.session->simulated_seconds();
    if (phase == kDriving) bot.Frame(run.scene(), *run.session);
    run.Frame();
    if (run.session->ads().fullScreen() != LocalAdNetwork::FullScreen::kNone && ++ad_frames >= 60) {
      run.session->ads().CloseFullScreen();
      ad_frames = 0;
    }
    EventsManager* ev = EventsManager::Instance();
    ASSERT_NE(ev, nullptr);
    const bool over = ev->CurrentScreen == 1;
    switch (phase) {
      case kDriving:
        if (over) {
          ADD_FAILURE() << "the bot crashed " << now - phase_started << " s into run " << runs;
          phase = kOver;
          phase_started = now;
          ++runs;
        } else if (now - phase_started > drive_for) {
          run.session->Release();
          phase = kLetGo;
        }
        break;
      case kLetGo:
        if (over) {
          ++runs;
          phase = kOver;
          phase_started = now;
        }
        break;
      case kOver:
        if (now - phase_started < 1.0) break;
        if (runs % 10 == 0) {
          ASSERT_TRUE(Click(run.scene(), "Home")) << "no Home button after run " << runs;
          ++homes;
          phase = kMenu;
        } else {
          ASSERT_TRUE(Click(run.scene(), "Restart")) << "no Restart button after run " << runs;
          ++restarts;
          phase = kLeaving;
        }
        phase_started = now;
        drive_for = 12 + (runs * 29) % 50;
        break;
      case kLeaving:  // the restart's delay
        if (!over) {
          phase = kDriving;
          phase_started = now;
        }
        break;
      case kMenu:  // the scene was loaded again: it must be as it was at the start
        ASSERT_LT(now - phase_started, 10) << "Home number " << homes << " did not reload the scene";
        if (!MenuOpen(run.scene()) || now - phase_started < 1.5) break;
        ASSERT_EQ(run.scene().ObjectCount(), objects_at_start) << "after Home number " << homes;
        ASSERT_TRUE(Click(run.scene(), "PlayGame")) << "no PlayGame button after Home " << homes;
        phase = kLeaving;
        phase_started = now;
        break;
    }
  }
  const double cpu_sec = static_cast<double>(std::clock() - cpu0) / CLOCKS_PER_SEC;
  nlohmann::json r = run.session->Report();
  std::printf("soak with home: %d runs, %d restarts, %d homes, objects at start %zu, %.1f s CPU for %.0f simulated s\n",
              runs, restarts, homes, objects_at_start, cpu_sec, run.session->simulated_seconds());
  EXPECT_GE(homes, static_cast<int>(seconds / 600)) << "too few Homes to mean anything";
  EXPECT_EQ(r["games_played"].get<int>(), runs);
}

}  // namespace
}  // namespace zt

// One simulated hour of play: the bot drives, lets go now and then so the car crashes,
// and Restart starts the next run. The scene must end as large as it began.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>

#include "app/bot.h"
#include "clients/local_ad_network.h"
#include "game/driving/Controller.h"
#include "game/screens/EventsManager.h"
#include "platform/ui.h"
#include "track/bot_run.h"

namespace zt {
namespace {

using test::BotRun;

TEST(Soak, AnHourOfRunsAndRestartsLeavesTheSceneAsItWas) {
  const int kFrames = 216000;  // one hour at 60 frames a second
  BotRun run(7, "0.5 press PlayGame\n", /*bot=*/false);
  Bot bot;  // driven here, as the session would, so the test decides when it lets go
  size_t objects_at_start = run.scene().ObjectCount();
  int pool = Controller::Instance()->TailPoolCount;
  std::clock_t cpu0 = std::clock();

  enum { kDriving, kLetGo, kOver, kRestarting } phase = kDriving;
  double phase_started = 0, drive_for = 15;
  int runs = 0, bot_crashes = 0, restarts = 0, ads_closed = 0, ad_frames = 0;
  double longest_run = 0;
  size_t most_objects = objects_at_start;
  for (int f = 0; f < kFrames; ++f) {
    double now = run.session->simulated_seconds();
    if (phase == kDriving) bot.Frame(run.scene(), *run.session);
    run.Frame();
    most_objects = std::max(most_objects, run.scene().ObjectCount());
    // Every third game over offers an interstitial: the player closes it after a second.
    if (run.session->ads().fullScreen() != LocalAdNetwork::FullScreen::kNone && ++ad_frames >= 60) {
      run.session->ads().CloseFullScreen();
      ad_frames = 0;
      ++ads_closed;
    }
    bool over = EventsManager::Instance()->CurrentScreen == 1;
    if (phase == kRestarting) {
      if (!over) {  // the restart's delay is over: a new run
        phase = kDriving;
        phase_started = now;
      }
    } else if (phase != kOver && over) {
      if (phase == kDriving) {
        ++bot_crashes;
        ADD_FAILURE() << "the bot crashed " << now - phase_started << " s into a run at "
                      << run.session->Report()["car"].dump() << " in "
                      << BotRun::VariantAt(Controller::Instance()->transform().position().y);
      }
      longest_run = std::max(longest_run, now - phase_started);
      ++runs;
      phase = kOver;
      phase_started = now;
    } else if (phase == kDriving && now - phase_started > drive_for) {
      run.session->Release();  // let go: the car swings right into a wall
      phase = kLetGo;
    } else if (phase == kOver && now - phase_started > 1.0) {
      GameObject* restart = run.scene().Find("Restart");
      ASSERT_NE(restart, nullptr) << "no Restart button after run " << runs;
      restart->GetComponent<Button>()->Click();
      ++restarts;
      phase = kRestarting;
      drive_for = 15 + (runs * 37) % 70;
    }
  }
  double cpu_sec = static_cast<double>(std::clock() - cpu0) / CLOCKS_PER_SEC;
  nlohmann::json r = run.session->Report();
  size_t end = run.scene().ObjectCount();
  RecordProperty("cpu_seconds", std::to_string(cpu_sec));
  RecordProperty("runs", std::to_string(runs));
  std::printf("soak: %d runs, %d bot crashes, longest run %.1f s, %d ads closed, objects %zu -> %zu (peak %zu), "
              "%.1f s CPU for %.0f simulated s\n",
              runs, bot_crashes, longest_run, ads_closed, objects_at_start, end, most_objects, cpu_sec,
              run.session->simulated_seconds());

  EXPECT_GE(runs, 40);
  EXPECT_EQ(bot_crashes, 0);
  EXPECT_EQ(r["games_played"].get<int>(), runs);
  EXPECT_GT(r["best_score"].get<int>(), 0);
  // Tail segments and pickup bursts come and go; nothing else may pile up.
  EXPECT_LE(end, objects_at_start + static_cast<size_t>(pool)) << "objects pile up";
  EXPECT_GE(end + static_cast<size_t>(pool), objects_at_start);
  EXPECT_LE(most_objects, objects_at_start + static_cast<size_t>(pool) + 100);
}

}  // namespace
}  // namespace zt

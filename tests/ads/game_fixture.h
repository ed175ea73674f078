#pragma once
// The scene "main" on the engine without a window, wired to the local clients as the
// program wires them: a fixed 1/60 s frame, in-memory settings, the network's clock
// moved with the frames and the scene held while a full-screen ad is up.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "clients/house_ads.h"
#include "clients/local_ad_network.h"
#include "clients/local_game_services.h"
#include "engine/runtime.h"
#include "game/data/Gamedata.h"
#include "game/register.h"
#include "game/screens/EventsManager.h"
#include "game/services/AdManager.h"
#include "platform/ui.h"

namespace zt::test {

struct GameOptions {
  LocalAdSettings ads;
  LocalGameServicesSettings services;
  // Forced failures before the scene's first requests.
  int fail_banners = 0;
  int fail_videos = 0;
};

class Game {
 public:
  explicit Game(GameOptions o = {}) {
    RuntimeOptions ro;
    ro.assets_dir = std::string(ZT_SOURCE_DIR) + "/assets";
    runtime = std::make_unique<Runtime>(ro);
    RegisterGameComponents(runtime->registry());
    RegisterClientComponents(runtime->registry());
    Runtime* rt = runtime.get();
    auto post = [rt](std::function<void()> fn) { rt->Post(std::move(fn)); };
    ads = std::make_unique<LocalAdNetwork>(o.ads, post);
    ads->FailNextLoads(AdKind::kBanner, o.fail_banners);
    ads->FailNextLoads(AdKind::kRewarded, o.fail_videos);
    services = std::make_unique<LocalGameServices>(o.services, post);
    runtime->ad_client = ads.get();
    runtime->game_services = services.get();
    runtime->hold_scene = [this] {
      if (ads->fullScreen() == LocalAdNetwork::FullScreen::kNone) return false;
      if (auto* h = runtime->scene().FindComponent<HouseAds>()) h->Mirror();
      return true;
    };
    runtime->LoadSceneNow("main");
  }
  ~Game() {
    ads->Stop();
    runtime.reset();
  }

  void Run(double seconds) {
    for (int i = 0, n = static_cast<int>(seconds * 60 + 0.5); i < n; ++i) {
      ads->Advance(1.0 / 60);
      runtime->Frame(1.0f / 60);
    }
  }
  Scene& scene() { return runtime->scene(); }
  GameObject* Active(const std::string& path) { return scene().FindPath(path); }
  void Press(const std::string& path) {
    GameObject* o = Active(path);
    ASSERT_NE(o, nullptr) << "no active " << path;
    o->GetComponent<Button>()->Click();
  }
  /// The game-over screen's watch-video button.
  void PressWatchVideo() {
    GameObject* b = manager().WatchVideoButton;
    ASSERT_TRUE(b->activeInHierarchy());
    b->GetComponent<Button>()->Click();
  }
  AdManager& manager() { return *scene().Find("AdManager")->GetComponent<AdManager>(); }
  Gamedata& data() { return *Gamedata::Instance(); }
  EventsManager& events() { return *EventsManager::Instance(); }
  /// Ends the run now, as a wall contact does.
  void GameOver() { events().DisplayGameover(); }
  int LogCount(const std::string& line) const {
    auto& log = runtime->log();
    return static_cast<int>(std::count(log.begin(), log.end(), line));
  }

  std::unique_ptr<Runtime> runtime;
  std::unique_ptr<LocalAdNetwork> ads;
  std::unique_ptr<LocalGameServices> services;
};

}  // namespace zt::test

#pragma once
// A headless session of the real scene with the bot, for the track and soak tests.
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/options.h"
#include "app/session.h"
#include "engine/scene.h"
#include "game/track/EndlessScroller.h"

namespace zt::test {

class BotRun {
 public:
  /// `script` is an input script; the bot is switched on from the start.
  BotRun(uint64_t seed, const std::string& script, bool bot = true) {
    namespace fs = std::filesystem;
    dir_ = fs::temp_directory_path() / ("zt_track_" + std::to_string(::getpid()) + "_" + std::to_string(seed) + "_" +
                                        std::to_string(counter_++));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "data");
    std::ofstream(dir_ / "input.txt") << script;
    Options o;
    o.mode = Options::kHeadless;
    o.seed = seed;
    o.assets_dir = std::string(ZT_SOURCE_DIR) + "/assets";
    o.data_dir = (dir_ / "data").string();
    o.input_file = (dir_ / "input.txt").string();
    o.bot = bot;
    session = std::make_unique<Session>(o);
  }
  ~BotRun() {
    session.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  Scene& scene() { return session->runtime().scene(); }
  void Frame() { session->Frame(1.0f / 60.0f); }

  /// The name of the variant whose patch lies under world y, or "" when none does.
  static std::string VariantAt(float y) {
    auto* track = EndlessScroller::Instance();
    const std::vector<GameObject*>* lists[] = {&track->Patch1Prefabs, &track->Patch2Prefabs,
                                               &track->Patch1PrefabsCircle, &track->Patch2PrefabsCircle};
    for (int slot = 0; slot < 4; ++slot) {
      float at = track->Patch[static_cast<size_t>(slot)]->transform().position().y;
      bool circle = slot >= 2;
      float lo = at + (circle ? -45.0f : -25.0f), hi = at + (circle ? 5.0f : 25.0f);
      if (y < lo || y >= hi) continue;
      for (GameObject* v : *lists[slot])
        if (v->activeSelf()) return v->name();
    }
    return "";
  }

  std::unique_ptr<Session> session;

 private:
  std::filesystem::path dir_;
  static inline int counter_ = 0;
};

}  // namespace zt::test

// The patch templates in the real scene, and the bot driving through all of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "app/bot.h"
#include "engine/physics_world.h"
#include "game/driving/Controller.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "track/bot_run.h"

namespace zt {
namespace {

using test::BotRun;

void Walk(Transform& t, const std::function<void(GameObject&)>& fn) {
  fn(t.gameObject());
  for (int i = 0; i < t.childCount(); ++i) Walk(*t.GetChild(i), fn);
}

std::vector<std::pair<int, GameObject*>> AllVariants() {
  auto* track = EndlessScroller::Instance();
  std::vector<std::pair<int, GameObject*>> out;
  int slot = 0;
  for (auto* list : {&track->Patch1Prefabs, &track->Patch2Prefabs, &track->Patch1PrefabsCircle,
                     &track->Patch2PrefabsCircle}) {
    for (GameObject* v : *list) out.emplace_back(slot, v);
    ++slot;
  }
  return out;
}

TEST(Templates, EveryVariantHasItsPickupGroupsOneMarkerSharedWallsAndStaysOnScreen) {
  BotRun run(1, "", false);
  auto* track = EndlessScroller::Instance();
  ASSERT_NE(track, nullptr);
  ASSERT_EQ(track->Patch.size(), 4u);
  // Parked out of view, but for the first run's patch set up behind the menu.
  const float parked[] = {-1000, 0, -1000, -1000};
  for (size_t i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(track->Patch[i]->transform().position().y, parked[i]) << i;
  auto variants = AllVariants();
  int active = 0;
  ASSERT_GE(variants.size(), 12u);
  std::set<std::string> names;
  for (auto& [slot, v] : variants) {
    SCOPED_TRACE(v->name());
    names.insert(v->name());
    // Inactive in the template; only the first run's choice has been switched on.
    if (v->activeSelf()) {
      ++active;
      EXPECT_EQ(slot, 1);
    }
    EXPECT_EQ(&v->transform().parent()->gameObject(), track->Patch[static_cast<size_t>(slot)]);
    int groups = 0;
    for (int i = 0; i < v->transform().childCount(); ++i) {
      const std::string& n = v->transform().GetChild(i)->gameObject().name();
      groups += n == "Collectibles" || n == "Gems";
    }
    EXPECT_EQ(groups, 2);
    Transform* coins = v->transform().Find("Collectibles");
    ASSERT_NE(coins, nullptr);
    EXPECT_GE(coins->childCount(), 6);
    for (int i = 0; i < coins->childCount(); ++i) EXPECT_TRUE(coins->GetChild(i)->gameObject().CompareTag("Collectible"));
    Transform* gems = v->transform().Find("Gems");
    ASSERT_NE(gems, nullptr);
    for (int i = 0; i < gems->childCount(); ++i) EXPECT_TRUE(gems->GetChild(i)->gameObject().CompareTag("Gem"));

    int markers = 0, walls = 0;
    float slot_x = track->Patch[static_cast<size_t>(slot)]->transform().position().x;
    Walk(v->transform(), [&](GameObject& o) {
      float x = o.transform().position().x - slot_x;
      EXPECT_LE(std::abs(x), 6.0f) << o.name();
      if (o.CompareTag("SpawnNew")) {
        ++markers;
        EXPECT_NE(o.GetComponent<BoxCollider>(), nullptr);
        EXPECT_EQ(o.GetComponent<SpriteRenderer>(), nullptr);
      }
      if (o.CompareTag("Wall")) {
        ++walls;
        auto* r = o.GetComponent<SpriteRenderer>();
        ASSERT_NE(r, nullptr) << o.name();
        EXPECT_EQ(r->material, track->WallMaterial) << o.name();
        EXPECT_NE(o.GetComponent<Collider>(), nullptr) << o.name();
      }
    });
    EXPECT_EQ(markers, 1);
    EXPECT_GE(walls, 10);
  }
  EXPECT_EQ(active, 1);
  EXPECT_EQ(names.size(), variants.size()) << "variant names are unique";
  EXPECT_GE(track->GradientColor.size(), 5u);
}

// Whether a circle overlaps any of the shapes (boxes with rounded corners, or circles).
bool CircleMeets(Vector2 center, float radius, const std::vector<PhysicsWorld::Shape>& shapes) {
  for (const auto& s : shapes) {
    Vector2 d = center - s.center;
    float x = std::abs(d.x * s.axis.x + d.y * s.axis.y) - s.hx;
    float y = std::abs(-d.x * s.axis.y + d.y * s.axis.x) - s.hy;
    x = std::max(x, 0.0f);
    y = std::max(y, 0.0f);
    if (x * x + y * y < (radius + s.radius) * (radius + s.radius)) return true;
  }
  return false;
}

// A car placed in the first patch at its start point sees no wall for the first metres,
// whichever variant comes first.
TEST(Templates, EveryFirstPatchLeavesRoomAtTheStart) {
  BotRun run(1, "", false);
  auto* track = EndlessScroller::Instance();
  for (GameObject* v : track->Patch2Prefabs) {
    SCOPED_TRACE(v->name());
    for (GameObject* other : track->Patch2Prefabs) other->SetActive(other == v);
    track->Patch[1]->transform().SetPosition({0, 0, 0});
    run.Frame();  // the bodies follow their transforms in the next step
    auto& world = run.scene().physics();
    // Up and to the right, the car's heading at the start: 4 units along it are clear.
    std::vector<PhysicsWorld::Shape> walls;
    world.Collect({-50, -50}, {50, 50}, "Wall", walls);
    ASSERT_FALSE(walls.empty()) << "the patch's walls are in the world";
    EXPECT_TRUE(CircleMeets(walls[0].center, 0.1f, walls)) << "the test sees a wall where there is one";
    for (float s = 0; s <= 4; s += 0.25f) {
      Vector2 p{-2 + s * 0.7071f, -7.27f + s * 0.7071f};
      EXPECT_FALSE(CircleMeets(p, 0.6f, walls)) << s;
      EXPECT_FALSE(CircleMeets(p - Vector2{0, 0.15f}, 0.6f, walls)) << s;
    }
  }
}

struct Drive {
  bool crashed = false;
  double crash_time = 0;
  std::string crash_variant;
  nlohmann::json report;
};

Drive DriveFor(uint64_t seed, double seconds, std::set<std::string>* seen) {
  BotRun run(seed, "0.5 press PlayGame\n");
  Drive d;
  int frames = static_cast<int>(seconds * 60);
  for (int i = 0; i < frames; ++i) {
    run.Frame();
    if (i % 30 == 0 && seen) {
      std::string v = BotRun::VariantAt(Controller::Instance()->transform().position().y);
      if (!v.empty()) seen->insert(v);
    }
    if (!d.crashed && run.session->gameover_switches() > 0) {
      d.crashed = true;
      d.crash_time = run.session->simulated_seconds();
      d.crash_variant = BotRun::VariantAt(Controller::Instance()->transform().position().y);
      break;
    }
  }
  d.report = run.session->Report();
  return d;
}

TEST(Bot, DrivesTwoMinutesThroughEveryVariantAndJoin) {
  std::set<std::string> seen;
  for (uint64_t seed = 1; seed <= 10; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Drive d = DriveFor(seed, 120, &seen);
    EXPECT_FALSE(d.crashed) << "crashed after " << d.crash_time << " s in " << d.crash_variant << " at "
                            << d.report["car"].dump();
    EXPECT_EQ(d.report["screen"], "gameplay");
    EXPECT_GT(d.report["score"].get<int>(), 0);
    EXPECT_GT(d.report["tail_count"].get<int>(), 0);
    EXPECT_EQ(d.report["level_up"], true);
  }
  BotRun probe(1, "", false);
  for (auto& [slot, v] : AllVariants()) EXPECT_TRUE(seen.count(v->name())) << v->name() << " never driven";
}

}  // namespace
}  // namespace zt

namespace zt {
namespace {

// A run that ends just after its fourth marker and is restarted at once: the hand-over it
// began must not place anything into the new run, whose first patch is under the car.
TEST(Scroller, AHandOverLeftFromAnEndedRunLeavesTheNewRunsTrackAlone) {
  BotRun run(1, "", false);
  auto* track = EndlessScroller::Instance();
  track->Init();
  for (int i = 0; i < 4; ++i) track->SpawnNextPrefab();
  ASSERT_TRUE(track->firstCircleHasSpawned());
  track->Init();
  for (int f = 0; f < 4 * 60; ++f) run.Frame();
  EXPECT_FLOAT_EQ(track->Patch[1]->transform().position().y, 0);
  EXPECT_FLOAT_EQ(track->Patch[0]->transform().position().y, 150);
  EXPECT_FLOAT_EQ(track->Patch[3]->transform().position().y, -1000);
  EXPECT_EQ(track->patchesSpawnedCount(), 1);
  EXPECT_FALSE(track->levelUpThisRun());
  EXPECT_FALSE(track->LevelUpPanel->activeSelf());
}

}  // namespace
}  // namespace zt

// Every gem of every patch template lies where a player can take it: clear of the walls
// by the car's size, and on a line the car's own steering can drive, from the patch's
// entry over the gem and on, without touching a wall.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <tuple>

#include "game/driving/Steering.h"
#include "platform/physics.h"
#include "track/bot_run.h"

namespace zt {
namespace {

using test::BotRun;

// The car's trigger box and its shadow 0.15 lower, covered by three circles along it.
constexpr float kCarRadius = 0.42f, kAxle = 0.25f, kShadowDrop = 0.15f;
constexpr float kTopSpeed = 10, kStep = 0.02f;
constexpr int kAngle = 45, kHoldSteps = 4;

struct Wall {
  Vector2 center, axis;  // axis: the box's own +x
  float hx = 0, hy = 0, radius = 0;
};

float Distance(const Wall& w, Vector2 p) {
  Vector2 d = p - w.center;
  float lx = std::max(std::abs(d.x * w.axis.x + d.y * w.axis.y) - w.hx, 0.0f);
  float ly = std::max(std::abs(d.y * w.axis.x - d.x * w.axis.y) - w.hy, 0.0f);
  return std::sqrt(lx * lx + ly * ly) - w.radius;
}

bool Clear(const std::vector<Wall>& walls, const steering::Pose& car) {
  Vector2 up = mathf::UpOf(car.heading);
  Vector2 circles[] = {car.position + up * kAxle, car.position,
                       car.position - up * kAxle - Vector2{0, kShadowDrop}};
  for (const Wall& w : walls)
    for (Vector2 c : circles)
      if (Distance(w, c) < kCarRadius) return false;
  return true;
}

// The middle of the free stretch of x at `y` around `x`: where a careful player heads.
float Middle(const std::vector<Wall>& walls, float x, float y) {
  auto free = [&](float at) {
    for (const Wall& w : walls)
      if (Distance(w, {at, y}) < 0.5f) return false;
    return true;
  };
  float lo = x, hi = x;
  while (lo > -6 && free(lo - 0.1f)) lo -= 0.1f;
  while (hi < 6 && free(hi + 0.1f)) hi += 0.1f;
  return (lo + hi) / 2;
}

// Whether some holding and releasing, changed every few steps, drives the car at top
// speed from `start` over `gem` and 2 units on, clear of the walls. Depth first, the
// input heading nearer the middle (near the gem, nearer the gem) tried first.
bool Reaches(const std::vector<Wall>& walls, steering::Pose start, Vector2 gem) {
  struct Node {
    steering::Pose car;
    bool taken;
  };
  std::vector<Node> stack{{start, false}};
  std::set<std::tuple<int, int, int, bool>> seen;
  auto step = [](steering::Pose p, bool held) { return steering::Step(p, kTopSpeed, held, kAngle, kStep); };
  while (!stack.empty()) {
    Node n = stack.back();
    stack.pop_back();
    Vector2 at = n.car.position;
    if (!seen.insert({std::lround(at.x / 0.05f), std::lround(at.y / 0.05f), std::lround(n.car.heading / 2), n.taken})
             .second)
      continue;
    if (n.taken && at.y > gem.y + 2) return true;
    float miss[2];
    for (int held = 0; held < 2; ++held) {
      steering::Pose ahead = n.car;
      for (int i = 0; i < 12; ++i) ahead = step(ahead, held);
      float want = gem.y - ahead.position.y < 6 ? gem.x : Middle(walls, ahead.position.x, ahead.position.y);
      miss[held] = std::abs(ahead.position.x - want);
    }
    bool first = miss[1] < miss[0];
    for (bool held : {!first, first}) {  // the nearer one pushed last, so tried first
      Node next = n;
      bool ok = true;
      for (int i = 0; i < kHoldSteps && ok; ++i) {
        next.car = step(next.car, held);
        ok = Clear(walls, next.car);
        Vector2 d = next.car.position - gem;
        next.taken = next.taken || d.x * d.x + d.y * d.y < 0.45f * 0.45f;
      }
      if (ok && (next.taken || next.car.position.y <= gem.y + 0.45f)) stack.push_back(next);
    }
  }
  return false;
}

void Walk(Transform& t, const std::function<void(GameObject&)>& fn) {
  fn(t.gameObject());
  for (int i = 0; i < t.childCount(); ++i) Walk(*t.GetChild(i), fn);
}

TEST(Gems, EveryGemIsClearOfTheWallsAndOnALineTheCarCanDrive) {
  BotRun run(1, "", false);
  auto* track = EndlessScroller::Instance();
  ASSERT_NE(track, nullptr);
  int gems_checked = 0;
  for (auto* list : {&track->Patch1Prefabs, &track->Patch2Prefabs, &track->Patch1PrefabsCircle,
                     &track->Patch2PrefabsCircle}) {
    bool circle = list == &track->Patch1PrefabsCircle || list == &track->Patch2PrefabsCircle;
    for (GameObject* v : *list) {
      SCOPED_TRACE(v->name());
      Vector3 origin = v->transform().position();
      std::vector<Wall> walls;
      std::vector<Vector2> gems;
      Walk(v->transform(), [&](GameObject& o) {
        Vector3 p = o.transform().position() - origin;
        if (o.CompareTag("Gem")) gems.push_back({p.x, p.y});
        if (!o.CompareTag("Wall")) return;
        Vector3 right = o.transform().right();
        Vector2 axis = {right.x, right.y};
        if (auto* box = o.GetComponent<BoxCollider>()) walls.push_back({{p.x, p.y}, axis, box->size.x / 2, box->size.y / 2, 0});
        if (auto* circle = o.GetComponent<CircleCollider>()) walls.push_back({{p.x, p.y}, {1, 0}, 0, 0, circle->radius});
      });
      ASSERT_FALSE(walls.empty());
      // A normal patch spans y -25..25, a circle patch -45..5; the car enters at x 0.
      float entry = circle ? -45.0f : -25.0f;
      for (Vector2 gem : gems) {
        SCOPED_TRACE("gem at " + std::to_string(gem.x) + ", " + std::to_string(gem.y));
        for (float heading : {-45.0f, 45.0f})
          EXPECT_TRUE(Clear(walls, {gem, heading})) << "the car on the gem touches a wall at heading " << heading;
        bool reached = Reaches(walls, {{0, entry}, -45}, gem) || Reaches(walls, {{0, entry}, 45}, gem);
        EXPECT_TRUE(reached) << "no way of steering takes the car over it";
        ++gems_checked;
      }
    }
  }
  EXPECT_GE(gems_checked, 12);
}

}  // namespace
}  // namespace zt

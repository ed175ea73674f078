#include "app/bot.h"

#include <algorithm>
#include <cmath>

#include "app/session.h"
#include "engine/physics_world.h"
#include "engine/scene.h"
#include "game/driving/Controller.h"
#include "game/screens/EventsManager.h"
#include "game/screens/Menu.h"

namespace zt {

namespace {
constexpr float kBotDeg2Rad = 3.14159265f / 180.0f;
// The car's trigger box is 0.5 x 0.95 and the shadow runs the same path 0.15 lower:
// three circles cover both with a little room to spare, since the bot acts a frame late.
constexpr float kBodyRadius = 0.42f;
constexpr float kAxle = 0.25f;
constexpr float kShadowDrop = 0.15f;
constexpr float kPickupReach = 0.45f;
}  // namespace

void Bot::Set(bool hold, Session& session) {
  if (hold == holding_) return;
  holding_ = hold;
  if (hold) {
    session.Hold();
  } else {
    session.Release();
  }
}

Bot::State Bot::Advance(State s, bool hold) const {
  // The car's rule, in its order: ramp the speed, move along the heading, steer.
  if (s.speed < max_speed_) s.speed += speed_step_;
  float a = s.heading_deg * kBotDeg2Rad;
  s.pos = s.pos + Vector2{-std::sin(a), std::cos(a)} * (s.speed * step_sec_);
  float target = hold ? turn_deg_ : -turn_deg_;
  s.heading_deg += (target - s.heading_deg) * std::clamp(6.0f * step_sec_, 0.0f, 1.0f);
  return s;
}

bool Bot::Clear(Scene& scene, const State& s) const {
  float a = s.heading_deg * kBotDeg2Rad;
  Vector2 up{-std::sin(a), std::cos(a)};
  PhysicsWorld& world = scene.physics();
  return !world.Overlaps(s.pos + up * kAxle, kBodyRadius, "Wall") &&
         !world.Overlaps(s.pos - Vector2{0, kShadowDrop / 2}, kBodyRadius, "Wall") &&
         !world.Overlaps(s.pos - up * kAxle - Vector2{0, kShadowDrop}, kBodyRadius, "Wall");
}

Bot::Plan Bot::Simulate(Scene& scene, const State& start, bool hold_first, int switch_at, bool look_for_pickups) {
  ++plans_;
  Plan plan{kHorizon, kHorizon};
  State s = start;
  for (int step = 0; step < kHorizon; ++step) {
    s = Advance(s, step < switch_at ? hold_first : !hold_first);
    // Every other step is enough: the car moves at most 0.2 units in one.
    if (step % 2 == 1 || step == kHorizon - 1) {
      if (!Clear(scene, s)) {
        plan.survived = step;
        return plan;
      }
      if (look_for_pickups && plan.pickup_at == kHorizon && step < kHorizon / 2 &&
          scene.physics().Overlaps(s.pos, kPickupReach, "Collectible"))
        plan.pickup_at = step;
    }
  }
  return plan;
}

Bot::Plan Bot::Best(Scene& scene, const State& start, bool hold_first) {
  Plan straight = Simulate(scene, start, hold_first, kHorizon, true);
  if (straight.survived == kHorizon) return straight;
  Plan best = straight;
  best.pickup_at = kHorizon;
  // Switch back later: the latest moments first, since they keep the most of this choice.
  for (int at = std::min(straight.survived, kHorizon - 1); at >= 1; at -= 3) {
    Plan p = Simulate(scene, start, hold_first, at, false);
    if (p.survived > best.survived) best = p;
    if (best.survived == kHorizon) break;
  }
  return best;
}

void Bot::Frame(Scene& scene, Session& session) {
  Controller* car = Controller::Instance();
  EventsManager* events = EventsManager::Instance();
  if (!car || !events || !car->gameObject().activeInHierarchy() || events->CurrentScreen != 0) {
    Set(false, session);
    return;
  }
  Menu* menu = car->MenuHolder ? car->MenuHolder->GetComponent<Menu>() : nullptr;
  if (menu && menu->start < 1) return;  // the start gate still holds the car

  step_sec_ = scene.clock.step_dt;
  turn_deg_ = static_cast<float>(car->AngleInDegrees);
  max_speed_ = car->ForwardSpeed;
  speed_step_ = car->SpeedingEffect;
  Vector3 p = car->transform().position();
  State now{{p.x, p.y}, car->FetchAngle(car->transform().eulerAngles().z), car->CurrentForwardSpeed};

  // The script or a restart may have changed the touch since the last frame.
  holding_ = car->bool_tap;
  bool keep = holding_;
  Plan stay = Best(scene, now, keep);
  Plan other = Best(scene, now, !keep);
  bool hold = keep;
  if (stay.survived == kHorizon && other.survived == kHorizon) {
    // Both clear: go for the collectible that comes first.
    if (other.pickup_at < stay.pickup_at) hold = !keep;
  } else if (other.survived > stay.survived) {
    hold = !keep;
  }
  Set(hold, session);
}

}  // namespace zt

#include "app/bot.h"

#include <algorithm>
#include <cmath>

#include "app/session.h"
#include "engine/physics_world.h"
#include "engine/runtime.h"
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
constexpr float kRowHeight = 1.0f;

bool Touches(const PhysicsWorld::Shape& s, Vector2 p, float r) {
  float dx = p.x - s.center.x, dy = p.y - s.center.y;
  float lx = std::abs(dx * s.axis.x + dy * s.axis.y) - s.hx;
  float ly = std::abs(dy * s.axis.x - dx * s.axis.y) - s.hy;
  lx = lx > 0 ? lx : 0;
  ly = ly > 0 ? ly : 0;
  float reach = r + s.radius;
  return lx * lx + ly * ly < reach * reach;
}

// How far a shape reaches from its centre along y.
float HalfHeight(const PhysicsWorld::Shape& s) {
  return std::abs(s.axis.y) * s.hx + std::abs(s.axis.x) * s.hy + s.radius;
}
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

void Bot::Gather(Scene& scene, Vector2 at) {
  // Within the horizon the car covers at most kHorizon steps at full speed.
  float reach = kHorizon * std::max(max_speed_, 1.0f) * step_sec_ + kAxle + kBodyRadius + kShadowDrop + 1;
  Vector2 lo{at.x - reach, at.y - reach}, hi{at.x + reach, at.y + reach};
  walls_.clear();
  pickups_.clear();
  scene.physics().Collect(lo, hi, "Wall", walls_);
  scene.physics().Collect(lo, hi, "Collectible", pickups_);
  // Rows of y: each wall goes into every row its reach covers.
  row_y0_ = lo.y;
  rows_ = static_cast<int>(std::ceil((hi.y - lo.y) / kRowHeight)) + 1;
  row_start_.assign(static_cast<size_t>(rows_) + 1, 0);
  float margin = kAxle + kBodyRadius + kShadowDrop;
  auto span = [&](const PhysicsWorld::Shape& s, int& r0, int& r1) {
    float h = HalfHeight(s) + margin;
    r0 = std::clamp(static_cast<int>(std::floor((s.center.y - h - row_y0_) / kRowHeight)), 0, rows_ - 1);
    r1 = std::clamp(static_cast<int>(std::floor((s.center.y + h - row_y0_) / kRowHeight)), 0, rows_ - 1);
  };
  moving_near_ = false;
  for (const auto& s : walls_) {
    moving_near_ = moving_near_ || s.moving;
    int r0, r1;
    span(s, r0, r1);
    for (int r = r0; r <= r1; ++r) ++row_start_[static_cast<size_t>(r) + 1];
  }
  for (int r = 0; r < rows_; ++r) row_start_[static_cast<size_t>(r) + 1] += row_start_[static_cast<size_t>(r)];
  row_items_.resize(static_cast<size_t>(row_start_.back()));
  std::vector<int>& fill = row_fill_;
  fill.assign(row_start_.begin(), row_start_.end() - 1);
  for (size_t i = 0; i < walls_.size(); ++i) {
    int r0, r1;
    span(walls_[i], r0, r1);
    for (int r = r0; r <= r1; ++r) row_items_[static_cast<size_t>(fill[static_cast<size_t>(r)]++)] = static_cast<int>(i);
  }
}

bool Bot::Hits(Vector2 p, float r) const {
  int row = static_cast<int>(std::floor((p.y - row_y0_) / kRowHeight));
  if (row < 0 || row >= rows_) return false;
  for (int k = row_start_[static_cast<size_t>(row)]; k < row_start_[static_cast<size_t>(row) + 1]; ++k)
    if (Touches(walls_[static_cast<size_t>(row_items_[static_cast<size_t>(k)])], p, r)) return true;
  return false;
}

bool Bot::Clear(const State& s) const {
  // One circle round car and shadow first: mostly nothing is that near.
  Vector2 mid = s.pos - Vector2{0, kShadowDrop / 2};
  if (!Hits(mid, kAxle + kBodyRadius + kShadowDrop)) return true;
  float a = s.heading_deg * kBotDeg2Rad;
  Vector2 up{-std::sin(a), std::cos(a)};
  return !Hits(s.pos + up * kAxle, kBodyRadius) && !Hits(s.pos - Vector2{0, kShadowDrop / 2}, kBodyRadius) &&
         !Hits(s.pos - up * kAxle - Vector2{0, kShadowDrop}, kBodyRadius);
}

bool Bot::NearPickup(Vector2 p) const {
  for (const auto& s : pickups_)
    if (Touches(s, p, kPickupReach)) return true;
  return false;
}

Bot::Plan Bot::Simulate(const State& start, bool hold_first, int switch_at, bool look_for_pickups) {
  ++plans_;
  Plan plan{kHorizon, kHorizon, switch_at};
  State s = start;
  for (int step = 0; step < kHorizon; ++step) {
    s = Advance(s, step < switch_at ? hold_first : !hold_first);
    // Every other step is enough: the car moves at most 0.2 units in one.
    if (step % 2 == 1 || step == kHorizon - 1) {
      if (!Clear(s)) {
        plan.survived = step;
        return plan;
      }
      if (look_for_pickups && plan.pickup_at == kHorizon && step < kHorizon / 2 && NearPickup(s.pos))
        plan.pickup_at = step;
    }
  }
  return plan;
}

Bot::Plan Bot::Best(const State& start, bool hold_first) {
  Plan straight = Simulate(start, hold_first, kHorizon, true);
  if (straight.survived == kHorizon) return straight;
  Plan best = straight;
  best.pickup_at = kHorizon;
  // Switch back later: the latest moments first, since they keep the most of this choice.
  for (int at = std::min(straight.survived, kHorizon - 1); at >= 1; at -= 3) {
    Plan p = Simulate(start, hold_first, at, false);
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
    have_plan_ = false;
    return;
  }
  Menu* menu = car->MenuHolder ? car->MenuHolder->GetComponent<Menu>() : nullptr;
  if (menu && menu->start < 1) {  // the start gate still holds the car
    have_plan_ = false;
    return;
  }

  // Play the plan back while it is fresh, clear, and nobody else touched the screen.
  uint64_t steps = scene.clock.steps;
  uint64_t loads = scene.runtime().scene_loads;
  if (have_plan_ && &scene == plan_scene_ && loads == plan_loads_ && car->bool_tap == holding_ &&
      steps >= plan_step0_ && plan_frames_ < (moving_near_ ? kReplanFramesMoving : kReplanFrames) &&
      plan_clear_ == kHorizon) {
    ++plan_frames_;
    int at = static_cast<int>(steps - plan_step0_);
    Set(at < plan_switch_ ? plan_first_ : !plan_first_, session);
    return;
  }

  step_sec_ = scene.clock.step_dt;
  turn_deg_ = static_cast<float>(car->AngleInDegrees);
  max_speed_ = car->ForwardSpeed;
  speed_step_ = car->SpeedingEffect;
  Vector3 p = car->transform().position();
  State now{{p.x, p.y}, car->FetchAngle(car->transform().eulerAngles().z), car->CurrentForwardSpeed};
  Gather(scene, now.pos);

  // The script or a restart may have changed the touch since the last frame.
  holding_ = car->bool_tap;
  bool keep = holding_;
  Plan stay = Best(now, keep);
  Plan other = Best(now, !keep);
  bool hold = keep;
  if (stay.survived == kHorizon && other.survived == kHorizon) {
    // Both clear: go for the collectible that comes first.
    if (other.pickup_at < stay.pickup_at) hold = !keep;
  } else if (other.survived > stay.survived) {
    hold = !keep;
  }
  const Plan& chosen = hold == keep ? stay : other;
  have_plan_ = true;
  plan_first_ = hold;
  plan_switch_ = chosen.switch_at;
  plan_clear_ = chosen.survived;
  plan_step0_ = steps;
  plan_frames_ = 1;
  plan_scene_ = &scene;
  plan_loads_ = loads;
  Set(hold, session);
}

}  // namespace zt

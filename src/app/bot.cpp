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
// One circle round car and shadow together, about the point between them.
constexpr float kEnvelope = kAxle + kBodyRadius + kShadowDrop;
constexpr float kPickupReach = 0.45f;
constexpr float kRowHeight = 1.0f;
// Walls are gathered this much further than one plan needs, so the next few plans
// (the car covers about 2 units between two) find them gathered already. Walls only
// appear where the track places a patch, well beyond this, but a gathering is still
// not kept for longer than kGatherSteps.
constexpr float kGatherSlack = 5.0f;
constexpr int kGatherSteps = 60;
// A moving wall counts as near when it can come within reach of the car in the steps
// played back before the next plan; kMovingSlack is how far its box may travel by then.
constexpr int kMovingSoonSteps = 24;
constexpr float kMovingSlack = 1.0f;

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

// The heading's direction, by Taylor polynomials: headings stay within +-90 degrees,
// where they are within 4e-6 of the library's, for a fraction of its cost.
Vector2 Up(float heading_deg) {
  float a = heading_deg * kBotDeg2Rad;
  if (!(std::abs(a) <= 1.5708f)) [[unlikely]]
    return {-std::sin(a), std::cos(a)};
  float a2 = a * a;
  float sin = a * (1 + a2 * (-1.0f / 6 + a2 * (1.0f / 120 + a2 * (-1.0f / 5040 + a2 * (1.0f / 362880)))));
  float cos = 1 + a2 * (-0.5f + a2 * (1.0f / 24 + a2 * (-1.0f / 720 + a2 * (1.0f / 40320 + a2 * (-1.0f / 3628800)))));
  return {-sin, cos};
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

void Bot::Advance(State& s, float target_deg, float ease) const {
  // The car's rule, in its order: ramp the speed, move along the heading, steer.
  if (s.speed < max_speed_) s.speed += speed_step_;
  s.pos = s.pos + s.up * (s.speed * step_sec_);
  s.heading_deg += (target_deg - s.heading_deg) * ease;
  s.up = Up(s.heading_deg);
}

void Bot::Gather(Scene& scene, Vector2 at) {
  // Within the horizon the car covers at most kHorizon steps at full speed.
  float reach = kHorizon * std::max(max_speed_, 1.0f) * step_sec_ + kEnvelope + 1;
  Vector2 lo{at.x - reach, at.y - reach}, hi{at.x + reach, at.y + reach};
  uint64_t steps = scene.clock.steps;
  if (have_walls_ && !walls_move_ && steps >= walls_step_ && steps - walls_step_ <= kGatherSteps &&
      at.y >= walls_at_y_ && lo.x >= walls_lo_.x && lo.y >= walls_lo_.y && hi.x <= walls_hi_.x &&
      hi.y <= walls_hi_.y)
    return;
  // The car heads up the track, never down it.
  hi = hi + Vector2{kGatherSlack, kGatherSlack};
  lo.x -= kGatherSlack;
  have_walls_ = true;
  walls_lo_ = lo;
  walls_hi_ = hi;
  walls_step_ = steps;
  walls_at_y_ = at.y;
  walls_.clear();
  scene.physics().Collect(lo, hi, "Wall", walls_);
  walls_move_ = std::any_of(walls_.begin(), walls_.end(), [](const PhysicsWorld::Shape& s) { return s.moving; });

  // Rows of y: each wall goes into every row its reach covers, with the x range it can
  // touch the car in there (its box taken as its long axis, thickened).
  row_y0_ = lo.y;
  rows_ = static_cast<int>(std::ceil((hi.y - lo.y) / kRowHeight)) + 1;
  pending_.clear();
  for (size_t i = 0; i < walls_.size(); ++i) {
    const PhysicsWorld::Shape& s = walls_[i];
    float h = HalfHeight(s) + kEnvelope;
    int r0 = std::clamp(static_cast<int>(std::floor((s.center.y - h - row_y0_) / kRowHeight)), 0, rows_ - 1);
    int r1 = std::clamp(static_cast<int>(std::floor((s.center.y + h - row_y0_) / kRowHeight)), 0, rows_ - 1);
    float e = s.hy + s.radius + kEnvelope + 0.01f;
    for (int r = r0; r <= r1; ++r) {
      float ya = row_y0_ + static_cast<float>(r) * kRowHeight - e, yb = ya + kRowHeight + 2 * e;
      float t0 = -s.hx, t1 = s.hx;
      if (std::abs(s.axis.y) > 1e-4f) {
        float ta = (ya - s.center.y) / s.axis.y, tb = (yb - s.center.y) / s.axis.y;
        t0 = std::max(t0, std::min(ta, tb));
        t1 = std::min(t1, std::max(ta, tb));
        if (t0 > t1) continue;
      } else if (s.center.y + s.hx * std::abs(s.axis.y) < ya || s.center.y - s.hx * std::abs(s.axis.y) > yb) {
        continue;
      }
      float xa = s.center.x + s.axis.x * t0, xb = s.center.x + s.axis.x * t1;
      pending_.push_back({r, {std::min(xa, xb) - e, std::max(xa, xb) + e, static_cast<int>(i)}});
    }
  }
  row_start_.assign(static_cast<size_t>(rows_) + 1, 0);
  for (const auto& [r, item] : pending_) ++row_start_[static_cast<size_t>(r) + 1];
  for (int r = 0; r < rows_; ++r) row_start_[static_cast<size_t>(r) + 1] += row_start_[static_cast<size_t>(r)];
  row_items_.resize(pending_.size());
  row_fill_.assign(row_start_.begin(), row_start_.end() - 1);
  for (const auto& [r, item] : pending_) row_items_[static_cast<size_t>(row_fill_[static_cast<size_t>(r)]++)] = item;
}

bool Bot::Clear(const State& s) const {
  // One circle round car and shadow first: mostly nothing is that near. A wall that
  // touches one of the three small circles touches that one too.
  Vector2 mid = s.pos - Vector2{0, kShadowDrop / 2};
  float y = (mid.y - row_y0_) * (1 / kRowHeight);
  if (!(y >= 0)) return true;
  int row = static_cast<int>(y);
  if (row >= rows_) return true;
  const RowItem* it = row_items_.data() + row_start_[static_cast<size_t>(row)];
  const RowItem* end = row_items_.data() + row_start_[static_cast<size_t>(row) + 1];
  for (; it != end; ++it) {
    if (mid.x < it->x0 || mid.x > it->x1) continue;
    const PhysicsWorld::Shape& w = walls_[static_cast<size_t>(it->wall)];
    if (!Touches(w, mid, kEnvelope)) continue;
    if (Touches(w, s.pos + s.up * kAxle, kBodyRadius) || Touches(w, mid, kBodyRadius) ||
        Touches(w, s.pos - s.up * kAxle - Vector2{0, kShadowDrop}, kBodyRadius))
      return false;
  }
  return true;
}

bool Bot::NearPickup(Vector2 p) const {
  for (const auto& s : pickups_)
    if (Touches(s, p, kPickupReach)) return true;
  return false;
}

Bot::Plan Bot::Simulate(const State& before, int from, bool hold_first, int switch_at, Path& path) {
  ++plans_;
  Plan plan{kHorizon, kHorizon, switch_at};
  State s = before;
  float ease = std::clamp(6.0f * step_sec_, 0.0f, 1.0f);
  float first = hold_first ? turn_deg_ : -turn_deg_;
  for (int step = from; step < kHorizon; ++step) {
    Advance(s, step < switch_at ? first : -first, ease);
    path[static_cast<size_t>(step)] = s;
    // Every other step is enough: the car moves at most 0.2 units in one.
    if ((step % 2 == 1 || step == kHorizon - 1) && !Clear(s)) {
      plan.survived = step;
      return plan;
    }
  }
  return plan;
}

Bot::Plan Bot::Best(const State& start, bool hold_first, Path& straight) {
  Plan st = Simulate(start, 0, hold_first, kHorizon, straight);
  if (st.survived == kHorizon) return st;
  Plan best = st;
  // Switch back later: the latest moments first, since they keep the most of this choice.
  // The steps before the switch are the straight plan's, checked already.
  for (int at = std::min(st.survived, kHorizon - 1); at >= 1; at -= 3) {
    Plan p = Simulate(straight[static_cast<size_t>(at - 1)], at, hold_first, at, trial_);
    if (p.survived > best.survived) best = p;
    if (best.survived == kHorizon) break;
  }
  return best;
}

bool Bot::MovingNear(const Path& path, int steps) const {
  for (const auto& w : walls_) {
    if (!w.moving) continue;
    float r = std::sqrt(w.hx * w.hx + w.hy * w.hy) + w.radius + kEnvelope + kShadowDrop + kMovingSlack;
    for (int i = 0; i < steps; ++i) {
      Vector2 d = path[static_cast<size_t>(i)].pos - w.center;
      if (d.x * d.x + d.y * d.y < r * r) return true;
    }
  }
  return false;
}

void Bot::Frame(Scene& scene, Session& session) {
  Controller* car = Controller::Instance();
  EventsManager* events = EventsManager::Instance();
  if (!car || !events || !car->gameObject().activeInHierarchy() || events->CurrentScreen != 0) {
    Set(false, session);
    have_plan_ = false;
    have_walls_ = false;
    return;
  }
  Menu* menu = car->MenuHolder ? car->MenuHolder->GetComponent<Menu>() : nullptr;
  if (menu && menu->start < 1) {  // the start gate still holds the car
    have_plan_ = false;
    have_walls_ = false;
    return;
  }

  // Play the plan back while it is fresh, clear, and nobody else touched the screen.
  uint64_t steps = scene.clock.steps;
  uint64_t loads = scene.runtime().scene_loads;
  if (&scene != plan_scene_ || loads != plan_loads_) have_walls_ = false;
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
  float heading = car->FetchAngle(car->transform().eulerAngles().z);
  State now{{p.x, p.y}, Up(heading), heading, car->CurrentForwardSpeed};
  Gather(scene, now.pos);

  // The script or a restart may have changed the touch since the last frame.
  holding_ = car->bool_tap;
  bool keep = holding_;
  Plan stay = Best(now, keep, paths_[0]);
  Plan other = Best(now, !keep, paths_[1]);
  bool hold = keep;
  if (stay.survived == kHorizon && other.survived == kHorizon) {
    // Both clear: go for the collectible that comes first in the first half.
    pickups_.clear();
    scene.physics().Collect(walls_lo_, walls_hi_, "Collectible", pickups_);
    // (Only a plan that never switches is looked at for them.)
    int first[2] = {kHorizon, kHorizon};
    const Plan* plans[2] = {&stay, &other};
    for (int k = 0; k < 2; ++k)
      for (int step = 1; step < kHorizon / 2 && plans[k]->switch_at == kHorizon; step += 2)
        if (NearPickup(paths_[k][static_cast<size_t>(step)].pos)) {
          first[k] = step;
          break;
        }
    if (first[1] < first[0]) hold = !keep;
  } else if (other.survived > stay.survived) {
    hold = !keep;
  }
  const Plan& chosen = hold == keep ? stay : other;
  moving_near_ = false;
  if (walls_move_) {
    Simulate(now, 0, hold, chosen.switch_at, chosen_);
    moving_near_ = MovingNear(chosen_, std::min(chosen.survived, kMovingSoonSteps));
  }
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

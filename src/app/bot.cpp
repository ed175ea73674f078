#include "app/bot.h"

#include <algorithm>
#include <cmath>

#include "app/session.h"
#include "engine/scene.h"
#include "game/driving/Controller.h"
#include "game/screens/EventsManager.h"
#include "game/screens/Menu.h"
#include "game/track/EndlessScroller.h"

namespace zt {

namespace {
constexpr int kHorizon = 48;  // physics steps planned ahead, about a second
// The car's trigger box is 0.5 x 0.95 and the shadow runs the same path 0.15 lower:
// three circles along the car cover both with a little room to spare.
constexpr float kBodyRadius = 0.42f;
constexpr float kAxle = 0.25f;
constexpr float kShadowDrop = 0.15f;
// The car passes over a pickup when its centre comes this near the pickup's.
constexpr float kPassReach = 0.5f;
// Pickups nearer the car than this are left to the plan as it is.
constexpr float kLead = 1.0f;
// Steps a search for a clear plan may simulate in one frame, those the routes over
// pickups may, and steps between two looks for pickups.
constexpr int kSearchBudget = 4000;
constexpr int kSeekBudget = 600;
constexpr int kSeekSteps = 8;
// Steps before a target no route reached is tried again.
constexpr int kRetrySteps = 6;
// Steps between two gatherings of the walls while none of them moves.
constexpr int kGatherSteps = 16;
// How far the car may be from where the plan has it before planning anew.
constexpr float kOffPos = 2e-3f, kOffDeg = 0.05f, kOffSpeed = 1e-3f;

float Distance2(Vector2 a, Vector2 b) {
  Vector2 d = a - b;
  return d.x * d.x + d.y * d.y;
}

// Whether the circle at `p` of radius `r` touches the box or capsule `s`.
bool Touches(const PhysicsWorld::Shape& s, Vector2 p, float r) {
  Vector2 d = p - s.center;
  float lx = std::max(std::abs(d.x * s.axis.x + d.y * s.axis.y) - s.hx, 0.0f);
  float ly = std::max(std::abs(d.y * s.axis.x - d.x * s.axis.y) - s.hy, 0.0f);
  float reach = r + s.radius;
  return lx * lx + ly * ly < reach * reach;
}
}  // namespace

Bot::Bot() {
  // Room for what a frame gathers and plans, so driving allocates nothing once begun.
  for (auto* steps : {&plan_, &saved_, &unsearched_}) steps->reserve(kHorizon + 1);
  for (auto* shapes : {&shapes_, &gems_, &pickups_}) shapes->reserve(256);
  for (auto* walls : {&walls_, &movers_}) walls->reserve(256);
  for (auto* tops : {&wall_tops_, &mover_tops_}) tops->reserve(256);
  given_up_.reserve(64);
}

Bot::Car Bot::Advance(Car c, bool hold) const {
  c.speed = steering::Ramp(c.speed, top_speed_, speed_step_);
  c.pose = steering::Step(c.pose, c.speed, hold, angle_, dt_);
  return c;
}

bool Bot::Clear(const Car& c, bool movers_only) const {
  Vector2 at = c.pose.position;
  constexpr float kAround = kAxle + kShadowDrop + kBodyRadius;  // all three circles lie this near `at`
  Vector2 up = mathf::UpOf(c.pose.heading);
  Vector2 front = at + up * kAxle, back = at - up * kAxle - Vector2{0, kShadowDrop};
  const std::vector<Wall>& walls = movers_only ? movers_ : walls_;
  const std::vector<float>& tops = movers_only ? mover_tops_ : wall_tops_;
  // The walls before the first that reaches, or follows one that reaches, up to the car
  // (with room to spare for rounding) all lie wholly behind it.
  auto first = std::lower_bound(tops.begin(), tops.end(), at.y - kAround - 0.01f);
  for (auto w = walls.begin() + (first - tops.begin()); w != walls.end(); ++w) {
    // By their lowest y: none further on can reach the car.
    if (w->shape.center.y - w->reach_y > at.y + kAround) break;
    if (std::abs(at.x - w->shape.center.x) > w->reach_x + kAround || std::abs(at.y - w->shape.center.y) > w->reach_y + kAround)
      continue;
    if (Touches(w->shape, front, kBodyRadius) || Touches(w->shape, at, kBodyRadius) || Touches(w->shape, back, kBodyRadius))
      return false;
  }
  return true;
}

int Bot::Hold(int from, bool hold, float until_y) {
  plan_.resize(static_cast<size_t>(from));
  Car c = Before(from);
  for (int i = from; i < kHorizon; ++i) {
    c = Advance(c, hold);
    plan_.push_back({hold, c});
    --budget_;
    if (!Clear(c)) return i;
    if (c.pose.position.y > until_y) return i + 1;
  }
  return kHorizon;
}

bool Bot::MakeClear(int lowest) {
  int clear = static_cast<int>(plan_.size());
  int wall = Hold(clear, clear > 0 ? plan_.back().hold : holding_);
  if (wall == kHorizon) return true;
  // Flip the input at the latest step that gets clear; failing that, flip it there and
  // back again later. A try changes the plan only from its flip on, so the steps before
  // the next (earlier) flip stay as they were; the plan is put back before the second
  // round, and at the end the try that got furthest is made again.
  unsearched_ = plan_;
  int best = wall, best_j = -1, best_k = -1;
  bool best_flip = false;
  for (int j = wall - 1; j >= lowest && budget_ > 0; j -= 2) {
    bool flipped = !plan_[static_cast<size_t>(j)].hold;
    int hit = Hold(j, flipped);
    if (hit == kHorizon) return true;
    if (hit > best) best = hit, best_j = j, best_k = -1, best_flip = flipped;
  }
  plan_ = unsearched_;
  for (int j = wall - 1; j >= lowest && budget_ > 0; j -= 2) {
    bool flipped = !plan_[static_cast<size_t>(j)].hold;
    int hit = Hold(j, flipped);
    for (int k = hit - 1; k > j && budget_ > 0; k -= 3) {
      int hit2 = Hold(k, !flipped);
      if (hit2 == kHorizon) return true;
      if (hit2 > best) best = hit2, best_j = j, best_k = k, best_flip = flipped;
    }
  }
  // Nothing gets clear: keep what got furthest, up to its first touch.
  plan_ = unsearched_;
  if (best_j >= 0) Hold(best_j, best_flip);
  if (best_k >= 0) Hold(best_k, !best_flip);
  plan_.resize(static_cast<size_t>(best));
  return false;
}

int Bot::Passes(Vector2 p, int from) const {
  for (int i = from; i < static_cast<int>(plan_.size()); ++i) {
    Vector2 at = plan_[static_cast<size_t>(i)].car.pose.position;
    if (at.y > p.y + kPassReach) break;  // headings stay within 45 degrees: y only grows
    if (Distance2(at, p) < kPassReach * kPassReach) return i;
  }
  return -1;
}

int Bot::RouteOver(Vector2 p, int lowest) {
  int n = static_cast<int>(plan_.size());
  int level = lowest;
  while (level < n && plan_[static_cast<size_t>(level)].car.pose.position.y < p.y) ++level;
  if (level >= n) return -1;
  bool hold = p.x < plan_[static_cast<size_t>(level)].car.pose.position.x;  // holding turns to the left
  saved_ = plan_;
  // Hold that way from the latest step whose route passes over it, every other step back.
  for (int j = level - 1; j >= lowest && budget_ > 0; j -= 2) {
    if (plan_[static_cast<size_t>(j)].hold == hold) continue;  // the plan turns that way from there already
    int wall = Hold(j, hold, p.y + kPassReach);
    int pass = -1;
    bool beyond = false;
    for (int i = j; i < wall && pass < 0; ++i) {
      Vector2 at = plan_[static_cast<size_t>(i)].car.pose.position;
      if (Distance2(at, p) < kPassReach * kPassReach) pass = i;
      else if (at.y >= p.y) beyond = hold ? at.x < p.x : at.x > p.x;
      if (at.y >= p.y) break;
    }
    if (pass >= 0) {
      plan_.resize(static_cast<size_t>(pass + 1));
      if (MakeClear(pass + 1)) return pass;
    }
    plan_ = saved_;
    if (beyond) break;  // swung past it: routes from earlier steps swing further
  }
  return -1;
}

int Bot::Chase(const std::vector<PhysicsWorld::Shape>& targets, int lowest) {
  for (const PhysicsWorld::Shape& t : targets) {
    int pass = Passes(t.center, lowest);
    if (pass < 0) {
      auto known = std::find_if(given_up_.begin(), given_up_.end(), [&](const GivenUp& g) { return g.at == t.center; });
      if (known != given_up_.end() && known->retry > base_) continue;
      pass = RouteOver(t.center, lowest);
      if (pass < 0) {
        if (known != given_up_.end()) known->retry = base_ + kRetrySteps;
        else given_up_.push_back({t.center, base_ + kRetrySteps});
        continue;
      }
    }
    lowest = pass + 1;
  }
  return lowest;
}

void Bot::Seek(Scene& scene) {
  if (static_cast<int>(plan_.size()) < kHorizon) return;
  Vector2 car = start_.pose.position;
  float reach = plan_.back().car.pose.position.y - car.y;  // headings stay within 45 degrees
  Vector2 lo{car.x - reach, car.y + kLead}, hi{car.x + reach, car.y + reach};
  std::erase_if(given_up_, [&](const GivenUp& g) { return g.at.y < car.y; });
  auto by_y = [](const PhysicsWorld::Shape& a, const PhysicsWorld::Shape& b) { return a.center.y < b.center.y; };
  gems_.clear();
  scene.physics().Collect(lo, hi, "Gem", gems_);
  std::sort(gems_.begin(), gems_.end(), by_y);
  // Gems are worth the most: collectibles are chased only past the last gem's pass.
  int lowest = Chase(gems_, 0);
  pickups_.clear();
  scene.physics().Collect(lo, hi, "Collectible", pickups_);
  std::sort(pickups_.begin(), pickups_.end(), by_y);
  if (!gems_.empty()) std::erase_if(pickups_, [&](const PhysicsWorld::Shape& p) { return p.center.y < gems_.back().center.y; });
  Chase(pickups_, lowest);
}

void Bot::Recheck(bool movers_only) {
  if (movers_only && movers_.empty()) return;
  for (size_t i = 0; i < plan_.size(); ++i)
    if (!Clear(plan_[i].car, movers_only)) {
      plan_.resize(i);
      searched_at_ = ~uint64_t{0};
      return;
    }
}

void Bot::Gather(Scene& scene) {
  // Where the car can get within the horizon until the next gathering, and a little
  // behind it for the shadow.
  Vector2 car = start_.pose.position;
  float reach = (kHorizon + kGatherSteps) * std::max(top_speed_, start_.speed) * dt_ + 2;
  shapes_.clear();
  scene.physics().Collect({car.x - reach, car.y - 2}, {car.x + reach, car.y + reach}, "Wall", shapes_);
  walls_.clear();
  movers_.clear();
  for (const PhysicsWorld::Shape& s : shapes_) {
    float ax = std::abs(s.axis.x), ay = std::abs(s.axis.y);
    walls_.push_back({s, ax * s.hx + ay * s.hy + s.radius, ay * s.hx + ax * s.hy + s.radius});
  }
  auto lowest_y = [](const Wall& a, const Wall& b) { return a.shape.center.y - a.reach_y < b.shape.center.y - b.reach_y; };
  std::sort(walls_.begin(), walls_.end(), lowest_y);
  for (const Wall& w : walls_)
    if (w.shape.moving) movers_.push_back(w);
  for (auto [walls, tops] : {std::pair{&walls_, &wall_tops_}, std::pair{&movers_, &mover_tops_}}) {
    tops->clear();
    float top = -INFINITY;
    for (const Wall& w : *walls) tops->push_back(top = std::max(top, w.shape.center.y + w.reach_y));
  }
}

void Bot::Set(bool hold, Session& session) {
  if (hold == holding_) return;
  holding_ = hold;
  if (hold) session.Hold();
  else session.Release();
}

void Bot::Forget() {
  planned_ = false;
  plan_.clear();
  given_up_.clear();
}

void Bot::Frame(Scene& scene, Session& session) {
  Controller* car = Controller::Instance();
  EventsManager* events = EventsManager::Instance();
  // Off the run, or before its start gate opens: nothing to steer.
  if (!car || !events || !car->gameObject().activeInHierarchy() || events->CurrentScreen != 0) {
    Set(false, session);
    Forget();
    return;
  }
  Menu* menu = car->MenuHolder ? car->MenuHolder->GetComponent<Menu>() : nullptr;
  if (menu && menu->start < 1) {
    Forget();
    return;
  }
  if (angle_ != car->AngleInDegrees || top_speed_ != car->ForwardSpeed || speed_step_ != car->SpeedingEffect ||
      dt_ != scene.clock.step_dt) {
    angle_ = car->AngleInDegrees;
    top_speed_ = car->ForwardSpeed;
    speed_step_ = car->SpeedingEffect;
    dt_ = scene.clock.step_dt;
    Forget();
  }

  // Follow the plan while the car is where it says and nobody else touched the screen.
  Vector3 p = car->transform().position();
  Car now{{{p.x, p.y}, car->transform().angle()}, car->CurrentForwardSpeed};
  uint64_t steps = scene.clock.steps;
  bool follow = planned_ && car->bool_tap == holding_ && steps >= base_ && steps - base_ <= plan_.size();
  if (follow) {
    int done = static_cast<int>(steps - base_);
    const Car& want = Before(done);
    follow = std::abs(want.pose.position.x - now.pose.position.x) <= kOffPos &&
             std::abs(want.pose.position.y - now.pose.position.y) <= kOffPos &&
             std::abs(want.pose.heading - now.pose.heading) <= kOffDeg && std::abs(want.speed - now.speed) <= kOffSpeed;
    if (follow && done > 0) {
      start_ = want;
      plan_.erase(plan_.begin(), plan_.begin() + done);
      base_ = steps;
    }
  }
  if (!follow) {
    // The script or a restart may have changed the touch since the last frame.
    holding_ = car->bool_tap;
    planned_ = true;
    start_ = now;
    base_ = steps;
    plan_.clear();
    searched_at_ = ~uint64_t{0};
  }

  // The walls again when the track placed a patch (new walls), every step while one of
  // them moves, and every few steps as the car moves on. Between two gatherings only
  // moving walls can have changed under the plan.
  EndlessScroller* track = EndlessScroller::Instance();
  int placed = track ? track->placements() : -1;
  if (!follow || placed != placed_ || steps >= gathered_at_ + (movers_.empty() ? kGatherSteps : 1)) {
    Gather(scene);
    gathered_at_ = steps;
    Recheck(follow && placed == placed_);
    placed_ = placed;
  }
  budget_ = kSearchBudget;
  if (static_cast<int>(plan_.size()) < kHorizon && searched_at_ != base_ && !MakeClear(0)) searched_at_ = base_;
  if (base_ >= next_seek_) {
    budget_ = kSeekBudget;
    Seek(scene);
    next_seek_ = base_ + kSeekSteps;
  }
  Set(plan_.empty() ? holding_ : plan_.front().hold, session);
}

}  // namespace zt

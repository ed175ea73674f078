#include "app/bot.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "app/session.h"
#include "engine/physics_world.h"
#include "engine/runtime.h"
#include "engine/scene.h"
#include "game/driving/Controller.h"
#include "game/driving/Steering.h"
#include "game/screens/EventsManager.h"
#include "game/screens/Menu.h"
#include "game/track/EndlessScroller.h"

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
constexpr float kRowHeight = 1.0f;
// Walls are gathered this much further ahead than the plan reaches, so the next
// frames find them gathered already; a gathering is kept until the track places a
// patch (its walls and collectibles), and for kGatherSteps at most.
constexpr float kGatherSlack = 12.0f;
constexpr int kGatherSteps = 60;
// A moving wall counts as near when it can come within reach of the car in this many
// steps of the plan; kMovingSlack is how far its box may travel by then.
constexpr int kMovingSoonSteps = 24;
constexpr float kMovingSlack = 1.0f;
// The plan passes over a collectible where the car's centre comes this near its centre
// (the car's box then overlaps it); one nearer the car than kPickupLead is left alone.
constexpr float kPassReach = 0.5f;
constexpr float kPickupLead = 1.0f;
// Route() found no route yet, or none at all; the steps until one is tried again.
constexpr int kRouteLater = -1;
constexpr int kRouteNever = -2;
constexpr int kRouteRetrySteps = 4;
// Steps between two looks for collectibles the plan misses.
constexpr int kSeekSteps = 2;
// Steps one extension may simulate while it looks for a way past a wall.
constexpr int kSearchSteps = 1500;
// More for the deepest search, which only runs where no fewer flips get clear.
constexpr int kDeepSearchSteps = 3000;
// How far the car may be from where the plan has it before the plan is made anew (the
// game's float rounding stays far below these).
constexpr float kOffPos = 2e-3f;
constexpr float kOffDeg = 0.05f;
constexpr float kOffSpeed = 1e-3f;

bool Off(float a, float b, float tolerance) { return !(std::abs(a - b) <= tolerance); }

// How far a shape reaches from its centre along y.
float HalfHeight(const PhysicsWorld::Shape& s) {
  return std::abs(s.axis.y) * s.hx + std::abs(s.axis.x) * s.hy + s.radius;
}

// The heading's direction, by Taylor polynomials: headings stay within +-90 degrees,
// where they are within 4e-6 of the library's, for a fraction of its cost.
Vector2 Up(float heading_deg) {
  float a = heading_deg * kBotDeg2Rad;
  if (!(std::abs(a) <= 1.5708f)) [[unlikely]] {
    mathf::SinCosPair sc = mathf::SinCos(a);
    return {-sc.sin, sc.cos};
  }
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

inline void Bot::Advance(State& s, float target_deg, float ease) const {
  // The car's rule, in its order: ramp the speed, move along the heading, steer.
  if (s.speed < max_speed_) s.speed += speed_step_;
  s.pos = s.pos + s.up * (s.speed * step_sec_);
  s.heading_deg += (target_deg - s.heading_deg) * ease;
  s.up = Up(s.heading_deg);
}

inline bool Bot::Gathered(uint64_t steps, int placed, Vector2 at) const {
  // Within the horizon the car covers at most kHorizon steps at full speed (reach_).
  // Behind the car only what touches it now counts: the car never heads down the track.
  // Walls and collectibles come and go with the patches the track places.
  return have_walls_ && placed == walls_placed_ && steps >= walls_step_ && steps - walls_step_ <= kGatherSteps &&
         at.y >= walls_at_y_ && at.x - reach_ >= walls_lo_.x && at.y - kEnvelope - 1 >= walls_lo_.y &&
         at.x + reach_ <= walls_hi_.x && at.y + reach_ <= walls_hi_.y;
}

void Bot::Gather(Scene& scene, uint64_t steps, int placed, Vector2 at) {
  Vector2 lo{at.x - reach_, at.y - kEnvelope - 1}, hi{at.x + reach_, at.y + reach_};
  hi = hi + Vector2{kGatherSlack, kGatherSlack};
  lo.x -= kGatherSlack;
  have_walls_ = true;
  walls_lo_ = lo;
  walls_hi_ = hi;
  walls_step_ = steps;
  walls_at_y_ = at.y;
  walls_placed_ = placed;
  walls_.swap(last_walls_);
  walls_.clear();
  pickups_.clear();
  scene.physics().Collect(lo, hi, "Wall", walls_, "Collectible", pickups_);
  std::sort(pickups_.begin(), pickups_.end(),
            [](const PhysicsWorld::Shape& a, const PhysicsWorld::Shape& b) { return a.center.y < b.center.y; });
  std::erase_if(missed_, [&](const Missed& m) { return m.at.y < at.y; });
  looks_.assign(pickups_.size(), Look{});
  movers_.clear();
  for (size_t i = 0; i < walls_.size(); ++i)
    if (walls_[i].moving) movers_.push_back(static_cast<int>(i));

  // Rows of y: each wall goes into every row its reach covers, with the x range it can
  // touch the car in there (its box taken as its long axis, thickened). Counted first
  // (every row a wall's reach covers), then filled; a row may keep room it did not use.
  row_y0_ = lo.y;
  rows_ = static_cast<int>(std::ceil((hi.y - lo.y) / kRowHeight)) + 1;
  auto row_of = [this](float y) {
    y = (y - row_y0_) * (1 / kRowHeight);
    return y < 0 ? 0 : std::min(static_cast<int>(y), rows_ - 1);
  };
  size_t n = walls_.size();
  boxes_.resize(n);
  wall_rows_.resize(n);
  spans_.assign(static_cast<size_t>(rows_), {0, 0});
  for (size_t i = 0; i < n; ++i) {
    const PhysicsWorld::Shape& s = walls_[i];
    float env = kEnvelope + s.radius, body = kBodyRadius + s.radius;
    boxes_[i] = {s.center.x, s.center.y, s.axis.x, s.axis.y, s.hx, s.hy, env * env, body * body};
    float h = HalfHeight(s) + kEnvelope;
    int r0 = row_of(s.center.y - h), r1 = row_of(s.center.y + h);
    wall_rows_[i] = {r0, r1};
    for (int r = r0; r <= r1; ++r) ++spans_[static_cast<size_t>(r)].end;
  }
  int room = 0;
  for (Span& span : spans_) {
    int count = span.end;
    span.begin = span.end = room;
    room += count;
  }
  items_.resize(static_cast<size_t>(room));
  for (size_t i = 0; i < n; ++i) {
    const PhysicsWorld::Shape& s = walls_[i];
    float e = s.hy + s.radius + kEnvelope + 0.01f;
    bool level = std::abs(s.axis.y) <= 1e-4f;
    float inv = level ? 0 : 1 / s.axis.y;
    for (int r = wall_rows_[i].first; r <= wall_rows_[i].second; ++r) {
      float ya = row_y0_ + static_cast<float>(r) * kRowHeight - e, yb = ya + kRowHeight + 2 * e;
      float t0 = -s.hx, t1 = s.hx;
      if (!level) {
        float ta = (ya - s.center.y) * inv, tb = (yb - s.center.y) * inv;
        t0 = std::max(t0, std::min(ta, tb));
        t1 = std::min(t1, std::max(ta, tb));
        if (t0 > t1) continue;
      } else if (s.center.y + s.hx * std::abs(s.axis.y) < ya || s.center.y - s.hx * std::abs(s.axis.y) > yb) {
        continue;
      }
      float xa = s.center.x + s.axis.x * t0, xb = s.center.x + s.axis.x * t1;
      items_[static_cast<size_t>(spans_[static_cast<size_t>(r)].end++)] = {std::min(xa, xb) - e, std::max(xa, xb) + e,
                                                                           static_cast<int>(i)};
    }
  }
}

inline bool Bot::Touches(const WallBox& w, Vector2 p, float reach2) {
  float dx = p.x - w.cx, dy = p.y - w.cy;
  float lx = std::abs(dx * w.ax + dy * w.ay) - w.hx;
  float ly = std::abs(dy * w.ax - dx * w.ay) - w.hy;
  lx = lx > 0 ? lx : 0;
  ly = ly > 0 ? ly : 0;
  return lx * lx + ly * ly < reach2;
}

inline bool Bot::Clear(const State& s) const {
  // One circle round car and shadow first: mostly nothing is that near. A wall that
  // touches one of the three small circles touches that one too.
  Vector2 mid = s.pos - Vector2{0, kShadowDrop / 2};
  float y = (mid.y - row_y0_) * (1 / kRowHeight);
  if (!(y >= 0)) return true;
  int row = static_cast<int>(y);
  if (row >= rows_) return true;
  const Span& span = spans_[static_cast<size_t>(row)];
  for (const RowItem *it = items_.data() + span.begin, *end = items_.data() + span.end; it != end; ++it) {
    if (mid.x < it->x0 || mid.x > it->x1) continue;
    const WallBox& w = boxes_[static_cast<size_t>(it->wall)];
    if (!Touches(w, mid, w.env2)) continue;
    if (Touches(w, s.pos + s.up * kAxle, w.body2) || Touches(w, mid, w.body2) ||
        Touches(w, s.pos - s.up * kAxle - Vector2{0, kShadowDrop}, w.body2))
      return false;
  }
  return true;
}

int Bot::Run(const State& before, int from, bool hold, State* out) {
  ++plans_;
  State s = before;
  s.hold = hold;
  float ease = std::clamp(6.0f * step_sec_, 0.0f, 1.0f);
  float target = hold ? turn_deg_ : -turn_deg_;
  bool checked = Checked(from);
  for (int i = from; i < kHorizon; ++i, checked = !checked) {
    Advance(s, target, ease);
    out[i] = s;
    // Every other step is enough: the car moves at most 0.2 units in one.
    if ((checked || i == kHorizon - 1) && !Clear(s)) return i;
  }
  return kHorizon;
}

void Bot::Extend(int lowest, int max_flips) {
  // Keep the last input as far as it goes.
  State* plan = Plan();
  bool last = plan_len_ > 0 ? plan[plan_len_ - 1].hold : holding_;
  int from = plan_len_;
  Changed(from);
  int wall;
  if (from == kHorizon - 1) {
    // Most frames: the car took one step and the plan gets one more, checked as the last.
    ++plans_;
    State s = plan[from - 1];
    s.hold = last;
    Advance(s, last ? turn_deg_ : -turn_deg_, std::clamp(6.0f * step_sec_, 0.0f, 1.0f));
    plan[from] = s;
    wall = Clear(s) ? kHorizon : from;
  } else {
    wall = Run(plan[from - 1], from, last, plan);
  }
  plan_len_ = wall;
  if (wall == kHorizon) return;

  // Flip at the latest step that gets clear, then with one flip more, and so on.
  search_ = {};
  search_.budget = kSearchSteps;
  search_.best_reach = wall;
  for (int flips = 1; flips <= max_flips && search_.budget > 0; ++flips) {
    if (flips == kMaxFlips) search_.budget += kDeepSearchSteps;
    for (int j = wall - 1; j >= lowest && search_.budget > 0; j = Back(j, lowest))
      if (Dive(plan[j - 1], j, !plan[j].hold, flips - 1, 0)) {
        // The scratch stretches of the levels hold the way found.
        for (int k = 0; k < search_.levels; ++k) {
          const Turn& t = search_.turns[static_cast<size_t>(k)];
          int to = k + 1 < search_.levels ? search_.turns[static_cast<size_t>(k) + 1].from : kHorizon;
          Changed(t.from);
          std::copy(leg_[k].begin() + t.from, leg_[k].begin() + to, plan + t.from);
        }
        plan_len_ = kHorizon;
        return;
      }
  }
  // Nothing gets clear: keep what gets furthest, up to its first touch, and look again
  // after the next step.
  if (search_.best_levels > 0) {
    // Simulated again: the scratch stretches hold the last try, not necessarily this.
    // Each stretch runs on past where the next starts, which then writes over it.
    for (int k = 0; k < search_.best_levels; ++k) {
      const Turn& t = search_.best[static_cast<size_t>(k)];
      Changed(t.from);
      Run(plan[t.from - 1], t.from, t.hold, plan);
    }
    plan_len_ = search_.best_reach;
  }
  extended_at_ = plan_base_;
}

bool Bot::Dive(const State& before, int from, bool hold, int flips, int level) {
  int end = Run(before, from, hold, leg_[static_cast<size_t>(level)].data());
  search_.budget -= end - from + 1;
  search_.turns[static_cast<size_t>(level)] = {from, hold};
  if (end == kHorizon) {
    search_.levels = level + 1;
    return true;
  }
  if (end > search_.best_reach) {
    search_.best_reach = end;
    search_.best_levels = level + 1;
    search_.best = search_.turns;
  }
  if (flips == 0) return false;
  for (int j = end - 1; j > from && search_.budget > 0; j = Back(j, from + 1))
    if (Dive(leg_[static_cast<size_t>(level)][static_cast<size_t>(j - 1)], j, !hold, flips - 1, level + 1)) return true;
  return false;
}

int Bot::Level(float y) {
  // The plan's y only grows: headings stay within +-90 degrees.
  const State* plan = Plan();
  int lo = 0, hi = plan_len_;
  while (lo < hi) {
    int mid = (lo + hi) / 2;
    if (plan[mid].pos.y < y) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

int Bot::Passes(Vector2 p, uint64_t* upto) {
  const State* plan = Plan();
  int last = -1, i = std::max(Level(p.y - kPassReach), 0);
  for (; i < plan_len_; ++i) {
    Vector2 d = plan[i].pos - p;
    if (d.y > kPassReach) break;
    if (d.x * d.x + d.y * d.y < kPassReach * kPassReach) last = i;
  }
  *upto = plan_base_ + static_cast<uint64_t>(i);
  return last;
}

int Bot::Passes(size_t k) {
  Look& look = looks_[k];
  if (look.known && (look.last == kNoStep || look.last >= plan_base_))
    return look.last == kNoStep ? -1 : static_cast<int>(look.last - plan_base_);
  int last = Passes(pickups_[k].center, &look.upto);
  look.last = last < 0 ? kNoStep : plan_base_ + static_cast<uint64_t>(last);
  look.known = true;
  return last;
}

void Bot::ForgetChangedLooks() {
  if (changed_from_ == kNoStep) return;
  for (Look& look : looks_)
    if (look.upto >= changed_from_) look.known = false;
  changed_from_ = kNoStep;
}

int Bot::Mismatches() {
  ForgetChangedLooks();
  int stale = mismatches_;
  for (size_t k = 0; k < looks_.size(); ++k) {
    const Look& look = looks_[k];
    if (!look.known || (look.last != kNoStep && look.last < plan_base_)) continue;
    uint64_t upto;
    int now = Passes(pickups_[k].center, &upto);
    if (now != (look.last == kNoStep ? -1 : static_cast<int>(look.last - plan_base_))) ++stale;
  }
  return stale;
}

int Bot::Route(Vector2 p, int lowest) {
  State* plan = Plan();
  int level = Level(p.y);
  if (level >= plan_len_) return kRouteLater;
  bool hold = p.x < plan[level].pos.x;  // holding turns to the left
  float ease = std::clamp(6.0f * step_sec_, 0.0f, 1.0f);
  float target = hold ? turn_deg_ : -turn_deg_;
  // Hold that way from some step on until past it: the latest such step whose route
  // gets over it, every other step back, until the routes swing past it.
  bool same = true;  // the plan holds that way from j to it already
  for (int j = level - 1; j >= lowest; --j) {
    same = same && plan[j].hold == hold;
    if (same || (level - 1 - j) % 2 != 0) continue;
    State s = plan[j - 1];
    s.hold = hold;
    int pass = -1;
    bool beyond = false;
    int i = j;
    for (; i < kHorizon; ++i) {
      Advance(s, target, ease);
      leg_[0][static_cast<size_t>(i)] = s;
      Vector2 d = s.pos - p;
      if (d.x * d.x + d.y * d.y < kPassReach * kPassReach) pass = i;
      if (d.y >= 0 && pass < 0) beyond = hold ? d.x < 0 : d.x > 0;
      if (d.y > kPassReach) break;
    }
    if (i >= kHorizon) return kRouteLater;  // it is past the horizon on this route
    if (pass < 0) {
      if (beyond) return kRouteNever;  // swung past it: earlier steps swing further
      continue;
    }
    bool clear = true;
    for (int k = j; k <= pass && clear; ++k)
      clear = !(Checked(k) || k == pass) || Clear(leg_[0][static_cast<size_t>(k)]);
    if (!clear) continue;
    // Take the route when the plan still gets clear to the end after it. Neither the
    // route nor the extension after it change a step before j.
    int len = plan_len_;
    uint64_t extended_at = extended_at_;
    std::copy(plan + j, plan + len, saved_.begin());
    Changed(j);
    std::copy(leg_[0].begin() + j, leg_[0].begin() + pass + 1, plan + j);
    plan_len_ = pass + 1;
    Extend(pass + 1, kMaxFlips - 1);
    if (plan_len_ == kHorizon) return pass;
    std::copy(saved_.begin(), saved_.begin() + (len - j), plan + j);
    plan_len_ = len;
    extended_at_ = extended_at;
  }
  return kRouteNever;
}

void Bot::SeekPickups(float car_y) {
  if (plan_len_ < kHorizon) return;
  uint64_t end_step = plan_base_ + static_cast<uint64_t>(plan_len_);
  int lowest = 0;
  ForgetChangedLooks();
  for (size_t k = 0; k < pickups_.size(); ++k) {
    const PhysicsWorld::Shape& c = pickups_[k];
    // Near the car a new route cannot swing over; those just behind it are taken.
    if (c.center.y < car_y + kPickupLead) continue;
    if (c.center.y > Plan()[plan_len_ - 1].pos.y) break;
    int pass = Passes(k);
    if (pass < 0) {
      auto known = std::find_if(missed_.begin(), missed_.end(), [&](const Missed& m) { return m.at == c.center; });
      if (known != missed_.end() && known->retry_step > end_step) continue;
      pass = Route(c.center, lowest);
      ForgetChangedLooks();
      if (pass < 0) {
        uint64_t retry = pass == kRouteLater ? end_step + kRouteRetrySteps : ~uint64_t{0};
        if (known != missed_.end()) known->retry_step = retry;
        else missed_.push_back({c.center, retry});
        continue;
      }
    }
    lowest = std::max(lowest, pass + 1);
  }
}

void Bot::Forget() {
  have_plan_ = false;
  have_walls_ = false;
  missed_.clear();
}

void Bot::Restart(const State& now, uint64_t steps) {
  have_plan_ = true;
  plan_head_ = 1;
  states_[0] = now;
  plan_len_ = 0;
  plan_base_ = steps;
  extended_at_ = ~uint64_t{0};
  next_seek_ = 0;
  changed_from_ = 0;
}

inline void Bot::Roll(int done) {
  plan_head_ += done;
  plan_len_ -= done;
  plan_base_ += static_cast<uint64_t>(done);
  if (plan_head_ + kHorizon > kRoom) [[unlikely]]
    ToFront();
}

void Bot::ToFront() {
  std::copy(states_.begin() + plan_head_ - 1, states_.begin() + plan_head_ + plan_len_, states_.begin());
  plan_head_ = 1;
}

bool Bot::SameWallsNearPlan() const {
  if (plan_len_ == 0) return true;
  // A wall whose box is further below or above every step than the envelope's reach
  // (from the point between car and shadow) cannot touch the car there; the plan's y
  // only grows.
  const State* plan = Plan();
  float m = kEnvelope + kShadowDrop / 2 + 0.05f;
  float lo = plan[0].pos.y - m, hi = plan[plan_len_ - 1].pos.y + m;
  auto near = [&](const PhysicsWorld::Shape& w) {
    float ey = HalfHeight(w);
    return w.center.y + ey >= lo && w.center.y - ey <= hi;
  };
  auto same = [](const PhysicsWorld::Shape& a, const PhysicsWorld::Shape& b) {
    auto bits = [](float f) { return std::bit_cast<uint32_t>(f); };
    return bits(a.center.x) == bits(b.center.x) && bits(a.center.y) == bits(b.center.y) &&
           bits(a.axis.x) == bits(b.axis.x) && bits(a.axis.y) == bits(b.axis.y) && bits(a.hx) == bits(b.hx) &&
           bits(a.hy) == bits(b.hy) && bits(a.radius) == bits(b.radius);
  };
  // The same walls near it, in the same order: the physics world lists them as its tree
  // holds them, which only changes where something moved or came.
  size_t a = 0, b = 0;
  for (;;) {
    while (a < last_walls_.size() && !near(last_walls_[a])) ++a;
    while (b < walls_.size() && !near(walls_[b])) ++b;
    if (a == last_walls_.size() || b == walls_.size()) return a == last_walls_.size() && b == walls_.size();
    if (!same(last_walls_[a], walls_[b])) return false;
    ++a;
    ++b;
  }
}

int Bot::FirstTouch() {
  const State* plan = Plan();
  for (int i = 0; i < plan_len_; ++i)
    if ((Checked(i) || i == plan_len_ - 1) && !Clear(plan[i])) return i;
  return plan_len_;
}

void Bot::Recheck(bool same_walls) {
  // Against the walls it was checked with, every checked step is clear: only a last step
  // the plan does not check otherwise is new.
  int cut = plan_len_;
  if (!same_walls) {
    cut = FirstTouch();
  } else if (plan_len_ > 0 && !Checked(plan_len_ - 1) && !Clear(Plan()[plan_len_ - 1])) {
    cut = plan_len_ - 1;
  }
  if (self_check_ && same_walls && cut != FirstTouch()) ++mismatches_;
  plan_len_ = cut;
  extended_at_ = ~uint64_t{0};
}

bool Bot::MovingNear(int steps) {
  steps = std::min(steps, plan_len_);
  if (steps == 0) return false;
  const State* plan = Plan();
  Vector2 from = plan[-1].pos;
  float soon = static_cast<float>(steps) * std::max(plan[-1].speed, max_speed_) * step_sec_;
  for (int m : movers_) {
    const PhysicsWorld::Shape& w = walls_[static_cast<size_t>(m)];
    // Spinning about its centre it sweeps a circle; kMovingSlack for one that travels.
    float r = std::sqrt(w.hx * w.hx + w.hy * w.hy) + w.radius + kEnvelope + kShadowDrop + kMovingSlack;
    Vector2 d = w.center - from;
    if (d.x * d.x + d.y * d.y > (r + soon) * (r + soon)) continue;
    for (int i = 0; i < steps; ++i) {
      d = plan[i].pos - w.center;
      if (d.x * d.x + d.y * d.y < r * r) return true;
    }
  }
  return false;
}

void Bot::Frame(Scene& scene, Session& session) {
  Controller* car = Controller::Instance();
  EventsManager* events = EventsManager::Instance();
  // Off the run, or before its start gate opens: what the bot knew is of the last run.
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

  uint64_t steps = scene.clock.steps;
  uint64_t loads = scene.runtime().scene_loads;
  if (&scene != plan_scene_ || loads != plan_loads_) {
    have_plan_ = false;
    have_walls_ = false;
    plan_scene_ = &scene;
    plan_loads_ = loads;
  }
  float turn = static_cast<float>(car->AngleInDegrees);
  // One branch for the four: they change only when the car or the clock does.
  if ((scene.clock.step_dt != step_sec_) | (turn != turn_deg_) | (car->ForwardSpeed != max_speed_) |
      (car->SpeedingEffect != speed_step_)) {
    have_plan_ = false;
    have_walls_ = false;
    step_sec_ = scene.clock.step_dt;
    turn_deg_ = turn;
    max_speed_ = car->ForwardSpeed;
    speed_step_ = car->SpeedingEffect;
  }
  reach_ = kHorizon * std::max(max_speed_, 1.0f) * step_sec_ + kEnvelope + 1;

  // Follow the plan while the car is where it says and nobody else touched the screen.
  Transform& t = car->transform();
  Vector3 p = t.position();
  // Folded as eulerAngles folds it, without building the vector.
  float heading = steering::FetchAngle(mathf::NormalizeAngle(t.angle()), car->AngleInDegrees);
  float speed = car->CurrentForwardSpeed;
  if (have_plan_ && p.y < Plan()[-1].pos.y - 1) Forget();  // a new run, while the bot was off
  bool anew = !have_plan_ || car->bool_tap != holding_ || steps < plan_base_ ||
              steps - plan_base_ > static_cast<uint64_t>(plan_len_);
  if (!anew) {
    int done = static_cast<int>(steps - plan_base_);
    const State& want = Plan()[done - 1];
    anew = Off(want.pos.x, p.x, kOffPos) || Off(want.pos.y, p.y, kOffPos) || Off(want.heading_deg, heading, kOffDeg) ||
           Off(want.speed, speed, kOffSpeed);
    if (!anew && done > 0) Roll(done);
  }
  if (anew) {
    // The script or a restart may have changed the touch since the last frame.
    holding_ = car->bool_tap;
    Restart({{p.x, p.y}, Up(heading), heading, speed, holding_}, steps);
  }

  Vector2 at{p.x, p.y};
  EndlessScroller* track = EndlessScroller::Instance();
  int placed = track ? track->placements() : -1;
  bool again = moving_near_ && ++frames_since_gather_ >= kRecheckFramesMoving;
  if (again || !Gathered(steps, placed, at)) {
    bool had_walls = have_walls_;
    Gather(scene, steps, placed, at);
    frames_since_gather_ = 0;
    Recheck(had_walls && SameWallsNearPlan());
  }
  if (plan_len_ < kHorizon && extended_at_ != plan_base_) Extend();
  if (plan_base_ >= next_seek_) {
    SeekPickups(p.y);
    next_seek_ = plan_base_ + kSeekSteps;
  }
  moving_near_ = !movers_.empty() && MovingNear(kMovingSoonSteps);
  Set(plan_len_ > 0 ? Plan()[0].hold : holding_, session);
}

}  // namespace zt

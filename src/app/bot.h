#pragma once
// The bot: steers like a careful player, by holding and releasing the screen only.
//
// Now and then it plans: it simulates the car's own steering rule for the next second
// or so, for "keep holding as now" and "switch now", each followed by one later switch
// at a few chosen moments, and checks the swept car (and the shadow just below it)
// against the walls. It keeps its current input while some such plan stays clear,
// switches when only the other one does, and between two clear choices takes the one
// that runs over the next collectible. Between plans it plays the chosen plan back step
// by step, which is exactly the path it checked. It never presses buttons.
//
// Keeping it cheap: a later switch shares its first steps with the plan that never
// switches, so only the steps after the switch are simulated again; the walls are
// gathered for a stretch ahead of the car and reused by the next plans while the car
// stays inside it and none of them moves.
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/physics_world.h"
#include "platform/math.h"

namespace zt {

class Scene;
class Session;
class Controller;

class Bot {
 public:
  /// Decides, once per frame before the game's frame, whether the screen should be held.
  void Frame(Scene& scene, Session& session);

  /// Plans simulated since the bot was made (for benchmarks and tuning).
  uint64_t plans() const { return plans_; }

 private:
  struct State {
    Vector2 pos;
    Vector2 up;  // the heading's direction, kept with it so no step takes a sine twice
    float heading_deg;
    float speed;
  };
  struct Plan {
    int survived;   // steps until the first wall contact; kHorizon when none
    int pickup_at;  // step at which it passes over a collectible; kHorizon when none
    int switch_at;  // step from which the input flips; kHorizon when never
  };
  static constexpr int kHorizon = 48;      // physics steps looked ahead
  // Frames a clear plan is played back before the next; spinning walls near the car
  // move off the poses it was checked against, so there it plans again sooner.
  static constexpr int kReplanFrames = 12;
  static constexpr int kReplanFramesMoving = 2;

  // A wall as one row of y sees it: the x range where it can touch the car there.
  struct RowItem {
    float x0, x1;
    int wall;
  };
  using Path = std::array<State, kHorizon>;  // the state after each step

  void Set(bool hold, Session& session);
  /// One physics step of the car steering towards `target_deg`, closing `ease` of the gap.
  void Advance(State& s, float target_deg, float ease) const;
  /// Gathers the walls the car can reach within the horizon, unless the last gathering
  /// still covers them.
  void Gather(Scene& scene, Vector2 at);
  bool Clear(const State& s) const;
  bool NearPickup(Vector2 p) const;
  /// Survival of "hold_first for `switch_at` steps, then the other", simulated from step
  /// `from` on (`before` is the state after the step before it, whose steps are known
  /// clear); the states go into `path`.
  Plan Simulate(const State& before, int from, bool hold_first, int switch_at, Path& path);
  /// The best survival of a plan that begins with `hold_first`; `straight` keeps the
  /// path that never switches.
  Plan Best(const State& start, bool hold_first, Path& straight);
  /// Whether a moving wall can reach the car on `path` within its first `steps`.
  bool MovingNear(const Path& path, int steps) const;

  bool holding_ = false;
  float step_sec_ = 0.02f;
  float turn_deg_ = 45;
  float max_speed_ = 10;
  float speed_step_ = 0.01f;
  uint64_t plans_ = 0;

  // The plan being played back.
  bool have_plan_ = false;
  bool plan_first_ = false;
  int plan_switch_ = kHorizon;
  int plan_clear_ = 0;          // steps of it checked clear
  uint64_t plan_step0_ = 0;     // the scene's step count when it was made
  int plan_frames_ = 0;
  const Scene* plan_scene_ = nullptr;
  uint64_t plan_loads_ = 0;
  bool moving_near_ = false;

  // Scratch paths of one plan.
  Path paths_[2];
  Path trial_, chosen_;

  // Walls near the car, bucketed in rows of y so a test looks at a handful.
  std::vector<PhysicsWorld::Shape> walls_, pickups_;
  std::vector<int> row_start_, row_fill_;
  std::vector<RowItem> row_items_;
  std::vector<std::pair<int, RowItem>> pending_;  // (row, item) while gathering
  float row_y0_ = 0;
  int rows_ = 0;
  bool have_walls_ = false;
  bool walls_move_ = false;       // some gathered wall moves: gather again every plan
  Vector2 walls_lo_, walls_hi_;   // the box they were gathered in
  uint64_t walls_step_ = 0;       // the scene's step count then
  float walls_at_y_ = 0;          // the car's y then
};

}  // namespace zt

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
#include <cstdint>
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

  void Set(bool hold, Session& session);
  State Advance(State s, bool hold) const;
  /// Gathers the walls and collectibles the car can reach within the horizon.
  void Gather(Scene& scene, Vector2 at);
  bool Hits(Vector2 p, float r) const;
  bool Clear(const State& s) const;
  bool NearPickup(Vector2 p) const;
  /// Survival of "hold_first for `switch_at` steps, then the other" from `start`.
  Plan Simulate(const State& start, bool hold_first, int switch_at, bool look_for_pickups);
  /// The best survival of a plan that begins with `hold_first`.
  Plan Best(const State& start, bool hold_first);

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

  // Walls near the car, bucketed in rows of y so a test looks at a handful.
  std::vector<PhysicsWorld::Shape> walls_, pickups_;
  std::vector<int> row_start_, row_items_, row_fill_;
  float row_y0_ = 0;
  int rows_ = 0;
  bool moving_near_ = false;
};

}  // namespace zt

#pragma once
// The bot: steers like a careful player, by holding and releasing the screen only.
//
// Each frame it simulates the car's own steering rule for the next second or so, for
// "keep holding as now" and "switch now", each followed by one later switch at a few
// chosen moments, and checks the swept car (and the shadow just below it) against the
// walls. It keeps its current input while some such plan stays clear, switches when only
// the other one does, and between two clear choices takes the one that runs over the
// next collectible. It never presses buttons.
#include <cstdint>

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
  };
  static constexpr int kHorizon = 48;  // physics steps looked ahead

  void Set(bool hold, Session& session);
  State Advance(State s, bool hold) const;
  bool Clear(Scene& scene, const State& s) const;
  /// Survival of "hold_first for `switch_at` steps, then the other" from `start`.
  Plan Simulate(Scene& scene, const State& start, bool hold_first, int switch_at, bool look_for_pickups);
  /// The best survival of a plan that begins with `hold_first`.
  Plan Best(Scene& scene, const State& start, bool hold_first);

  bool holding_ = false;
  float step_sec_ = 0.02f;
  float turn_deg_ = 45;
  float max_speed_ = 10;
  float speed_step_ = 0.01f;
  uint64_t plans_ = 0;
};

}  // namespace zt

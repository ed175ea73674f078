#pragma once
// The bot, a test tool: it steers like a careful player, by holding and releasing the
// screen only, and never presses buttons.
//
// It keeps a plan for the next second of physics steps: the input of each step and the
// car after it, simulated with the game's own steering step and checked against the
// walls' physics shapes (car and shadow covered by three circles). Each frame it sets
// the input of the plan's next step. As the car takes steps the plan is extended by
// keeping its last input; where that meets a wall the input is flipped at the latest step
// from which the plan gets clear, or flipped there and back once more. A gem ahead that
// the plan misses is chased when a route over it still gets clear to the plan's end;
// collectibles past the gems are chased the same way. The walls are gathered every few
// steps, with room for the steps until the next gathering, and whenever the track places
// a patch. When the car is not where the plan says (a script touched the screen, a
// restart, a frame of two steps), the plan is made anew from where the car is.
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/physics_world.h"
#include "game/driving/Steering.h"

namespace zt {

class Scene;
class Session;

class Bot {
 public:
  Bot();
  /// Decides, once per frame before the game's frame, whether the screen should be held.
  void Frame(Scene& scene, Session& session);

 private:
  struct Car {
    steering::Pose pose;
    float speed = 0;
  };
  struct Step {
    bool hold = false;  // the input of the step
    Car car;            // the car after it
  };
  struct Wall {
    PhysicsWorld::Shape shape;
    float reach_x, reach_y;  // half its extent along x and y
  };

  Car Advance(Car c, bool hold) const;
  /// Whether the car there keeps clear of the walls (only of the moving ones with `movers_only`).
  bool Clear(const Car& c, bool movers_only = false) const;
  /// The car before plan step i: the car before the plan for i = 0.
  const Car& Before(int i) const { return i == 0 ? start_ : plan_[static_cast<size_t>(i - 1)].car; }
  /// Replaces the plan from step `from` on with `hold` to the horizon, stopping at the first
  /// step that touches a wall (kept): returns its index, or the horizon. With `until_y` it
  /// stops after the first step beyond that y too, returning the index after it.
  int Hold(int from, bool hold, float until_y = INFINITY);
  /// Makes the plan reach the horizon clear, changing no step before `lowest`; when it
  /// cannot, the plan is the furthest clear one found, and false.
  bool MakeClear(int lowest);
  /// The first plan step from `from` on that passes over `p`, or -1.
  int Passes(Vector2 p, int from) const;
  /// Reroutes the plan over `p` from no earlier than step `lowest`, keeping it clear to the
  /// horizon: the step passing over it, or -1 (the plan is then as it was).
  int RouteOver(Vector2 p, int lowest);
  /// Routes the plan over each of `targets` (by y) it misses where it can, changing no step
  /// before `lowest`: the step after the last one passing over one of them.
  int Chase(const std::vector<PhysicsWorld::Shape>& targets, int lowest);
  /// Chases the gems ahead, then the collectibles past them.
  void Seek(Scene& scene);
  void Recheck(bool movers_only);
  void Gather(Scene& scene);
  void Set(bool hold, Session& session);
  void Forget();

  // The car's rule, read from the car and the scene.
  int angle_ = 45;
  float top_speed_ = 10, speed_step_ = 0.01f, dt_ = 0.02f;

  bool holding_ = false;
  bool planned_ = false;
  Car start_;                 // the car before the plan's first step
  uint64_t base_ = 0;         // the scene's step count when the plan's first step runs
  std::vector<Step> plan_;    // at most the horizon
  std::vector<Step> saved_;       // the plan while a route is tried
  std::vector<Step> unsearched_;  // the plan while a search tries flips
  int budget_ = 0;            // steps a search may still simulate
  uint64_t searched_at_ = ~uint64_t{0};  // base_ of the last search that fell short
  uint64_t gathered_at_ = 0;  // the scene's step count at the last gathering
  int placed_ = -1;           // the track's placements the walls were checked against
  uint64_t next_seek_ = 0;
  std::vector<Wall> walls_, movers_;  // by their lowest y
  std::vector<float> wall_tops_, mover_tops_;  // the highest top y of the walls up to each
  std::vector<PhysicsWorld::Shape> shapes_, gems_, pickups_;
  struct GivenUp {
    Vector2 at;
    uint64_t retry;  // the plan's first step from which a route is tried again
  };
  std::vector<GivenUp> given_up_;  // targets no clear route reached
};

}  // namespace zt

#pragma once
// The bot: steers like a careful player, by holding and releasing the screen only.
//
// It keeps a plan for the next second or so: the input of each physics step and the
// car's state after it, simulated with the car's own steering rule and checked against
// the walls for the swept car (and the shadow just below it). Each frame it plays the
// plan's next step, which is exactly the path it checked, and as the plan runs down it
// extends it by keeping the last input. Where the extension meets a wall it flips the
// input at the latest step from which the plan gets clear to the end, or flips two or
// three times, keeping the steps before, which are checked already. A collectible
// the plan misses it routes over: it holds towards it from the latest step that gets
// the car over it, when the plan still gets clear to the end from there. When the car
// is not where the plan says (a script touched the screen, a restart, a frame of two
// steps) it plans anew from where the car is. It never presses buttons.
//
// Walls and collectibles are gathered for a stretch ahead of the car and reused while
// the car stays inside it and the track places no patch, for a second or so at most;
// after each gathering the plan is checked again where the walls near it are not the
// ones it was checked against. A moving wall that can reach the next steps of the plan
// has them gathered again every other frame. Walls are kept in rows of y, each with the
// x range where it can reach the car there, so a check tests a handful. What a look at
// a collectible found is kept until the plan changes at or before the step where that
// look stopped.
#include <algorithm>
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

  /// Stretches of constant input simulated since the bot was made (for benchmarks and tuning).
  uint64_t plans() const { return plans_; }
  /// For tests: makes the shortcuts also go the long way, to count where they differ.
  void SelfCheck(bool on) { self_check_ = on; }
  /// For tests: rechecks after a gathering that the long way would have cut elsewhere,
  /// since SelfCheck, and remembered looks at collectibles that no longer say what a new
  /// look says now (none while the shortcuts hold).
  int Mismatches();

 private:
  struct State {
    Vector2 pos;
    Vector2 up;  // the heading's direction, kept with it so no step takes a sine twice
    float heading_deg;
    float speed;
    bool hold;  // the input of the plan step that ends here
  };
  static constexpr int kHorizon = 48;  // physics steps planned ahead
  static constexpr int kRoom = 256;    // room of the plan's buffer, the state before it included
  static constexpr int kMaxFlips = 3;  // flips a search may add to get past a wall
  struct Turn {
    int from;  // the step a stretch of one input starts at
    bool hold;
  };
  // Frames between two gatherings while a moving wall can reach the plan soon: it moves
  // off the pose the plan was checked against.
  static constexpr int kRecheckFramesMoving = 2;

  // A wall as one row of y sees it: the x range where it can touch the car there.
  struct RowItem {
    float x0, x1;
    int wall;
  };
  // A wall's box as Clear tests it, with the squared reach of the envelope's circle and
  // of a body circle to it.
  struct WallBox {
    float cx, cy, ax, ay, hx, hy;
    float env2, body2;
  };
  struct Span {
    int begin, end;
  };
  static bool Touches(const WallBox& w, Vector2 p, float reach2);

  void Set(bool hold, Session& session);
  /// One physics step of the car steering towards `target_deg`, closing `ease` of the gap.
  void Advance(State& s, float target_deg, float ease) const;
  /// Whether the last gathering still covers what the car at `at` can reach within the
  /// horizon, at the scene's step `steps` with the track's `placed` placements.
  bool Gathered(uint64_t steps, int placed, Vector2 at) const;
  /// Gathers the walls and collectibles the car at `at` can reach within the horizon.
  void Gather(Scene& scene, uint64_t steps, int placed, Vector2 at);
  bool Clear(const State& s) const;
  /// Whether the state after plan step `i` is one the plan checks (every other step).
  bool Checked(int i) const { return ((plan_base_ + static_cast<uint64_t>(i)) & 1) != 0; }

  /// The state after each plan step; [-1] is the car's state before step 0.
  State* Plan() { return states_.data() + plan_head_; }
  const State* Plan() const { return states_.data() + plan_head_; }
  /// Simulates `hold` from plan step `from` on, after `before`, into `out[from...]`, until
  /// the horizon or a wall: returns the first step that touches one, kHorizon when none.
  int Run(const State& before, int from, bool hold, State* out);
  /// Makes the plan reach the horizon, or as near it as it can, with up to `max_flips`
  /// flips and changing no step before `lowest`.
  void Extend(int lowest = 0, int max_flips = kMaxFlips);
  /// One stretch of a search: `hold` from step `from` on, after `before`, then up to
  /// `flips` more flips at `level` + 1 on; true when it gets clear to the horizon.
  bool Dive(const State& before, int from, bool hold, int flips, int level);
  /// The candidate steps of a flip: every third step back from `j`, ending at `lowest`.
  static int Back(int j, int lowest) { return j > lowest ? std::max(j - 3, lowest) : lowest - 1; }
  /// Re-routes the plan over the collectibles it misses, where a route stays clear.
  void SeekPickups(float car_y);
  /// Re-routes the plan over `p`, changing no step before `lowest`: the step at which
  /// it passes over it, or kRouteLater / kRouteNever when no route is clear.
  int Route(Vector2 p, int lowest);
  /// The last step of the plan that passes over `p`, or -1; `upto` gets the scene step
  /// the look stopped at, so a change to the plan from there on may change the answer.
  int Passes(Vector2 p, uint64_t* upto);
  /// Passes for pickups_[k], from what was looked at before while the plan has not
  /// changed up to where that look stopped.
  int Passes(size_t k);
  /// Notes that the plan changes from its step `from` on.
  void Changed(int from) { changed_from_ = std::min(changed_from_, plan_base_ + static_cast<uint64_t>(from)); }
  /// Forgets the looks a change to the plan since the last call may have made wrong.
  void ForgetChangedLooks();
  /// The first step of the plan that reaches `y`, or the plan's length.
  int Level(float y);
  /// Drops the plan, the gathered walls and the collectibles given up.
  void Forget();
  /// Plans anew from `now`.
  void Restart(const State& now, uint64_t steps);
  /// Drops the plan's first `done` steps, which the car has taken.
  void Roll(int done);
  /// Moves the plan, with the state before it, to the front of the room.
  void ToFront();
  /// Cuts the plan before its first step that touches a wall; `same_walls` when the walls
  /// near it are those it was checked against.
  void Recheck(bool same_walls);
  /// The plan's first checked step that touches a wall, or its length.
  int FirstTouch();
  /// Whether the walls gathered last and those before are the same near the plan.
  bool SameWallsNearPlan() const;
  /// Whether a moving wall can reach the car within the plan's first `steps`.
  bool MovingNear(int steps);

  // What every frame reads comes first, together; the plan and the scratch of the
  // searches after it.
  bool holding_ = false;
  float step_sec_ = 0.02f;
  float turn_deg_ = 45;
  float max_speed_ = 10;
  float speed_step_ = 0.01f;
  float reach_ = 0;  // how far the car can get within the horizon, and the envelope
  uint64_t plans_ = 0;
  bool self_check_ = false;
  int mismatches_ = 0;

  // The plan: steps [0, plan_len_) of states_ from plan_head_ on, step 0 being the
  // scene's step plan_base_, with the car's state before it just in front.
  bool have_plan_ = false;
  int plan_head_ = 1;
  int plan_len_ = 0;
  uint64_t plan_base_ = 0;
  const Scene* plan_scene_ = nullptr;
  uint64_t plan_loads_ = 0;
  uint64_t extended_at_ = ~uint64_t{0};  // plan_base_ of the last extension that fell short
  uint64_t next_seek_ = 0;               // plan_base_ from which collectibles are looked at again
  bool moving_near_ = false;
  int frames_since_gather_ = 0;

  // The last gathering: the box it covered, the scene's step count, the car's y and the
  // track's placements then.
  bool have_walls_ = false;
  Vector2 walls_lo_, walls_hi_;
  uint64_t walls_step_ = 0;
  float walls_at_y_ = 0;
  int walls_placed_ = -1;
  // Walls near the car, bucketed in rows of y so a test looks at a handful.
  float row_y0_ = 0;
  int rows_ = 0;
  std::vector<PhysicsWorld::Shape> walls_, last_walls_;  // this gathering's, the one's before
  std::vector<int> movers_;                     // those of them that move
  std::vector<WallBox> boxes_;                  // walls_ as Clear reads them
  std::vector<std::pair<int, int>> wall_rows_;  // the rows each wall's reach covers
  std::vector<Span> spans_;                     // each row's items
  std::vector<RowItem> items_;

  // Collectibles near the car by y, and those no clear route passes over.
  std::vector<PhysicsWorld::Shape> pickups_;
  // What the last look at each of them found, in scene steps: the plan's last step
  // passing over it, and the step the look stopped at.
  static constexpr uint64_t kNoStep = ~uint64_t{0};
  struct Look {
    bool known = false;
    uint64_t last = kNoStep;
    uint64_t upto = 0;
  };
  std::vector<Look> looks_;
  uint64_t changed_from_ = 0;  // the plan's lowest scene step changed since the looks were checked
  struct Missed {
    Vector2 at;
    uint64_t retry_step;  // the plan's end step from which a route is tried again
  };
  std::vector<Missed> missed_;

  struct Search {
    int budget;  // steps it may still simulate
    int levels, best_levels, best_reach;
    std::array<Turn, kMaxFlips> turns, best;  // the stretches tried now, and the furthest
  } search_{};
  std::array<State, kRoom> states_{};
  std::array<State, kHorizon> leg_[kMaxFlips];  // scratch stretches of a search
  std::array<State, kHorizon> saved_{};         // the plan's steps a route changes, while it is tried
};

}  // namespace zt

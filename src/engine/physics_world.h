#pragma once
// Trigger contacts on Box2D's dynamic tree and shapes, without a b2World: nothing here
// is simulated, so a world would only keep a broad-phase move buffer that grows with
// every moved prop until a step that never comes. Every collider that stands still is a
// proxy in the tree, moved only when its transform changes. A collider with `moving`
// (the car, the shadow) is not in the tree: it keeps the colliders near it (one tree
// query over a box a little larger than itself, topped up as colliders are enabled or
// moved into that box), each step tests them with a cheap separating-axis check and then
// Box2D's own overlap test, and a collider it newly overlaps is an entry. Entries are
// handed out after the step.
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/math.h"
#include "platform/physics.h"

class b2DynamicTree;

namespace zt {

class PhysicsWorld {
 public:
  PhysicsWorld();
  ~PhysicsWorld();
  PhysicsWorld(const PhysicsWorld&) = delete;
  PhysicsWorld& operator=(const PhysicsWorld&) = delete;

  /// Makes room for a collider that stands still before it is first enabled, so showing
  /// a patch for the first time during a run allocates nothing.
  void Reserve(Collider& c);
  void Enable(Collider& c);
  void Disable(Collider& c);
  void Remove(Collider& c);
  void MarkDirty(Collider& c);
  /// Moves the proxies of colliders that moved and collects trigger entries.
  void Step(float dt_sec);
  std::vector<std::pair<Collider*, Collider*>>& entries() { return entries_; }


  /// A collider's shape in world space: an oriented box, or a circle (no half extents).
  struct Shape {
    Vector2 center, axis;  // axis: the box's own +x, unit length
    float hx, hy, radius;  // a box's radius is Box2D's skin
    bool moving;           // moved within the last few steps (a spinning prop)
  };
  /// Appends the shapes of enabled colliders with `tag` whose bounds touch [lo, hi], for
  /// callers that test many points against the same few shapes.
  void Collect(Vector2 lo, Vector2 hi, std::string_view tag, std::vector<Shape>& out) const;

 private:
  struct Body;
  struct Mover;
  Body* BodyOf(const Collider& c) const;
  Mover* MoverOf(const Collider& c) const;
  void Sync(Body& b);
  void Forget(Collider& other);
  // Each collider's state here, not on the collider: a body for one that stands still,
  // by the collider's serial (null until it is reserved), and a mover for one that moves
  // (a handful).
  std::vector<std::unique_ptr<Body>> bodies_;
  std::vector<std::unique_ptr<Mover>> movers_;
  std::vector<Collider*> overlapping_;  // scratch of one mover's query
  std::unique_ptr<b2DynamicTree> tree_;
  std::vector<Body*> dirty_;  // moved since the last step
  uint64_t steps_ = 0;
  std::vector<std::pair<Collider*, Collider*>> entries_;
};

}  // namespace zt

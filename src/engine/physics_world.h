#pragma once
// Trigger contacts on Box2D. A collider with `moving` becomes a dynamic body with
// gravity scale 0 whose pose the engine sets before each step (Box2D makes sensor
// contacts only when one body is dynamic); every other collider is a static body,
// moved only when its transform changes. Entries found during a step are collected
// and handed out after it.
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/math.h"
#include "platform/physics.h"

class b2World;

namespace zt {

class PhysicsWorld {
 public:
  PhysicsWorld();
  ~PhysicsWorld();
  PhysicsWorld(const PhysicsWorld&) = delete;
  PhysicsWorld& operator=(const PhysicsWorld&) = delete;

  void Enable(Collider& c);
  void Disable(Collider& c);
  void Remove(Collider& c);
  void MarkDirty(Collider& c);
  /// Syncs moved bodies, steps the world by dt_sec and collects trigger entries.
  void Step(float dt_sec);
  std::vector<std::pair<Collider*, Collider*>>& entries() { return entries_; }

  /// The nearest enabled collider whose object has `tag`, along the ray, within max_dist.
  RayHit Raycast(Vector2 from, Vector2 direction, float max_dist, std::string_view tag) const;
  /// Whether a circle at `center` overlaps an enabled collider whose object has `tag`.
  bool Overlaps(Vector2 center, float radius, std::string_view tag) const;
  size_t bodies() const;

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
  class Listener;
  void Sync(Collider& c);
  std::unique_ptr<b2World> world_;
  std::unique_ptr<Listener> listener_;
  std::vector<Collider*> dirty_;
  uint64_t steps_ = 0;
  std::vector<std::pair<Collider*, Collider*>> entries_;
  friend class Listener;
};

}  // namespace zt

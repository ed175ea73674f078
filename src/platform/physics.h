#pragma once
// Colliders for trigger contacts. An object that moves and carries a trigger sets
// `moving`; the engine drives its body from the transform each step.
#include "platform/component.h"

namespace zt {

class Collider : public Component {
 public:
  bool isTrigger = false;
  bool moving = false;
  Vector2 offset{};

  void OnEnable() override;
  void OnDisable() override;
  ~Collider() override;

  void* body = nullptr;  // engine-owned
  int index = -1;        // engine-owned
  uint64_t moved_step = 0;  // engine-owned: the physics step that last moved the body
};

class BoxCollider : public Collider {
 public:
  Vector2 size{1, 1};
  static void Describe(TypeBuilder<BoxCollider>& t);
};

class CircleCollider : public Collider {
 public:
  float radius = 0.5f;
  static void Describe(TypeBuilder<CircleCollider>& t);
};

}  // namespace zt

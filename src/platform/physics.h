#pragma once
// Colliders for trigger contacts. An object that moves and carries a trigger sets
// `moving`; its contacts are then looked for at every physics step.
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

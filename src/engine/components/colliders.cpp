// Box and circle colliders: their fields, and their life in the physics world.
#include "engine/physics_world.h"
#include "engine/scene.h"
#include "platform/physics.h"

namespace zt {

// Enabling and disabling reach the physics world separately from removal: the destructor calls
// Remove whether or not the collider was disabled first. It gets there through its object and
// scene, so both, and the physics world, must still be usable when a collider is destroyed.
void Collider::OnEnable() { gameObject().scene().physics().Enable(*this); }
void Collider::OnDisable() { gameObject().scene().physics().Disable(*this); }
Collider::~Collider() { gameObject().scene().physics().Remove(*this); }

void BoxCollider::Describe(TypeBuilder<BoxCollider>& t) {
  t.Field("isTrigger", &BoxCollider::isTrigger)
      .Field("moving", &BoxCollider::moving)
      .Field("offset", &BoxCollider::offset)
      .Field("size", &BoxCollider::size);
}

void CircleCollider::Describe(TypeBuilder<CircleCollider>& t) {
  t.Field("isTrigger", &CircleCollider::isTrigger)
      .Field("moving", &CircleCollider::moving)
      .Field("offset", &CircleCollider::offset)
      .Field("radius", &CircleCollider::radius)
      .Range(0.001, 1000);
}

}  // namespace zt

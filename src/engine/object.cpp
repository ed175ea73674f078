/*
 * Keeps each object's pose in a parent-child tree and passes object changes on to the scene.
 * Setters write only local values and mark the transform dirty, which spreads to its children;
 * world values are a cache that ComputeWorld rebuilds from the parent's. Name, tag, active state
 * and new components are stored on the object first, then reported to the scene.
 */
#include "platform/object.h"

#include "engine/runtime.h"
#include "engine/scene.h"
#include "platform/component.h"
#include "platform/physics.h"

namespace zt {

// ---- Transform

void Transform::MarkDirtyNow() {
  dirty_ = true;
  object_->scene().OnTransformDirty(*object_);
  for (auto* c : children_) c->MarkDirty();
}

// Scales the local offset by the parent, rotates it, then adds the parent's position, so the
// parent must be refreshed first. With a parent at (10, 0), turned 90 degrees and scaled by 2,
// local (1, 0) lands at (10, 2).
void Transform::ComputeWorld() const {
  if (parent_) {
    const Transform& p = *parent_;
    p.Refresh();
    mathf::SinCosPair sc = mathf::SinCos(p.world_angle_ * kDeg2Rad);
    float lx = local_pos_.x * p.world_scale_.x, ly = local_pos_.y * p.world_scale_.y;
    world_pos_ = {p.world_pos_.x + lx * sc.cos - ly * sc.sin, p.world_pos_.y + lx * sc.sin + ly * sc.cos,
                  p.world_pos_.z + local_pos_.z};
    world_angle_ = p.world_angle_ + local_angle_;
    world_scale_ = {p.world_scale_.x * local_scale_.x, p.world_scale_.y * local_scale_.y,
                    p.world_scale_.z * local_scale_.z};
  } else {
    world_pos_ = local_pos_;
    world_angle_ = local_angle_;
    world_scale_ = local_scale_;
  }
  dirty_ = false;
}

Vector3 Transform::up() const {
  mathf::SinCosPair sc = mathf::SinCos(angle() * kDeg2Rad);
  return {-sc.sin, sc.cos, 0};
}

Vector3 Transform::right() const {
  mathf::SinCosPair sc = mathf::SinCos(angle() * kDeg2Rad);
  return {sc.cos, sc.sin, 0};
}

// Inverts ComputeWorld by undoing the parent's position, rotation and scale in that order: world
// (10, 2) under that same parent gives back local (1, 0).
void Transform::SetPosition(Vector3 world) {
  if (!parent_) {
    local_pos_ = world;
  } else {
    const Transform& p = *parent_;
    p.Refresh();
    mathf::SinCosPair sc = mathf::SinCos(p.world_angle_ * kDeg2Rad);
    float dx = world.x - p.world_pos_.x, dy = world.y - p.world_pos_.y;
    float lx = dx * sc.cos + dy * sc.sin, ly = -dx * sc.sin + dy * sc.cos;
    // A flat parent cannot put its child anywhere off its line: the axis stays at 0.
    local_pos_ = {p.world_scale_.x != 0 ? lx / p.world_scale_.x : 0, p.world_scale_.y != 0 ? ly / p.world_scale_.y : 0,
                  world.z - p.world_pos_.z};
  }
  MarkDirty();
}

void Transform::SetLocalPosition(Vector3 p) {
  local_pos_ = p;
  MarkDirty();
}

Vector3 Transform::eulerAngles() const { return {0, 0, mathf::NormalizeAngle(angle())}; }

void Transform::SetEulerAngles(Vector3 world_degrees) {
  // World angles add up along the tree, so a world angle of 90 under a parent at 30 is stored as
  // 60.
  float parent_angle = parent_ ? parent_->angle() : 0;
  SetLocalAngle(world_degrees.z - parent_angle);
}

void Transform::SetLocalAngle(float degrees) {
  local_angle_ = degrees;
  MarkDirty();
}

// Turns the object's right axis, not its up axis, along direction: (0, 1) gives 90 degrees.
void Transform::SetWorldPoseFacing(Vector3 position, Vector2 direction) {
  SetEulerAngles({0, 0, mathf::Atan2(direction.y, direction.x) * (180.0f / 3.14159265f)});
  SetPosition(position);
}

void Transform::SetLocalScale(Vector3 s) {
  local_scale_ = s;
  MarkDirty();
}

void Transform::SetParent(Transform* parent, bool keep_world) {
  if (parent == parent_) return;
  // Both must be read before the parent changes, as they depend on the old one.
  Vector3 pos = position();
  float ang = angle();
  if (parent_) std::erase(parent_->children_, this);
  parent_ = parent;
  if (parent_) parent_->children_.push_back(this);
  dirty_ = false;  // force the walk below to reach every descendant
  MarkDirty();
  // Restores only position and angle; local scale is kept, so the world scale can still change
  // with the new parent.
  if (keep_world) {
    SetPosition(pos);
    SetEulerAngles({0, 0, ang});
  }
  object_->scene().UpdateActive(*object_);
}

// Searches direct children only and returns the first match.
Transform* Transform::Find(std::string_view name) const {
  for (auto* c : children_)
    if (c->object_->name() == name) return c;
  return nullptr;
}

// ---- GameObject

GameObject::GameObject(Scene& scene, std::string name, uint32_t serial)
    : scene_(&scene), serial_(serial), name_(std::move(name)) {
  // The transform keeps a raw pointer back to its object, so the object must stay at this address.
  transform_.object_ = this;
}

GameObject::~GameObject() = default;

bool GameObject::activeInHierarchy() const { return scene_->ActiveInHierarchy(*this); }

void GameObject::SetName(std::string name) {
  std::string old = std::move(name_);
  name_ = std::move(name);
  scene_->OnRename(*this, old);
}

void GameObject::SetTag(std::string tag) {
  std::string old = std::move(tag_);
  tag_ = std::move(tag);
  scene_->OnRetag(*this, old);
}

void GameObject::ChangeActive(bool active) {
  active_self_ = active;
  scene_->UpdateActive(*this);
}

Component* GameObject::GetComponent(const TypeInfo& type) const {
  for (auto& c : components_)
    if (type.is_instance(*c)) return c.get();
  return nullptr;
}

Component& GameObject::AddComponent(const TypeInfo& type) {
  components_.push_back(type.make());
  Component& c = *components_.back();
  c.object_ = this;
  c.type_ = &type;
  // Object, type and serial are all set before the scene registers the component.
  c.serial_ = scene_->NewComponentSerial(c);
  scene_->RegisterComponent(c);
  return c;
}

// Looks the component up at each call; an incomplete binding or an absent component does nothing.
void Invoke(const Binding& b) {
  if (!b.object || !b.type || !b.op) return;
  if (Component* c = b.object->GetComponent(*b.type)) b.op->call(*c);
}

}  // namespace zt

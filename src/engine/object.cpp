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

void Transform::ComputeWorld() const {
  if (parent_) parent_->Refresh();
  if (parent_ && !parent_->at_origin_) {
    const Transform& p = *parent_;
    Vector2 trig = p.Trig();
    float lx = local_pos_.x * p.world_scale_.x, ly = local_pos_.y * p.world_scale_.y;
    world_pos_ = {p.world_pos_.x + lx * trig.x - ly * trig.y, p.world_pos_.y + lx * trig.y + ly * trig.x,
                  p.world_pos_.z + local_pos_.z};
    world_angle_ = p.world_angle_ + local_angle_;
    world_scale_ = {p.world_scale_.x * local_scale_.x, p.world_scale_.y * local_scale_.y,
                    p.world_scale_.z * local_scale_.z};
  } else {
    world_pos_ = local_pos_;
    world_angle_ = local_angle_;
    world_scale_ = local_scale_;
  }
  at_origin_ = world_pos_ == Vector3{} && world_angle_ == 0 && world_scale_ == Vector3{1, 1, 1};
  dirty_ = false;
}

Vector2 Transform::Trig() const {
  Refresh();
  if (world_angle_ != trig_angle_) {
    trig_angle_ = world_angle_;
    mathf::SinCosPair sc = mathf::SinCos(world_angle_ * kDeg2Rad);
    trig_ = {sc.cos, sc.sin};
  }
  return trig_;
}

void Transform::SetPosition(Vector3 world) {
  if (parent_) parent_->Refresh();
  if (!parent_ || parent_->at_origin_) {
    local_pos_ = world;
  } else {
    const Transform& p = *parent_;
    Vector2 trig = p.Trig();
    float dx = world.x - p.world_pos_.x, dy = world.y - p.world_pos_.y;
    float lx = dx * trig.x + dy * trig.y, ly = -dx * trig.y + dy * trig.x;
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
  float parent_angle = parent_ ? parent_->angle() : 0;
  SetLocalAngle(world_degrees.z - parent_angle);
}

void Transform::SetLocalAngle(float degrees) {
  local_angle_ = degrees;
  MarkDirty();
}

void Transform::SetWorldPoseFacing(Vector3 position, Vector2 direction) {
  float heading = mathf::Atan2(direction.y, direction.x) * (180.0f / 3.14159265f);
  if (parent_) parent_->Refresh();
  if (!parent_ || parent_->at_origin_) {  // a segment under its holder: the values are the local ones
    local_angle_ = heading;
    local_pos_ = position;
    MarkDirty();
    return;
  }
  SetEulerAngles({0, 0, heading});
  SetPosition(position);
}

void Transform::SetLocalScale(Vector3 s) {
  local_scale_ = s;
  MarkDirty();
}

void Transform::SetParent(Transform* parent, bool keep_world) {
  if (parent == parent_) return;
  Vector3 pos = position();
  float ang = angle();
  if (parent_) std::erase(parent_->children_, this);
  parent_ = parent;
  if (parent_) parent_->children_.push_back(this);
  dirty_ = false;  // force the walk below to reach every descendant
  MarkDirty();
  if (keep_world) {
    SetPosition(pos);
    SetEulerAngles({0, 0, ang});
  }
  object_->scene().UpdateActive(*object_);
}

Transform* Transform::Find(std::string_view name) const {
  for (auto* c : children_)
    if (c->object_->name() == name) return c;
  return nullptr;
}

// ---- GameObject

void GameObject::Attach(Transform* parent) {
  transform_.parent_ = parent;
  if (parent) parent->children_.push_back(&transform_);
}

void GameObject::Detach() {
  if (Transform* p = transform_.parent_) std::erase(p->children_, &transform_);
  transform_.parent_ = nullptr;
}

GameObject::GameObject(Scene& scene, std::string name) : scene_(&scene), name_(std::move(name)) {
  transform_.object_ = this;
}

GameObject::~GameObject() = default;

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
  scene_->RegisterComponent(c);
  // Added to a live, active object: created at once, as at an activation.
  if (live_ && active_ && scene_->awake()) scene_->CreateComponent(c);
  return c;
}

void Invoke(const Binding& b) {
  if (!b.object || !b.type || !b.op) return;
  if (Component* c = b.object->GetComponent(*b.type)) b.op->call(*c);
}

}  // namespace zt

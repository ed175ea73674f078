#include "platform/object.h"

#include "engine/runtime.h"
#include "engine/scene.h"
#include "platform/component.h"
#include "platform/physics.h"

namespace zt {

// ---- Transform

void Transform::MarkDirtyNow() {
  // The facing was given while the parent sat at the origin: it is the local angle, and
  // must be taken before a change up the chain makes the world values stale.
  if (facing_pending_) ResolveFacing();
  // A dirty node's descendants are dirty too, so the walk stops at one.
  dirty_ = true;
  object_->scene().OnTransformDirty(*object_);
  for (auto* c : children_) c->MarkDirty();
}

void Transform::MovedInPlace() {
  // Children and colliders read the new pose at once, and children trust identity_.
  if (facing_pending_) ResolveFacing();
  identity_ = world_pos_ == Vector3{} && world_angle_ == 0 && world_scale_ == Vector3{1, 1, 1};
  if (object_->has_collider_) object_->scene().OnTransformDirty(*object_);
  for (auto* c : children_) c->MarkDirty();
}

namespace {

// The heading of a direction in degrees, with its cosine and sine from the direction
// itself: one square root and one division instead of two trigonometric calls.
struct Heading {
  float degrees, cos_angle, sin_angle;
};

Heading HeadingOf(Vector2 d) {
  float len2 = d.x * d.x + d.y * d.y;
  float inv = len2 > 0 ? 1.0f / std::sqrt(len2) : 0;
  return {mathf::Atan2(d.y, d.x) * (180.0f / 3.14159265f), len2 > 0 ? d.x * inv : 1, d.y * inv};
}

}  // namespace

void Transform::ResolveFacing() const {
  Heading h = HeadingOf(facing_);
  local_angle_ = world_angle_ = trig_angle_ = h.degrees;
  cos_ = h.cos_angle;
  sin_ = h.sin_angle;
  facing_pending_ = false;
}

void Transform::SetWorldPoseFacingNow(Vector3 position, Vector2 direction) {
  Heading h = HeadingOf(direction);
  SetWorldPoseNow(position, h.degrees, h.cos_angle, h.sin_angle);
}

void Transform::ComputeWorld() const {
  if (parent_ && !parent_->IsIdentity()) {
    const Transform& p = *parent_;
    float lx = local_pos_.x * p.world_scale_.x, ly = local_pos_.y * p.world_scale_.y;
    world_pos_ = {p.world_pos_.x + lx * p.cos_ - ly * p.sin_, p.world_pos_.y + lx * p.sin_ + ly * p.cos_,
                  p.world_pos_.z + local_pos_.z};
    world_angle_ = p.world_angle_ + local_angle_;
    world_scale_ = {p.world_scale_.x * local_scale_.x, p.world_scale_.y * local_scale_.y,
                    p.world_scale_.z * local_scale_.z};
  } else {
    world_pos_ = local_pos_;
    world_angle_ = local_angle_;
    world_scale_ = local_scale_;
  }
  // Most changes move an object without turning it: keep the cosine and sine then.
  if (world_angle_ != trig_angle_) {
    trig_angle_ = world_angle_;
    mathf::SinCosPair sc = mathf::SinCos(world_angle_ * kDeg2Rad);
    cos_ = sc.cos;
    sin_ = sc.sin;
  }
  identity_ = world_pos_ == Vector3{} && world_angle_ == 0 && world_scale_ == Vector3{1, 1, 1};
  dirty_ = false;
}

// A transform whose world values are current takes a new world position or angle in
// place: moved objects are read again at once (a tail segment by the next one), and
// recomputing them from the parent would be wasted.
void Transform::SetPosition(Vector3 world) {
  if (!TakeWorldPosition(world)) {
    MarkDirty();
    return;
  }
  if (dirty_) return;
  world_pos_ = world;
  MovedInPlace();
}

bool Transform::TakeWorldPosition(Vector3 world) {
  if (!parent_ || parent_->IsIdentity()) {  // holders at the origin are common
    local_pos_ = world;
    return true;
  }
  const Transform& p = *parent_;
  float dx = world.x - p.world_pos_.x, dy = world.y - p.world_pos_.y;
  float lx = dx * p.cos_ + dy * p.sin_, ly = -dx * p.sin_ + dy * p.cos_;
  local_pos_ = {p.world_scale_.x != 0 ? lx / p.world_scale_.x : 0, p.world_scale_.y != 0 ? ly / p.world_scale_.y : 0,
                world.z - p.world_pos_.z};
  return p.world_scale_.x != 0 && p.world_scale_.y != 0;  // a flat parent keeps it off the asked place
}

float Transform::TakeWorldAngle(float degrees, float cos_angle, float sin_angle) {
  float parent_angle = parent_ ? parent_->angle() : 0;
  local_angle_ = degrees - parent_angle;
  facing_pending_ = false;
  // The world angle as ComputeWorld adds it up, so the cached pair is taken as is.
  float world = parent_ ? parent_angle + local_angle_ : local_angle_;
  trig_angle_ = world;
  cos_ = cos_angle;
  sin_ = sin_angle;
  return world;
}

void Transform::SetWorldAngle(float degrees, float cos_angle, float sin_angle) {
  float world = TakeWorldAngle(degrees, cos_angle, sin_angle);
  if (dirty_) return;
  world_angle_ = world;
  MovedInPlace();
}

void Transform::SetWorldPoseNow(Vector3 position, float degrees, float cos_angle, float sin_angle) {
  float world = TakeWorldAngle(degrees, cos_angle, sin_angle);
  if (!TakeWorldPosition(position)) {
    MarkDirty();
    return;
  }
  if (dirty_) return;
  world_angle_ = world;
  world_pos_ = position;
  MovedInPlace();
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
  facing_pending_ = false;
  MarkDirty();
}

void Transform::SetLocalScale(Vector3 s) {
  local_scale_ = s;
  MarkDirty();
}

Vector3 Transform::lossyScale() const {
  UpdateWorld();
  return world_scale_;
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
  scene_->NoteEdit();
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
  if (type.is_collider) has_collider_ = true;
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

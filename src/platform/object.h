#pragma once
// Scene objects and their 2D transforms.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/math.h"

namespace zt {

class Component;
class GameObject;
class Scene;
struct TypeInfo;

/// Position (three floats), a z angle and a scale, relative to the parent.
/// World values are cached and recomputed only after a change up the chain.
class Transform {
 public:
  Vector3 position() const {
    UpdateWorld();
    return world_pos_;
  }
  void SetPosition(Vector3 world);
  Vector3 localPosition() const { return local_pos_; }
  void SetLocalPosition(Vector3 p);

  /// The world z angle in degrees as stored (not folded).
  float angle() const {
    UpdateTurn();
    return world_angle_;
  }
  /// (0, 0, z) with the world z angle folded into [0, 360).
  Vector3 eulerAngles() const;
  void SetEulerAngles(Vector3 world_degrees);
  /// Sets the world z angle when its cosine and sine are already known (a heading taken
  /// from a direction), sparing the trigonometry when the world pose is next needed.
  void SetWorldAngle(float degrees, float cos_angle, float sin_angle);
  /// SetPosition, and the local +x axis turned along `direction` in world space (any
  /// length; a zero direction faces +x). The angle is worked out when first read: a tail
  /// segment turns every step, but only drawing looks at its angle.
  inline void SetWorldPoseFacing(Vector3 position, Vector2 direction);
  float localAngle() const {
    if (facing_pending_) ResolveFacing();
    return local_angle_;
  }
  void SetLocalAngle(float degrees);
  /// Turns about the object's own z axis; positive is counter-clockwise.
  void Rotate(float degrees) { SetLocalAngle(localAngle() + degrees); }

  Vector3 localScale() const { return local_scale_; }
  void SetLocalScale(Vector3 s);
  Vector3 lossyScale() const;

  /// The local +y axis in world space, unit length.
  Vector3 up() const {
    UpdateTurn();
    return {-sin_, cos_, 0};
  }
  /// The local +x axis in world space, unit length.
  Vector3 right() const {
    UpdateTurn();
    return {cos_, sin_, 0};
  }

  Transform* parent() const { return parent_; }
  /// Re-parents; keep_world keeps the world position and angle.
  void SetParent(Transform* parent, bool keep_world = true);
  int childCount() const { return static_cast<int>(children_.size()); }
  Transform* GetChild(int index) const { return children_[static_cast<size_t>(index)]; }
  /// The direct child with this name, or null.
  Transform* Find(std::string_view name) const;
  /// Room for n children, so adding them one by one grows nothing (scene loading).
  void ReserveChildren(size_t n) { children_.reserve(n); }

  GameObject& gameObject() const { return *object_; }

 private:
  friend class GameObject;
  friend class Scene;
  // The clean case is a test of one flag, inline: transforms are read and moved many
  // times a step.
  void MarkDirty() {
    if (!dirty_) MarkDirtyNow();
  }
  void MarkDirtyNow();
  void MovedInPlace();
  void SetWorldPoseNow(Vector3 position, float degrees, float cos_angle, float sin_angle);
  void SetWorldPoseFacingNow(Vector3 position, Vector2 direction);
  bool TakeWorldPosition(Vector3 world);
  float TakeWorldAngle(float degrees, float cos_angle, float sin_angle);
  void UpdateWorld() const {
    if (dirty_) ComputeWorld();
  }
  void ComputeWorld() const;
  /// UpdateWorld, and a pending facing turned into the angle, its cosine and sine.
  void UpdateTurn() const {
    UpdateWorld();
    if (facing_pending_) ResolveFacing();
  }
  void ResolveFacing() const;
  /// Brings the world values up to date and tells whether they are the origin's.
  bool IsIdentity() const {
    UpdateTurn();
    return identity_;
  }
  /// Takes local values as they are, as cloning does; a pending facing is dropped.
  void AssignLocal(Vector3 position, float degrees, Vector3 scale) {
    local_pos_ = position;
    local_angle_ = degrees;
    local_scale_ = scale;
    facing_pending_ = false;
  }

  // A moving object's step reads and writes the members up to children_: kept together.
  GameObject* object_ = nullptr;
  Transform* parent_ = nullptr;
  Vector3 local_pos_{};
  mutable Vector3 world_pos_{};
  mutable bool dirty_ = true;
  // The world values are the origin's, unturned, unscaled. False may be cautious (a pose
  // set in place with its facing pending); it is exact wherever children read it.
  mutable bool identity_ = false;
  // local_angle_, world_angle_, cos_, sin_ and trig_angle_ are still to be taken from
  // facing_. Only ever set on a current transform under a parent at the origin, so the
  // local and world angles are the same; marking the transform dirty resolves it first.
  mutable bool facing_pending_ = false;
  mutable Vector2 facing_{};
  mutable float local_angle_ = 0;  // mutable: a pending facing is resolved on read
  std::vector<Transform*> children_;  // a step only asks whether there are any
  Vector3 local_scale_{1, 1, 1};
  mutable float world_angle_ = 0;
  mutable Vector3 world_scale_{1, 1, 1};
  mutable float cos_ = 1, sin_ = 0;
  mutable float trig_angle_ = 0;  // the world angle cos_ and sin_ belong to
};

class GameObject {
 public:
  GameObject(Scene& scene, std::string name);
  ~GameObject();
  GameObject(const GameObject&) = delete;
  GameObject& operator=(const GameObject&) = delete;

  const std::string& name() const { return name_; }
  void SetName(std::string name);
  const std::string& tag() const { return tag_; }
  void SetTag(std::string tag);
  bool CompareTag(std::string_view tag) const { return tag_ == tag; }

  bool activeSelf() const { return active_self_; }
  bool activeInHierarchy() const { return active_; }
  /// Shows or hides the object and its children: their hooks, drawing and contacts.
  void SetActive(bool active) {
    if (active_self_ != active) ChangeActive(active);
  }

  Transform& transform() { return transform_; }
  const Transform& transform() const { return transform_; }

  template <class T> T* GetComponent() const;
  Component* GetComponent(const TypeInfo& type) const;
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
  /// Adds a component built from its field defaults; scene loading and tests use it.
  Component& AddComponent(const TypeInfo& type);
  template <class T> T& AddComponent();
  /// Room for n components in all, so adding them one by one grows nothing.
  void ReserveComponents(size_t n) { components_.reserve(n); }

  Scene& scene() const { return *scene_; }
  /// Creation order within the scene; also the order hooks run in.
  uint32_t serial() const { return serial_; }
  bool destroyed() const { return destroyed_; }

 private:
  friend class Scene;
  friend class Transform;
  void ChangeActive(bool active);
  // What every step reads (the flags, the scene, the transform's pose) comes first: 87
  // bytes from the flags to the transform's children, so two cache lines at three of
  // the four places a 16-byte aligned allocation can start in a line (aligning the
  // object to a line costs start-up more than it gains). The names are read at finds
  // and loads only.
  bool active_self_ = true;
  bool active_ = false;  // active in hierarchy, once the object is live in the scene
  bool live_ = false;    // templates are never live
  bool destroyed_ = false;
  bool has_collider_ = false;
  Scene* scene_;
  Transform transform_;
  uint32_t serial_ = 0;
  int name_slot_ = -1, tag_slot_ = -1;  // places in the find index
  GameObject* clone_of_ = nullptr;  // the original of a clone's root, for reuse
  std::vector<std::unique_ptr<Component>> components_;
  std::string name_;
  std::string tag_;
};

// Inline for the common case of a current transform whose parent is the origin (a tail
// segment under its holder): the world values are the local ones.
inline void Transform::SetWorldPoseFacing(Vector3 position, Vector2 direction) {
  if (dirty_ || (parent_ && (parent_->dirty_ || !parent_->identity_))) {
    SetWorldPoseFacingNow(position, direction);
    return;
  }
  local_pos_ = world_pos_ = position;
  facing_ = direction;
  facing_pending_ = true;
  identity_ = false;
  if (object_->has_collider_ || !children_.empty()) MovedInPlace();
}

}  // namespace zt

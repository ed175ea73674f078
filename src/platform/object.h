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

/// Position (three floats), a z angle and a scale, relative to the parent. The world
/// values follow from the parent chain; they are worked out when first read after a
/// change here or up the chain (one dirty flag), and kept until the next change.
class Transform {
 public:
  Vector3 position() const {
    Refresh();
    return world_pos_;
  }
  /// Keeps the parent: the local position becomes whatever puts the object there.
  void SetPosition(Vector3 world);
  Vector3 localPosition() const { return local_pos_; }
  void SetLocalPosition(Vector3 p);

  /// The world z angle in degrees as added up (not folded).
  float angle() const {
    Refresh();
    return world_angle_;
  }
  /// (0, 0, z) with the world z angle folded into [0, 360).
  Vector3 eulerAngles() const;
  void SetEulerAngles(Vector3 world_degrees);
  float localAngle() const { return local_angle_; }
  void SetLocalAngle(float degrees);
  /// Turns about the object's own z axis; positive is counter-clockwise.
  void Rotate(float degrees) { SetLocalAngle(localAngle() + degrees); }
  /// SetEulerAngles with the local +x axis turned along `direction` in world space (any
  /// length; a zero direction faces +x), then SetPosition.
  void SetWorldPoseFacing(Vector3 position, Vector2 direction);

  Vector3 localScale() const { return local_scale_; }
  void SetLocalScale(Vector3 s);
  Vector3 lossyScale() const {
    Refresh();
    return world_scale_;
  }

  /// The local +y axis in world space, unit length.
  Vector3 up() const;
  /// The local +x axis in world space, unit length.
  Vector3 right() const;

  Transform* parent() const { return parent_; }
  /// Re-parents; keep_world keeps the world position and angle, else the local values
  /// stay as they are.
  void SetParent(Transform* parent, bool keep_world = true);
  int childCount() const { return static_cast<int>(children_.size()); }
  Transform* GetChild(int index) const { return children_[static_cast<size_t>(index)]; }
  /// The direct child with this name, or null.
  Transform* Find(std::string_view name) const;

  GameObject& gameObject() const { return *object_; }

 private:
  friend class GameObject;
  /// This transform's world values and those below it are stale; the scene hears of
  /// each object whose pose changes (its colliders follow). A stale transform's
  /// children are stale already.
  void MarkDirty() {
    if (!dirty_) MarkDirtyNow();
  }
  void MarkDirtyNow();
  void Refresh() const {
    if (dirty_) ComputeWorld();
  }
  void ComputeWorld() const;

  GameObject* object_ = nullptr;
  Transform* parent_ = nullptr;
  std::vector<Transform*> children_;
  Vector3 local_pos_{};
  float local_angle_ = 0;
  Vector3 local_scale_{1, 1, 1};
  // The world values, current unless dirty_.
  mutable bool dirty_ = true;
  mutable Vector3 world_pos_{};
  mutable float world_angle_ = 0;
  mutable Vector3 world_scale_{1, 1, 1};
};

class GameObject {
 public:
  /// `serial` is the object's place in its scene's creation order.
  GameObject(Scene& scene, std::string name, uint32_t serial);
  ~GameObject();
  GameObject(const GameObject&) = delete;
  GameObject& operator=(const GameObject&) = delete;

  const std::string& name() const { return name_; }
  void SetName(std::string name);
  const std::string& tag() const { return tag_; }
  void SetTag(std::string tag);
  bool CompareTag(std::string_view tag) const { return tag_ == tag; }

  bool activeSelf() const { return active_self_; }
  /// Shown: active itself and every parent too, in a scene that has brought it to life.
  bool activeInHierarchy() const;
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

  Scene& scene() const { return *scene_; }
  /// Creation order within the scene.
  uint32_t serial() const { return serial_; }

 private:
  void ChangeActive(bool active);
  bool active_self_ = true;
  Scene* scene_;
  Transform transform_;
  uint32_t serial_ = 0;
  std::vector<std::unique_ptr<Component>> components_;
  std::string name_;
  std::string tag_;
};

}  // namespace zt

#pragma once
// Each component class declares its fields and named operations once, in a static
// Describe(TypeBuilder<C>&). The scene loader, cloning, button bindings and delayed
// calls by name all read that declaration.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/math.h"

namespace zt {

class Component;
class GameObject;
class Transform;
class Material;
class Collider;
struct PointerEvent;
struct AnimState;

/// A picture from assets/sprites, by index into the runtime's sprite table; -1 = none.
struct Sprite {
  int id = -1;
  explicit operator bool() const { return id >= 0; }
  friend bool operator==(Sprite, Sprite) = default;
};

/// A sound from assets/sounds; -1 = none.
struct AudioClip {
  int id = -1;
  explicit operator bool() const { return id >= 0; }
  friend bool operator==(AudioClip, AudioClip) = default;
};

/// A call bound in scene data: operation `op` of the `type` component on `object`.
struct OpInfo;
struct TypeInfo;
struct Binding {
  GameObject* object = nullptr;
  const TypeInfo* type = nullptr;
  const OpInfo* op = nullptr;
};
void Invoke(const Binding& b);

enum class FieldKind {
  Int, Float, Bool, String, Vec2, Vec3, Color,
  Object, TransformRef, ComponentRef, MaterialRef, SpriteRef, ClipRef,
  ObjectList, ColorList, StringList, Bindings,
  AnimStates,    // an Animator's states
  AnimTriggers,  // an Animator's triggers: trigger name -> state name
};

struct FieldInfo {
  std::string name;
  FieldKind kind{};
  bool has_range = false;
  double min = 0, max = 0;
  const TypeInfo* (*ref_type)() = nullptr;  // ComponentRef: the referenced type
  std::function<void*(Component&)> addr;
  bool required = false;                     // the scene must set this reference (or fill this list)
  const TypeInfo* (*needs)() = nullptr;      // the referenced object(s) must carry this component
  void (*assign_ref)(void* slot, Component* target) = nullptr;
  Component* (*read_ref)(void* slot) = nullptr;
};

struct OpInfo {
  std::string name;
  std::function<void(Component&)> call;
};

enum Hook : unsigned {
  kHookFrame = 1, kHookPhysics = 2, kHookTrigger = 4, kHookDrag = 8,
};

struct TypeInfo {
  std::string name;
  std::function<std::unique_ptr<Component>()> make;
  bool (*is_instance)(const Component&) = nullptr;
  std::vector<FieldInfo> fields;
  std::vector<OpInfo> ops;
  unsigned hooks = 0;
  bool is_collider = false;  // a Collider: its object's moves reach the trigger world
  /// What the scene must hold for this component beyond its fields (one instance,
  /// a named object, a non-empty palette); returns the fault, or empty.
  std::function<std::string(Component&)> check;

  const FieldInfo* FindField(std::string_view n) const {
    for (auto& f : fields)
      if (f.name == n) return &f;
    return nullptr;
  }
  const OpInfo* FindOp(std::string_view n) const {
    for (auto& o : ops)
      if (o.name == n) return &o;
    return nullptr;
  }
};

namespace detail {
template <class T> struct FieldKindOf;
template <> struct FieldKindOf<int> { static constexpr FieldKind kind = FieldKind::Int; };
template <> struct FieldKindOf<float> { static constexpr FieldKind kind = FieldKind::Float; };
template <> struct FieldKindOf<bool> { static constexpr FieldKind kind = FieldKind::Bool; };
template <> struct FieldKindOf<std::string> { static constexpr FieldKind kind = FieldKind::String; };
template <> struct FieldKindOf<Vector2> { static constexpr FieldKind kind = FieldKind::Vec2; };
template <> struct FieldKindOf<Vector3> { static constexpr FieldKind kind = FieldKind::Vec3; };
template <> struct FieldKindOf<Color> { static constexpr FieldKind kind = FieldKind::Color; };
template <> struct FieldKindOf<GameObject*> { static constexpr FieldKind kind = FieldKind::Object; };
template <> struct FieldKindOf<Transform*> { static constexpr FieldKind kind = FieldKind::TransformRef; };
template <> struct FieldKindOf<Material*> { static constexpr FieldKind kind = FieldKind::MaterialRef; };
template <> struct FieldKindOf<Sprite> { static constexpr FieldKind kind = FieldKind::SpriteRef; };
template <> struct FieldKindOf<AudioClip> { static constexpr FieldKind kind = FieldKind::ClipRef; };
template <> struct FieldKindOf<std::vector<GameObject*>> { static constexpr FieldKind kind = FieldKind::ObjectList; };
template <> struct FieldKindOf<std::vector<Color>> { static constexpr FieldKind kind = FieldKind::ColorList; };
template <> struct FieldKindOf<std::vector<std::string>> { static constexpr FieldKind kind = FieldKind::StringList; };
template <> struct FieldKindOf<std::vector<Binding>> { static constexpr FieldKind kind = FieldKind::Bindings; };
template <> struct FieldKindOf<std::vector<AnimState>> { static constexpr FieldKind kind = FieldKind::AnimStates; };
template <> struct FieldKindOf<std::vector<std::pair<std::string, std::string>>> {
  static constexpr FieldKind kind = FieldKind::AnimTriggers;
};

template <class T> const TypeInfo*& TypeSlot() {
  static const TypeInfo* slot = nullptr;
  return slot;
}
}  // namespace detail

/// The registered type of component class C (null before registration).
template <class C> const TypeInfo* TypeOf() { return detail::TypeSlot<C>(); }

template <class C> class TypeBuilder {
 public:
  explicit TypeBuilder(TypeInfo& info) : info_(info) {}

  template <class F, class B>
    requires std::is_base_of_v<B, C>
  TypeBuilder& Field(const char* name, F B::*member) {
    return FieldAt(name, [member](C& c) -> F& { return c.*member; });
  }

  /// A field reached through `at` (C& -> F&) rather than a member: an entry of a table
  /// the class keeps, under a name made from the entry.
  template <class At> TypeBuilder& FieldAt(std::string name, At at) {
    using F = std::remove_reference_t<std::invoke_result_t<At&, C&>>;
    FieldInfo f;
    f.name = std::move(name);
    f.addr = [at](Component& c) -> void* { return &at(static_cast<C&>(c)); };
    if constexpr (std::is_pointer_v<F> && std::is_base_of_v<Component, std::remove_pointer_t<F>>) {
      using T = std::remove_pointer_t<F>;
      f.kind = FieldKind::ComponentRef;
      f.ref_type = &TypeOf<T>;
      f.assign_ref = [](void* slot, Component* target) { *static_cast<T**>(slot) = static_cast<T*>(target); };
      f.read_ref = [](void* slot) -> Component* { return *static_cast<T**>(slot); };
    } else {
      f.kind = detail::FieldKindOf<F>::kind;
    }
    info_.fields.push_back(std::move(f));
    return *this;
  }

  /// The designer range of the field declared last; the loader refuses values outside it.
  TypeBuilder& Range(double lo, double hi) {
    info_.fields.back().has_range = true;
    info_.fields.back().min = lo;
    info_.fields.back().max = hi;
    return *this;
  }

  /// The field declared last must be set by the scene; a component the game relies on
  /// without testing for it.
  TypeBuilder& Required() {
    info_.fields.back().required = true;
    return *this;
  }
  /// The object(s) the field declared last refers to must carry a T.
  template <class T> TypeBuilder& Needs() {
    info_.fields.back().required = true;
    info_.fields.back().needs = &TypeOf<T>;
    return *this;
  }
  /// A check of the loaded scene for this component (see TypeInfo::check).
  TypeBuilder& Check(std::function<std::string(C&)> fn) {
    info_.check = [fn](Component& c) { return fn(static_cast<C&>(c)); };
    return *this;
  }

  TypeBuilder& Operation(const char* name, void (C::*fn)()) {
    info_.ops.push_back({name, [fn](Component& c) { (static_cast<C&>(c).*fn)(); }});
    return *this;
  }
  /// An operation under a made name, e.g. one per entry of a table.
  TypeBuilder& Operation(std::string name, std::function<void(C&)> fn) {
    info_.ops.push_back({std::move(name), [fn = std::move(fn)](Component& c) { fn(static_cast<C&>(c)); }});
    return *this;
  }

 private:
  TypeInfo& info_;
};

}  // namespace zt

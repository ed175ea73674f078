/*
 * Builds one TypeInfo per component class and looks it up by name. Add fills it from the class's
 * Describe and from the overrides it finds, and publishes it through TypeOf. The registry owns
 * these objects, so it must outlive every pointer to them.
 */
#pragma once
// The component types a scene file may name: each registered with its declaration.
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "platform/component.h"
#include "platform/physics.h"

namespace zt {

class Registry {
 public:
  template <class C> const TypeInfo& Add(const char* name) {
    auto info = std::make_unique<TypeInfo>();
    info->name = name;
    info->make = [] { return std::unique_ptr<Component>(new C()); };
    // A dynamic_cast, so objects of classes derived from C match too.
    info->is_instance = [](const Component& c) { return dynamic_cast<const C*>(&c) != nullptr; };
    detail::TypeSlot<C>() = info.get();
    TypeBuilder<C> builder(*info);
    C::Describe(builder);
    // &C::OnFrame has a Component member type only while no class below Component declares it, so
    // an override inherited from an intermediate base also sets the bit.
    if (!std::is_same_v<decltype(&C::OnFrame), decltype(&Component::OnFrame)>) info->hooks |= kHookFrame;
    if (!std::is_same_v<decltype(&C::OnPhysicsStep), decltype(&Component::OnPhysicsStep)>)
      info->hooks |= kHookPhysics;
    if (!std::is_same_v<decltype(&C::OnTriggerEntry), decltype(&Component::OnTriggerEntry)>)
      info->hooks |= kHookTrigger;
    if (!std::is_same_v<decltype(&C::OnDrag), decltype(&Component::OnDrag)>) info->hooks |= kHookDrag;
    info->is_collider = std::is_base_of_v<Collider, C>;
    const TypeInfo& ref = *info;
    // Moves only the owning pointer, so `ref` and the slot stay valid. Names must be unique: a
    // repeat would destroy the earlier TypeInfo.
    types_[info->name] = std::move(info);
    return ref;
  }
  const TypeInfo* Find(std::string_view name) const {
    auto it = types_.find(std::string(name));
    return it == types_.end() ? nullptr : it->second.get();
  }
  /// Every registered type, in no particular order.
  std::vector<const TypeInfo*> Types() const {
    std::vector<const TypeInfo*> out;
    for (const auto& [_, t] : types_) out.push_back(t.get());
    return out;
  }

 private:
  std::unordered_map<std::string, std::unique_ptr<TypeInfo>> types_;
};

}  // namespace zt

#pragma once
// What a component relies on finding in the scene without testing for it: checked
// once when the scene is loaded, so a scene that lacks it is refused with a clear
// message instead of crashing the game later.
#include <initializer_list>
#include <string>

#include "platform/component.h"

namespace zt {

struct Needed {
  const TypeInfo* type;
  const char* what;
};

/// The first of `needed` that no active object of the scene carries, as a message.
inline std::string MissingInstances(const Component& c, std::initializer_list<Needed> needed) {
  for (const Needed& n : needed)
    if (!c.SceneHas(n.type)) return std::string("the scene needs ") + n.what;
  return {};
}

}  // namespace zt

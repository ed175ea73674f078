#pragma once
// Reading scene data into component fields (and the numbers, points and colours an
// object entry holds).
#include <string>
#include <string_view>

#include "engine/json_doc.h"
#include "platform/reflect.h"

namespace zt {

class Scene;

/// Throws the LoadError "FILE: object 'ID', field 'FIELD': WHAT"; an empty part is left out.
[[noreturn]] void FailLoad(std::string_view file, std::string_view object, std::string_view field,
                           const std::string& what);

/// Where a value is read: its file and object, for messages, and what its ids name.
class ValuePlace {
 public:
  ValuePlace(Scene& scene_, const std::string& file_, std::string_view object_)
      : scene(scene_), file(file_), object(object_) {}
  /// The object an id names, or null for a JSON null; fails naming `field` when none does.
  virtual GameObject* Resolve(const JsonValue& id, const std::string& field) const = 0;

  Scene& scene;
  const std::string& file;
  std::string_view object;

 protected:
  ~ValuePlace() = default;
};

/// A finite number.
double ReadNumber(const JsonValue& v, const std::string& file, std::string_view obj, const std::string& field);
/// [x, y] or [x, y, z].
Vector3 ReadVec3(const JsonValue& v, const std::string& file, std::string_view obj, const std::string& field);
/// [r, g, b(, a)] in 0..1, or "#rrggbb(aa)".
Color ReadColor(const JsonValue& v, const std::string& file, std::string_view obj, const std::string& field);

/// Sets field `f` of `comp` from `v`; `field` is the name messages give it.
void ApplyFieldValue(const FieldInfo& f, Component& comp, const JsonValue& v, const ValuePlace& at,
                     const std::string& field);

}  // namespace zt

// A component field's value from scene data, one function for each kind of value. A
// value of the wrong shape fails naming the file, the object and the field.
#include "engine/field_values.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <limits>
#include <sstream>

#include "engine/runtime.h"
#include "engine/scene.h"
#include "platform/animation.h"

namespace zt {

// Builds the message from the parts that are not empty, then throws, so callers go on as if the
// value they tested were good. File "a.json", object "Door", field "size" and "must be a number"
// give "a.json: object 'Door', field 'size': must be a number"; with no object or field it is
// "a.json: must be a number".
void FailLoad(std::string_view file, std::string_view object, std::string_view field, const std::string& what) {
  std::string msg(file);
  msg += ":";
  if (!object.empty()) msg.append(" object '").append(object).append("'");
  if (!field.empty()) msg.append(object.empty() ? " " : ", ").append("field '").append(field).append("'");
  msg += (object.empty() && field.empty() ? " " : ": ") + what;
  throw LoadError(msg);
}

namespace {

std::string Str(std::string_view s) { return std::string(s); }

// Both limits are themselves allowed, and a field without a range takes anything. NaN would slip
// through both comparisons, so callers must pass only finite numbers.
void CheckRange(const FieldInfo& f, double d, const std::string& file, std::string_view obj,
                const std::string& field) {
  if (f.has_range && (d < f.min || d > f.max)) {
    std::ostringstream os;
    os.precision(12);  // whole limits such as 2147483647 shown whole
    os << d << " is outside its range " << f.min << " to " << f.max;
    FailLoad(file, obj, field, os.str());
  }
}

// Reads one track. The property and both ends are required; without "ease" the track keeps the
// default that AnimTrack gives it.
AnimTrack ReadTrack(const JsonValue& t, const std::string& file, std::string_view obj, const std::string& field) {
  const JsonValue* property = t.Find("property");
  if (!property || !property->is_string()) FailLoad(file, obj, field, "a track is {property, from, to, ease}");
  AnimTrack tr;
  std::string p = Str(property->text());
  if (p == "position") tr.property = AnimTrack::kPosition;
  else if (p == "scale") tr.property = AnimTrack::kScale;
  else if (p == "alpha") tr.property = AnimTrack::kAlpha;
  else if (p == "angle") tr.property = AnimTrack::kAngle;
  else FailLoad(file, obj, field, "unknown property '" + p + "' (position, scale, alpha, angle)");
  // A single number fills both x and y, so 2 becomes (2, 2, 0) and scales evenly. Animator::Apply
  // takes angle and alpha from x alone, so the short form suits them too, and it takes no z from a
  // track.
  auto value = [&](const char* k) -> Vector3 {
    const JsonValue* found = t.Find(k);
    if (!found) FailLoad(file, obj, field, std::string("a track needs '") + k + "'");
    const JsonValue& v = *found;
    if (v.is_number()) {
      float x = static_cast<float>(ReadNumber(v, file, obj, field));
      return {x, x, 0};
    }
    return ReadVec3(v, file, obj, field);
  };
  tr.from = value("from");
  tr.to = value("to");
  if (const JsonValue* ease = t.Find("ease")) {
    if (!ease->is_string()) FailLoad(file, obj, field, "ease must be a name");
    std::string e = Str(ease->text());
    if (e == "linear") tr.ease = AnimTrack::kLinear;
    else if (e == "in") tr.ease = AnimTrack::kIn;
    else if (e == "out") tr.ease = AnimTrack::kOut;
    else if (e == "inout") tr.ease = AnimTrack::kInOut;
    else if (e == "back") tr.ease = AnimTrack::kBack;
    else if (e == "pulse") tr.ease = AnimTrack::kPulse;
    else FailLoad(file, obj, field, "unknown ease '" + e + "'");
  }
  // Any other key fails, so a misspelt "ease" is reported instead of quietly leaving the default
  // in place.
  for (const JsonMember& m : t.members())
    if (m.key != "property" && m.key != "from" && m.key != "to" && m.key != "ease")
      FailLoad(file, obj, field + "." + Str(m.key), "unknown key");
  return tr;
}

// Whole numbers, numbers and flags, within the field's range.
void ApplyNumber(const FieldInfo& f, void* slot, const JsonValue& v, const ValuePlace& at, const std::string& field) {
  const std::string& file = at.file;
  std::string_view obj = at.object;
  switch (f.kind) {
  case FieldKind::Int: {
    // A number held as floating point is still accepted when it is whole: 3.0 is stored as 3,
    // while 2.5 drops through to the failure below.
    if (!v.is_integer()) {
      if (v.is_float()) {
        double d = v.as_double();
        if (std::isfinite(d) && d == std::floor(d)) {
          // This must come before the cast, since converting a double that an int cannot hold is
          // undefined behaviour. Both int limits are exact as doubles, so the comparison does not
          // round.
          if (d < INT_MIN || d > INT_MAX) FailLoad(file, obj, field, "does not fit a 32-bit integer");
          CheckRange(f, d, file, obj, field);
          *static_cast<int*>(slot) = static_cast<int>(d);
          return;
        }
      }
      FailLoad(file, obj, field, "must be a whole number");
    }
    // Unsigned values are compared as uint64_t first, because one above the int64_t maximum could
    // not be read correctly through as_int64. After this test the value fits an int, so the later
    // casts lose nothing: 3000000000 fails here.
    if (v.is_unsigned() ? v.as_uint64() > static_cast<uint64_t>(INT_MAX)
                        : (v.as_int64() < INT_MIN || v.as_int64() > INT_MAX))
      FailLoad(file, obj, field, "does not fit a 32-bit integer");
    int64_t x = v.as_int64();
    // A double holds every 32-bit integer exactly, so checking the range as a double does not
    // shift the limits.
    CheckRange(f, static_cast<double>(x), file, obj, field);
    *static_cast<int*>(slot) = static_cast<int>(x);
    return;
  }
  case FieldKind::Float: {
    double d = ReadNumber(v, file, obj, field);
    // A finite double can still be too large for a float, whose maximum is about 3.4e38: 1e39
    // passes ReadNumber and is stopped here, ahead of the cast.
    if (std::abs(d) > std::numeric_limits<float>::max()) FailLoad(file, obj, field, "does not fit a float");
    // The range is tested on the number as read, before narrowing to float can round it.
    CheckRange(f, d, file, obj, field);
    *static_cast<float*>(slot) = static_cast<float>(d);
    return;
  }
  case FieldKind::Bool:
    if (!v.is_bool()) FailLoad(file, obj, field, "must be true or false");
    *static_cast<bool*>(slot) = v.as_bool();
    return;
    // The helpers for each group write nothing for a kind outside their group; ApplyFieldValue has
    // to send each kind to the helper that handles it.
    default: break;
  }
}

// A text.
void ApplyText(const FieldInfo& f, void* slot, const JsonValue& v, const ValuePlace& at, const std::string& field) {
  const std::string& file = at.file;
  std::string_view obj = at.object;
  switch (f.kind) {
  case FieldKind::String:
    if (!v.is_string()) FailLoad(file, obj, field, "must be a text");
    *static_cast<std::string*>(slot) = v.text();
    return;
    default: break;
  }
}

// Points and colours.
void ApplyVector(const FieldInfo& f, void* slot, const JsonValue& v, const ValuePlace& at, const std::string& field) {
  const std::string& file = at.file;
  std::string_view obj = at.object;
  switch (f.kind) {
  // Shares the three-number reader, so a third number is accepted and checked, then dropped: [1,
  // 2, 5] is stored as (1, 2).
  case FieldKind::Vec2: {
    Vector3 p = ReadVec3(v, file, obj, field);
    *static_cast<Vector2*>(slot) = {p.x, p.y};
    return;
  }
  case FieldKind::Vec3: *static_cast<Vector3*>(slot) = ReadVec3(v, file, obj, field); return;
  case FieldKind::Color: *static_cast<Color*>(slot) = ReadColor(v, file, obj, field); return;
    default: break;
  }
}

// An object, transform or component by the id of its object; a material, picture or sound by name.
void ApplyReference(const FieldInfo& f, void* slot, const JsonValue& v, const ValuePlace& at, const std::string& field) {
  const std::string& file = at.file;
  std::string_view obj = at.object;
  switch (f.kind) {
  // Whatever Resolve returns is stored, null included.
  case FieldKind::Object: *static_cast<GameObject**>(slot) = at.Resolve(v, field); return;
  case FieldKind::TransformRef: {
    GameObject* o = at.Resolve(v, field);
    *static_cast<Transform**>(slot) = o ? &o->transform() : nullptr;
    return;
  }
  // A null object clears the reference, but an object that lacks the wanted component is an error.
  // The lookup happens now, so the target's components must already be attached when this field is
  // applied.
  case FieldKind::ComponentRef: {
    GameObject* o = at.Resolve(v, field);
    Component* c = nullptr;
    if (o) {
      const TypeInfo* want = f.ref_type ? f.ref_type() : nullptr;
      c = want ? o->GetComponent(*want) : nullptr;
      if (!c) FailLoad(file, obj, field, "object '" + Str(v.text()) + "' has no " + (want ? want->name : "such") + " component");
    }
    // The slot is untyped here and c is only a base pointer, so the store goes through the field's
    // own function.
    f.assign_ref(slot, c);
    return;
  }
  case FieldKind::MaterialRef: {
    if (v.is_null()) {
      *static_cast<Material**>(slot) = nullptr;
      return;
    }
    if (!v.is_string()) FailLoad(file, obj, field, "must be a material name");
    Material* m = at.scene.FindMaterial(v.text());
    if (!m) FailLoad(file, obj, field, "no material '" + Str(v.text()) + "'");
    *static_cast<Material**>(slot) = m;
    return;
  }
  // Null sets an empty sprite. A name has to pass two tests, that the picture is found and that it
  // looks like a PNG, and the field is written only after both.
  case FieldKind::SpriteRef: {
    if (v.is_null()) {
      *static_cast<Sprite*>(slot) = {};
      return;
    }
    if (!v.is_string()) FailLoad(file, obj, field, "must be a picture name");
    Sprite s = at.scene.runtime().FindSprite(v.text());
    if (!s) FailLoad(file, obj, field, "no picture '" + Str(v.text()) + "' in sprites/");
    if (!at.scene.runtime().SpriteLooksLikePng(s))
      FailLoad(file, obj, field, "sprites/" + Str(v.text()) + ".png is not a PNG picture");
    *static_cast<Sprite*>(slot) = s;
    return;
  }
  case FieldKind::ClipRef: {
    if (v.is_null()) {
      *static_cast<AudioClip*>(slot) = {};
      return;
    }
    if (!v.is_string()) FailLoad(file, obj, field, "must be a sound name");
    AudioClip c = at.scene.runtime().FindClip(v.text());
    if (!c) FailLoad(file, obj, field, "no sound '" + Str(v.text()) + "' in sounds/");
    *static_cast<AudioClip*>(slot) = c;
    return;
  }
    default: break;
  }
}

// Lists of objects, colours and texts.
void ApplyList(const FieldInfo& f, void* slot, const JsonValue& v, const ValuePlace& at, const std::string& field) {
  const std::string& file = at.file;
  std::string_view obj = at.object;
  switch (f.kind) {
  case FieldKind::ObjectList: {
    if (!v.is_array()) FailLoad(file, obj, field, "must be a list of object ids");
    auto& out = *static_cast<std::vector<GameObject*>*>(slot);
    // The scene's list replaces what the field held, defaults included, instead of adding to it.
    out.clear();
    // A null result is pushed as well, so the entries keep the positions they have in the scene
    // data.
    for (const JsonValue& e : v.elements()) out.push_back(at.Resolve(e, field));
    return;
  }
  case FieldKind::ColorList: {
    if (!v.is_array()) FailLoad(file, obj, field, "must be a list of colours");
    auto& out = *static_cast<std::vector<Color>*>(slot);
    out.clear();
    for (const JsonValue& e : v.elements()) out.push_back(ReadColor(e, file, obj, field));
    return;
  }
  case FieldKind::StringList: {
    if (!v.is_array()) FailLoad(file, obj, field, "must be a list of texts");
    auto& out = *static_cast<std::vector<std::string>*>(slot);
    out.clear();
    // Elements are checked one at a time, so a failure at the third leaves the first two in the
    // list when the exception leaves this function.
    for (const JsonValue& e : v.elements()) {
      if (!e.is_string()) FailLoad(file, obj, field, "must be a list of texts");
      out.emplace_back(e.text());
    }
    return;
  }
    default: break;
  }
}

// Calls bound to an event: {object, component, operation}.
void ApplyBindings(const FieldInfo& f, void* slot, const JsonValue& v, const ValuePlace& at, const std::string& field) {
  const std::string& file = at.file;
  std::string_view obj = at.object;
  switch (f.kind) {
  case FieldKind::Bindings: {
    if (!v.is_array()) FailLoad(file, obj, field, "must be a list of {object, component, operation}");
    auto& out = *static_cast<std::vector<Binding>*>(slot);
    out.clear();
    for (const JsonValue& e : v.elements()) {
      const JsonValue* target = e.Find("object");
      const JsonValue* component = e.Find("component");
      const JsonValue* operation = e.Find("operation");
      // With all three keys found, a size of exactly 3 leaves no room for an extra one. The
      // object's value is not checked here, as Resolve deals with it below.
      if (!target || !component || !operation || !component->is_string() || !operation->is_string() || e.size() != 3)
        FailLoad(file, obj, field, "each binding is {\"object\": id, \"component\": type, \"operation\": name}");
      Binding b;
      b.object = at.Resolve(*target, field);
      if (!b.object) FailLoad(file, obj, field, "a binding needs an object");
      std::string type = Str(component->text()), op = Str(operation->text());
      // The type must be known before its operation can be looked up, and both before the object
      // can be asked for the component. Only a binding that passes every step is added to the
      // list.
      b.type = at.scene.runtime().registry().Find(type);
      if (!b.type) FailLoad(file, obj, field, "unknown component '" + type + "'");
      b.op = b.type->FindOp(op);
      if (!b.op) FailLoad(file, obj, field, type + " has no operation '" + op + "'");
      // The object's components must exist by the time its bindings are read, or a correct binding
      // would fail here.
      if (!b.object->GetComponent(*b.type))
        FailLoad(file, obj, field, "object '" + Str(target->text()) + "' has no " + type + " component");
      out.push_back(b);
    }
    return;
  }
    default: break;
  }
}

// An animator's states of eased tracks, and its triggers.
void ApplyAnimation(const FieldInfo& f, void* slot, const JsonValue& v, const ValuePlace& at, const std::string& field) {
  const std::string& file = at.file;
  std::string_view obj = at.object;
  switch (f.kind) {
  case FieldKind::AnimStates: {
    if (!v.is_object()) FailLoad(file, obj, field, "must be an object of states");
    auto& out = *static_cast<std::vector<AnimState>*>(slot);
    out.clear();
    for (const JsonMember& st : v.members()) {
      // The state's key is joined to the field name for messages, so a fault in state "open" of
      // field "states" is reported at "states.open".
      std::string sf = field + "." + Str(st.key);
      if (!st.value.is_object()) FailLoad(file, obj, sf, "a state is {duration, tracks}");
      AnimState s;
      s.name = st.key;
      for (const JsonMember& m : st.value.members()) {
        const JsonValue& val = m.value;
        if (m.key == "duration") {
          double d = ReadNumber(val, file, obj, sf + ".duration");
          // Zero is allowed: Animator::Advance takes a state with no duration straight to its end
          // on its first step. A state that omits the key keeps AnimState's default.
          if (d < 0 || d > 600) FailLoad(file, obj, sf + ".duration", "must lie in 0..600 seconds");
          s.duration = static_cast<float>(d);
        } else if (m.key == "tracks") {
          if (!val.is_array()) FailLoad(file, obj, sf + ".tracks", "must be a list");
          for (const JsonValue& t : val.elements()) s.tracks.push_back(ReadTrack(t, file, obj, sf + ".tracks"));
        } else {
          FailLoad(file, obj, sf + "." + Str(m.key), "unknown key (expected duration, tracks)");
        }
      }
      // Moving hands the tracks over without copying them; s is made anew for the next state.
      out.push_back(std::move(s));
    }
    return;
  }
  // State names are not compared with the animator's states here. A wrong one shows up later, when
  // SetTrigger calls Play and Play logs that it was not found.
  case FieldKind::AnimTriggers: {
    if (!v.is_object()) FailLoad(file, obj, field, "must map trigger names to state names");
    auto& out = *static_cast<AnimTriggers*>(slot);
    out.clear();
    for (const JsonMember& m : v.members()) {
      if (!m.value.is_string()) FailLoad(file, obj, field + "." + Str(m.key), "must be a state name");
      out.emplace_back(m.key, m.value.text());
    }
    return;
  }
    default: break;
  }
}

}  // namespace

// Whole numbers are accepted too and come back as doubles. Infinities and NaN are refused here,
// which the range checks and casts of the callers rely on.
double ReadNumber(const JsonValue& v, const std::string& file, std::string_view obj, const std::string& field) {
  if (!v.is_number()) FailLoad(file, obj, field, "must be a number");
  double d = v.as_double();
  if (!std::isfinite(d)) FailLoad(file, obj, field, "must be a finite number");
  return d;
}

// With only two numbers, z keeps the default that Vector3 gives it.
Vector3 ReadVec3(const JsonValue& v, const std::string& file, std::string_view obj, const std::string& field) {
  if (!v.is_array() || v.size() < 2 || v.size() > 3) FailLoad(file, obj, field, "must be [x, y] or [x, y, z]");
  Vector3 r;
  r.x = static_cast<float>(ReadNumber(v[0], file, obj, field));
  r.y = static_cast<float>(ReadNumber(v[1], file, obj, field));
  if (v.size() == 3) r.z = static_cast<float>(ReadNumber(v[2], file, obj, field));
  return r;
}

Color ReadColor(const JsonValue& v, const std::string& file, std::string_view obj, const std::string& field) {
  if (v.is_string()) {
    std::string s = Str(v.text());
    // Seven characters are '#' and three pairs of digits, nine add a pair for alpha. Any other
    // length goes to the failure below.
    if ((s.size() == 7 || s.size() == 9) && s[0] == '#') {
      float ch[4] = {1, 1, 1, 1};
      // i steps over digit pairs after the '#', and i / 2 is the channel. "#ff8000" runs with i at
      // 0, 2 and 4, giving 255, 128 and 0, so the colour is 1, about 0.502 and 0, with alpha left
      // at 1.
      for (size_t i = 0; i + 1 < s.size(); i += 2) {
        unsigned x = 0;
        auto res = std::from_chars(s.data() + 1 + i, s.data() + 3 + i, x, 16);
        // from_chars stops at the first character that is not a hex digit and still reports
        // success if it read one before it. In "fg" it reads f alone, so the end pointer has to be
        // checked as well.
        if (res.ec != std::errc() || res.ptr != s.data() + 3 + i) FailLoad(file, obj, field, "bad colour '" + s + "'");
        ch[i / 2] = static_cast<float>(x) / 255.0f;
      }
      return {ch[0], ch[1], ch[2], ch[3]};
    }
    FailLoad(file, obj, field, "a colour is [r, g, b(, a)] in 0..1 or \"#rrggbb(aa)\"");
  }
  if (!v.is_array() || v.size() < 3 || v.size() > 4)
    FailLoad(file, obj, field, "a colour is [r, g, b(, a)] in 0..1 or \"#rrggbb(aa)\"");
  float ch[4] = {1, 1, 1, 1};
  for (size_t i = 0; i < v.size(); ++i) {
    double d = ReadNumber(v[i], file, obj, field);
    // Channels on a 0 to 255 scale are refused here, not rescaled; only the '#' form divides by
    // 255.
    if (d < 0 || d > 1) FailLoad(file, obj, field, "colour channels lie in 0..1");
    ch[i] = static_cast<float>(d);
  }
  return {ch[0], ch[1], ch[2], ch[3]};
}

// The slot's address carries no type, and the helpers cast it by f.kind alone, so the kind must
// match the member's real type or the write corrupts the component.
void ApplyFieldValue(const FieldInfo& f, Component& comp, const JsonValue& v, const ValuePlace& at,
                     const std::string& field) {
  void* slot = f.addr(comp);
  // There is no default, so a compiler that warns about unhandled enum values can point out a new
  // kind. Such a kind needs a case both here and in the helper it is sent to, or the field stays
  // unchanged.
  switch (f.kind) {
    case FieldKind::Int:
    case FieldKind::Float:
    case FieldKind::Bool: return ApplyNumber(f, slot, v, at, field);
    case FieldKind::String: return ApplyText(f, slot, v, at, field);
    case FieldKind::Vec2:
    case FieldKind::Vec3:
    case FieldKind::Color: return ApplyVector(f, slot, v, at, field);
    case FieldKind::Object:
    case FieldKind::TransformRef:
    case FieldKind::ComponentRef:
    case FieldKind::MaterialRef:
    case FieldKind::SpriteRef:
    case FieldKind::ClipRef: return ApplyReference(f, slot, v, at, field);
    case FieldKind::ObjectList:
    case FieldKind::ColorList:
    case FieldKind::StringList: return ApplyList(f, slot, v, at, field);
    case FieldKind::Bindings: return ApplyBindings(f, slot, v, at, field);
    case FieldKind::AnimStates:
    case FieldKind::AnimTriggers: return ApplyAnimation(f, slot, v, at, field);
  }
}

}  // namespace zt

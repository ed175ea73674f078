#pragma once
// The base of every component. A component lives exactly as long as its scene
// object; the scene owns both.
//
// When hooks run (the frame order in full):
//   scene load: construct every component (field defaults), apply the scene's values,
//   then OnCreate of every component on an active object, then OnStart of each, in
//   scene-file order, and only then the first frame.
//   one frame: posted work from other threads -> input events -> pending OnStart ->
//   zero or more fixed physics steps, each: pending OnStart, OnPhysicsStep, the
//   trigger contacts worked out, OnTriggerEntry -> OnFrame -> due routines and delayed
//   calls -> animators, particles, HideAfter -> draw -> end of frame (destroys, the
//   frame's stored writes handed to the commit thread, a requested scene load).
// Hooks run only while the object is active in the hierarchy; the step, frame and
// trigger hooks only after the component's OnStart. OnPhysicsStep and OnFrame run in
// the order the components were added (a reused clone counts as added again), from
// lists that hold the started components of active objects only, so a hidden object
// costs a step nothing; a hook that shows or hides objects later in that order changes
// the rest of the pass, and a component created meanwhile starts at the next pending
// OnStart. Whether a component has been created and started, and whether an object is
// live, shown or destroyed, is the scene's to know: a component holds only its object,
// its type and, as an object does, its place in the scene's creation order.
#include <string_view>

#include "platform/object.h"
#include "platform/reflect.h"
#include "platform/routine.h"

namespace zt {

class Settings;
class Collider;
namespace ads { class AdClient; }
namespace games { class GameServicesClient; }

struct PointerEvent {
  Vector2 press_position;    // canvas units, where the pointer went down
  Vector2 position;          // canvas units, where it is now
};

class Component {
 public:
  virtual ~Component() = default;

  GameObject& gameObject() const { return *object_; }
  Transform& transform() const { return object_->transform(); }
  const TypeInfo& type() const { return *type_; }
  /// The component's place in its scene's creation order.
  uint32_t serial() const { return serial_; }

  // ---- Hooks, called by the engine only. Override them public.
  /// Once, at the first activation of the object, before any OnStart of it.
  /// For objects active at load: after every component got its scene values.
  virtual void OnCreate() {}
  /// Once, after OnCreate, before the component's first physics step or frame.
  virtual void OnStart() {}
  /// Every frame, after the frame's physics steps.
  virtual void OnFrame();
  /// Every fixed physics step, before the world moves; deltaTime() is the step length.
  virtual void OnPhysicsStep();
  /// A collider entered one of this object's triggers (after the step that found it).
  virtual void OnTriggerEntry(Collider& other) { (void)other; }
  /// The pointer moves while dragging this user-interface element.
  virtual void OnDrag(const PointerEvent& e) { (void)e; }
  /// The drag of this element ended.
  virtual void OnDragEnd(const PointerEvent& e) { (void)e; }
  /// Engine components: the object became active / inactive in the hierarchy.
  virtual void OnEnable() {}
  virtual void OnDisable() {}

  /// Whether an active object of the scene carries a component of this type (scene checks).
  bool SceneHas(const TypeInfo* type) const;
  /// Whether an active object named `name` carries a component of this type (scene checks).
  bool SceneHasNamed(std::string_view name, const TypeInfo* type) const;
  /// Whether the active object found by `tag` carries a component of this type (scene checks).
  bool SceneHasTagged(std::string_view tag, const TypeInfo* type) const;

 protected:
  // ---- The engine's services, for the component's own use.
  /// Inside a physics step the step length, elsewhere the frame time, in seconds.
  float deltaTime() const;
  /// Seconds of game time since the scene was loaded.
  float time() const;
  /// A random integer in [lo, hi) from the game's seeded generator.
  int RandomRange(int lo, int hi);
  /// A run is being set up: the game's generator is seeded for it (the services' seed
  /// for the run when one has come, else the next of the local seeds).
  void BeginRun();
  /// Whether a seed from the services waits for a run while the current one has a local one.
  bool RunSeedWaiting() const;
  /// The scene owns the routine from now on; only a scene load ends it.
  void StartRoutine(Routine routine);
  /// Calls this component's named operation after `seconds` of game time.
  void CallLater(std::string_view operation, float seconds);
  GameObject* Find(std::string_view name) const;
  GameObject* FindWithTag(std::string_view tag) const;
  /// Clones a template or scene object with its components and children.
  GameObject& Instantiate(GameObject& original, Vector3 position, Vector3 euler);
  /// Removes an object at the end of the frame.
  void Destroy(GameObject& object);
  /// Loads the named scene at the end of the frame.
  void LoadScene(std::string_view name);
  void Quit();
  void OpenURL(std::string_view address);
  void Log(std::string_view line);
  Settings& settings() const;
  /// A text setting of the scene data (addresses, identifiers), empty if absent.
  std::string_view SceneSetting(std::string_view key) const;
  /// The advertising and game-services clients the program installed; null without one.
  ads::AdClient* adClient() const;
  games::GameServicesClient* gameServices() const;

 private:
  friend class GameObject;  // hands the component its object, type and serial as it adds it
  GameObject* object_ = nullptr;
  const TypeInfo* type_ = nullptr;
  uint32_t serial_ = 0;
};

template <class T> T& GameObject::AddComponent() { return static_cast<T&>(AddComponent(*TypeOf<T>())); }

template <class T> T* GameObject::GetComponent() const {
  // The exact type first: a pointer comparison, where a cast through the hierarchy costs
  // far more on the paths that look components up every step.
  if (const TypeInfo* want = TypeOf<T>())
    for (auto& c : components_)
      if (&c->type() == want) return static_cast<T*>(c.get());
  for (auto& c : components_)
    if (auto* t = dynamic_cast<T*>(c.get())) return t;
  return nullptr;
}

}  // namespace zt

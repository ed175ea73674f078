#pragma once
// The loaded scene: its objects, the find index, hook lists, routines, delayed calls
// and the trigger world. Everything here runs on the frame thread.
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/component.h"
#include "platform/render.h"

namespace zt {

class Runtime;
class PhysicsWorld;

struct Clock {
  double time = 0;          // frame time: seconds of game time since the load
  double physics_time = 0;  // time of the last physics step
  float frame_dt = 0;
  float step_dt = 0.02f;
  bool in_step = false;
  double accumulator = 0;
  int max_steps_per_frame = 8;  // catch-up cap: a long frame never spirals
  uint64_t frames = 0, steps = 0;
  float deltaTime() const { return in_step ? step_dt : frame_dt; }
  double now() const { return in_step ? physics_time : time; }
};

struct StringHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

class Scene : public RoutineScheduler {
 public:
  Scene(Runtime& runtime, std::string name);
  ~Scene() override;
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  const std::string& name() const { return name_; }
  Runtime& runtime() const { return runtime_; }

  // ---- Building (loader, tests). Objects stay dormant until Awake.
  GameObject& CreateObject(std::string name, Transform* parent = nullptr);
  /// Marks a root object as a template: never live, only cloned.
  void MakeTemplate(GameObject& root);
  /// Makes `count` clones of a template ready when the scene comes to life, parked
  /// for the first clones of a run.
  void PoolTemplate(GameObject& root, int count) { pool_requests_.emplace_back(&root, count); }
  Material& AddMaterial(std::string name);
  Material* FindMaterial(std::string_view name);
  std::map<std::string, std::string, std::less<>>& settings() { return settings_; }

  /// Builds the active flags and the find index without running any hook, so checks
  /// of the loaded data can use Find.
  void Prepare();
  /// Brings the scene to life: creation hooks of active objects, then start hooks.
  void Awake();
  bool awake() const { return awake_; }

  /// One frame after input: pending starts, physics steps, OnFrame, due routines and
  /// delayed calls, animation and particles.
  void Tick(float dt_sec);
  /// Destroys what was marked during the frame.
  void EndOfFrame();

  // ---- Queries
  GameObject* Find(std::string_view name) const;
  GameObject* FindWithTag(std::string_view tag) const;
  /// Active objects named `name`, or a `Parent/Child` path of names.
  GameObject* FindPath(std::string_view path) const;
  const std::vector<std::unique_ptr<GameObject>>& objects() const { return objects_; }
  size_t ObjectCount() const;  // live objects, templates excluded
  template <class T> T* FindComponent() const {
    for (auto& o : objects_)
      if (ActiveInHierarchy(*o))
        if (auto* c = o->GetComponent<T>()) return c;
    return nullptr;
  }
  /// Shown: live, active itself and under active parents.
  bool ActiveInHierarchy(const GameObject& o) const { return life(o).active; }
  /// Marked for removal at the end of the frame (or gone with its scene).
  bool IsDestroyed(const GameObject& o) const { return life(o).destroyed; }

  // ---- Services for components
  GameObject& Clone(GameObject& original, Vector3 position, Vector3 euler);
  void Destroy(GameObject& object);
  void StartRoutine(Routine routine);
  void Wait(Routine::Handle h, float seconds) override;
  void CallLater(Component& c, const OpInfo& op, float seconds);
  size_t PendingRoutines() const { return waits_.size(); }

  Clock clock;
  PhysicsWorld& physics() { return *physics_; }

  // Engine internals used by GameObject and Transform.
  /// Recomputes active-in-hierarchy below o after a change, with hooks and index.
  void UpdateActive(GameObject& o);
  void OnRename(GameObject& o, std::string_view old_name);
  void OnRetag(GameObject& o, std::string_view old_tag);
  void OnTransformDirty(GameObject& o);
  /// A component is being added: its serial, the index of what the scene knows of it.
  uint32_t NewComponentSerial(const Component& c);
  /// A component was added to o (or a parked clone's component is reused): it takes its
  /// place in the hook order, and on a shown object it is created at once.
  void RegisterComponent(Component& c);

 private:
  // What the scene knows of each object, by serial. Templates and parked clones are
  // not live: they are never shown and run no hook.
  struct ObjectLife {
    bool live = false;
    bool active = false;  // active in the hierarchy, once live
    bool destroyed = false;
    bool has_collider = false;
  };
  // What the scene knows of each component, by serial: its place in the hook order
  // (seq), and whether OnCreate and OnStart have run since it was added or reused.
  struct ComponentLife {
    uint64_t seq = 0;
    bool created = false;
    bool started = false;
  };
  ObjectLife& life(const GameObject& o) { return lives_[o.serial()]; }
  const ObjectLife& life(const GameObject& o) const { return lives_[o.serial()]; }
  ComponentLife& life(const Component& c) { return component_lives_[c.serial()]; }
  GameObject& NewObject(std::string name);
  /// Runs the creation hook now and queues the start hook.
  void CreateComponent(Component& c, ComponentLife& life);
  /// The component has started, or its object was shown: its step and frame hooks join in.
  void JoinHooks(Component& c, const ComponentLife& life);
  using Index = std::unordered_map<std::string, std::vector<GameObject*>, StringHash, std::equal_to<>>;
  void IndexAdd(Index& idx, const std::string& key, GameObject* o);
  void IndexRemove(Index& idx, const std::string& key, GameObject* o);
  void CollectActivation(GameObject& o, bool parent_active, std::vector<GameObject*>& out);
  void RunPendingStarts();
  void PhysicsStep();
  void RunDue();

  Runtime& runtime_;
  std::string name_;
  bool awake_ = false;
  bool prepared_ = false;
  bool starts_due_ = false;  // pending starts may have become runnable
  uint32_t next_serial_ = 0;
  std::vector<std::unique_ptr<GameObject>> objects_;
  std::vector<std::unique_ptr<Material>> materials_;
  std::map<std::string, std::string, std::less<>> settings_;
  Index names_, tags_;
  // The entry Find answered last: steps look the same few names up again and again.
  mutable const Index::value_type* last_found_ = nullptr;
  std::vector<ObjectLife> lives_;
  // A deque, so an entry stays where it is while a hook adds components.
  std::deque<ComponentLife> component_lives_;
  // The step and frame hooks of started components of active objects only, in the order
  // the components were registered (seq), so hidden objects cost a pass nothing. Entries
  // join when their component starts or their object becomes active again, and leave
  // when it stops being active.
  struct Hooked {
    uint64_t seq;
    Component* component;
  };
  struct HookList {
    std::vector<Hooked> entries;  // sorted by seq
    uint64_t changes = 0;         // grows at every join and leave
  };
  HookList frame_list_, physics_list_;
  uint64_t next_seq_ = 0;
  size_t hooked_ = 0;  // components with a step or frame hook, for the lists' room
  static void Join(HookList& list, Component& c, uint64_t seq);
  static void Leave(HookList& list, uint64_t seq);
  void LeaveHooks(GameObject& o);
  /// Calls Hook on each entry, in order, as the list stands when its turn comes: a hook
  /// may show or hide later objects or add entries.
  template <void (Component::*Hook)()> static void RunHooks(HookList& list);
  std::vector<Component*> pending_start_;
  std::vector<Component*> animators_, emitters_, hiders_;
  std::vector<GameObject*> to_destroy_;
  std::vector<GameObject*> parking_;
  std::vector<Transform*> park_stack_, destroy_stack_;
  std::unordered_map<const GameObject*, std::vector<GameObject*>> pool_;  // original -> parked clones
  std::unordered_map<const GameObject*, GameObject*> originals_;  // a clone's root -> its original
  std::vector<std::pair<GameObject*, GameObject*>> clone_pairs_;
  std::vector<std::pair<GameObject*, int>> pool_requests_;
  std::vector<GameObject*> scratch_;
  struct WaitEntry {
    double due;
    uint64_t seq;
    Routine::Handle handle;
    Component* owner;  // delayed call target, null for a routine
    const OpInfo* op;
  };
  std::vector<WaitEntry> waits_;
  std::vector<Routine::Handle> running_;  // started routines, owned here
  uint64_t wait_seq_ = 0;
  std::unique_ptr<PhysicsWorld> physics_;
};

}  // namespace zt

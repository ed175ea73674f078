#include "engine/scene.h"

#include <algorithm>
#include <typeinfo>

#include "engine/physics_world.h"
#include "engine/runtime.h"
#include "platform/animation.h"
#include "platform/particles.h"

namespace zt {

Scene::Scene(Runtime& runtime, std::string name)
    : runtime_(runtime), name_(std::move(name)), physics_(std::make_unique<PhysicsWorld>()) {
  clock.step_dt = runtime.options().step_sec;
}

Scene::~Scene() {
  // Routines first: their frames may refer to components.
  for (auto h : running_) h.destroy();
  running_.clear();
  waits_.clear();
  // Destroy children before parents is not needed: objects only hold raw pointers.
  for (auto& l : lives_) l.destroyed = true;
  objects_.clear();
}

GameObject& Scene::NewObject(std::string name) {
  objects_.push_back(std::make_unique<GameObject>(*this, std::move(name), next_serial_++));
  lives_.emplace_back();
  return *objects_.back();
}

GameObject& Scene::CreateObject(std::string name, Transform* parent) {
  GameObject& o = NewObject(std::move(name));
  // Hung under its parent while not yet live, so nothing is shown or run before it is.
  if (parent) o.transform().SetParent(parent, false);
  life(o).live = !parent || life(parent->gameObject()).live;
  if (awake_) UpdateActive(o);
  return o;
}

void Scene::MakeTemplate(GameObject& root) {
  std::vector<Transform*> stack{&root.transform()};
  while (!stack.empty()) {
    Transform* t = stack.back();
    stack.pop_back();
    life(t->gameObject()).live = false;
    for (int i = 0; i < t->childCount(); ++i) stack.push_back(t->GetChild(i));
  }
}

Material& Scene::AddMaterial(std::string name) {
  materials_.push_back(std::make_unique<Material>());
  materials_.back()->name = std::move(name);
  return *materials_.back();
}

Material* Scene::FindMaterial(std::string_view name) {
  for (auto& m : materials_)
    if (m->name == name) return m.get();
  return nullptr;
}

namespace {
enum EngineKind : unsigned char { kAnimator = 1, kEmitter = 2, kHider = 4 };

// Which of the engine's own lists a component joins, worked out once per class: three
// casts through the hierarchy for each of a scene's thousands of components cost more
// than the rest of building it.
unsigned char EngineKindOf(Component& c) {
  thread_local std::vector<std::pair<const std::type_info*, unsigned char>> known;
  const std::type_info* type = &typeid(c);
  for (auto& [t, kind] : known)
    if (t == type) return kind;
  unsigned char kind = (dynamic_cast<Animator*>(&c) ? kAnimator : 0) | (dynamic_cast<ParticleEmitter*>(&c) ? kEmitter : 0) |
                       (dynamic_cast<HideAfter*>(&c) ? kHider : 0);
  known.emplace_back(type, kind);
  return kind;
}
}  // namespace

uint32_t Scene::NewComponentSerial(const Component& c) {
  if (c.type().hooks & (kHookFrame | kHookPhysics)) {
    ++hooked_;
    // Room for every hooked component in both lists, so showing objects never allocates.
    for (HookList* list : {&frame_list_, &physics_list_})
      if (list->entries.capacity() < hooked_) list->entries.reserve(2 * hooked_);
  }
  component_lives_.emplace_back();
  return static_cast<uint32_t>(component_lives_.size() - 1);
}

void Scene::RegisterComponent(Component& c) {
  GameObject& o = c.gameObject();
  if (c.type().is_collider) life(o).has_collider = true;
  ComponentLife& cl = life(c);
  // A reused clone registers again and so takes its place after everything before it.
  cl = {next_seq_++, false, false};
  if (unsigned char kind = EngineKindOf(c)) {
    if (kind & kAnimator) animators_.push_back(dynamic_cast<Animator*>(&c));
    if (kind & kEmitter) emitters_.push_back(dynamic_cast<ParticleEmitter*>(&c));
    if (kind & kHider) hiders_.push_back(dynamic_cast<HideAfter*>(&c));
  }
  // Added to a live, shown object: created at once, as at an activation.
  if (awake_ && life(o).live && life(o).active) CreateComponent(c, cl);
}

// ---- Hook lists

void Scene::Join(HookList& list, Component& c, uint64_t seq) {
  auto at = std::lower_bound(list.entries.begin(), list.entries.end(), seq,
                             [](const Hooked& h, uint64_t s) { return h.seq < s; });
  if (at != list.entries.end() && at->seq == seq) return;
  list.entries.insert(at, {seq, &c});
  ++list.changes;
}

void Scene::Leave(HookList& list, uint64_t seq) {
  auto at = std::lower_bound(list.entries.begin(), list.entries.end(), seq,
                             [](const Hooked& h, uint64_t s) { return h.seq < s; });
  if (at == list.entries.end() || at->seq != seq) return;
  list.entries.erase(at);
  ++list.changes;
}

void Scene::JoinHooks(Component& c, const ComponentLife& cl) {
  unsigned hooks = c.type().hooks;
  if (hooks & kHookFrame) Join(frame_list_, c, cl.seq);
  if (hooks & kHookPhysics) Join(physics_list_, c, cl.seq);
}

void Scene::LeaveHooks(GameObject& o) {
  for (auto& c : o.components()) {
    unsigned hooks = c->type().hooks;
    if (!(hooks & (kHookFrame | kHookPhysics))) continue;
    uint64_t seq = life(*c).seq;
    if (hooks & kHookFrame) Leave(frame_list_, seq);
    if (hooks & kHookPhysics) Leave(physics_list_, seq);
  }
}

template <void (Component::*Hook)()> void Scene::RunHooks(HookList& list) {
  size_t i = 0;
  while (i < list.entries.size()) {
    Hooked h = list.entries[i];
    uint64_t changes = list.changes;
    (h.component->*Hook)();
    if (list.changes == changes) {
      ++i;
    } else {
      // The hook showed or hid objects: carry on after its own place, as the list now stands.
      i = static_cast<size_t>(std::upper_bound(list.entries.begin(), list.entries.end(), h.seq,
                                               [](uint64_t s, const Hooked& e) { return s < e.seq; }) -
                              list.entries.begin());
    }
  }
}

// ---- Activation and the find index

void Scene::IndexAdd(Index& idx, const std::string& key, GameObject* o) { idx[key].push_back(o); }

void Scene::IndexRemove(Index& idx, const std::string& key, GameObject* o) {
  auto it = idx.find(key);
  if (it == idx.end()) return;
  auto& bucket = it->second;
  auto at = std::find(bucket.begin(), bucket.end(), o);
  if (at == bucket.end()) return;
  *at = bucket.back();  // the last one takes its place
  bucket.pop_back();
}

void Scene::CollectActivation(GameObject& o, bool parent_active, std::vector<GameObject*>& out) {
  bool now = parent_active && o.activeSelf();
  ObjectLife& ol = life(o);
  if (ol.active == now) return;  // children follow from this object's state
  ol.active = now;
  if (now) {
    for (auto& c : o.components()) {
      const ComponentLife& cl = life(*c);
      if (cl.started) {
        JoinHooks(*c, cl);
      } else if (cl.created) {
        // A start that waited for this activation is due now (new components are
        // queued when they are created).
        pending_start_.push_back(c.get());
        starts_due_ = true;
      }
    }
    IndexAdd(names_, o.name(), &o);
    if (!o.tag().empty()) IndexAdd(tags_, o.tag(), &o);
  } else {
    IndexRemove(names_, o.name(), &o);
    if (!o.tag().empty()) IndexRemove(tags_, o.tag(), &o);
    LeaveHooks(o);
  }
  out.push_back(&o);
  const Transform& t = o.transform();
  for (int i = 0; i < t.childCount(); ++i) CollectActivation(t.GetChild(i)->gameObject(), now, out);
}

void Scene::UpdateActive(GameObject& o) {
  if (!life(o).live) return;
  const Transform* parent = o.transform().parent();
  bool parent_active = !parent || life(parent->gameObject()).active;
  // Flags and index first for the whole subtree, then the hooks, so a hook that
  // changes activity again sees a consistent scene. scratch_ is a stack: a nested
  // call appends beyond this call's range and truncates back to it.
  size_t begin = scratch_.size();
  CollectActivation(o, parent_active, scratch_);
  size_t end = scratch_.size();
  if (awake_) {
    for (size_t i = begin; i < end; ++i) {
      GameObject* g = scratch_[i];
      // Read afresh each time: a hook may hide the object, or create objects (and so
      // move the table).
      if (life(*g).destroyed) continue;
      if (life(*g).active) {
        for (size_t k = 0; k < g->components().size() && life(*g).active; ++k) {
          Component& c = *g->components()[k];
          ComponentLife& cl = life(c);
          if (!cl.created) CreateComponent(c, cl);
          else c.OnEnable();
        }
      } else {
        for (auto& c : g->components())
          if (life(*c).created) c->OnDisable();
      }
    }
  }
  scratch_.resize(begin);
}

void Scene::CreateComponent(Component& c, ComponentLife& cl) {
  cl.created = true;
  c.OnCreate();
  if (life(c.gameObject()).active) c.OnEnable();
  if (!cl.started) {
    pending_start_.push_back(&c);
    starts_due_ = true;
  }
}

void Scene::OnRename(GameObject& o, std::string_view old_name) {
  if (!life(o).active || !life(o).live) return;
  IndexRemove(names_, std::string(old_name), &o);
  IndexAdd(names_, o.name(), &o);
}

void Scene::OnRetag(GameObject& o, std::string_view old_tag) {
  if (!life(o).active || !life(o).live) return;
  if (!old_tag.empty()) IndexRemove(tags_, std::string(old_tag), &o);
  if (!o.tag().empty()) IndexAdd(tags_, o.tag(), &o);
}

void Scene::OnTransformDirty(GameObject& o) {
  if (!life(o).has_collider) return;
  for (auto& c : o.components())
    if (c->type().is_collider) physics_->MarkDirty(static_cast<Collider&>(*c));
}

GameObject* Scene::Find(std::string_view name) const {
  // The index's entries stay where they are and none is ever erased, so the last one
  // found answers a repeat without a hash once its key compares equal.
  const Index::value_type* entry = last_found_;
  if (!entry || entry->first != name) {
    auto it = names_.find(name);
    if (it == names_.end()) return nullptr;
    entry = last_found_ = &*it;
  }
  return entry->second.empty() ? nullptr : entry->second.front();
}

GameObject* Scene::FindWithTag(std::string_view tag) const {
  auto it = tags_.find(tag);
  if (it == tags_.end() || it->second.empty()) return nullptr;
  return it->second.front();
}

GameObject* Scene::FindPath(std::string_view path) const {
  size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return Find(path);
  std::string_view leaf = path.substr(slash + 1), parents = path.substr(0, slash);
  auto it = names_.find(leaf);
  if (it == names_.end()) return nullptr;
  for (GameObject* o : it->second) {
    // Walk up matching each name of the path from the right.
    std::string_view rest = parents;
    Transform* t = o->transform().parent();
    bool ok = true;
    while (!rest.empty()) {
      size_t s = rest.rfind('/');
      std::string_view want = s == std::string_view::npos ? rest : rest.substr(s + 1);
      rest = s == std::string_view::npos ? std::string_view{} : rest.substr(0, s);
      if (!t || t->gameObject().name() != want) {
        ok = false;
        break;
      }
      t = t->parent();
    }
    if (ok) return o;
  }
  return nullptr;
}

size_t Scene::ObjectCount() const {
  size_t n = 0;
  for (auto& o : objects_) n += life(*o).live && !life(*o).destroyed;
  return n;
}

// ---- Life cycle

void Scene::Prepare() {
  if (prepared_) return;
  prepared_ = true;
  // Room in the find index for every object that can ever be active under each name and
  // tag (clones of a template count a few times over), so showing and hiding objects
  // during a run never allocates.
  std::unordered_map<std::string_view, size_t> names, tags;
  names.reserve(objects_.size());
  tags.reserve(objects_.size() / 4);
  for (auto& o : objects_) {
    size_t weight = life(*o).live ? 1 : 8;
    names[o->name()] += weight;
    if (!o->tag().empty()) tags[o->tag()] += weight;
  }
  names_.reserve(names.size() + 16);
  tags_.reserve(tags.size() + 16);
  for (auto& [n, count] : names) names_[std::string(n)].reserve(count);
  for (auto& [t, count] : tags) tags_[std::string(t)].reserve(count);
  for (auto& o : objects_)
    if (life(*o).has_collider)
      for (auto& c : o->components())
        if (c->type().is_collider) physics_->Reserve(static_cast<Collider&>(*c));
  std::vector<GameObject*> ignored;
  for (auto& o : objects_) {
    if (!life(*o).live || o->transform().parent()) continue;
    CollectActivation(*o, true, ignored);
  }
}

void Scene::Awake() {
  Prepare();
  awake_ = true;
  // Creation hooks in scene-file order; one may show or hide objects further on.
  for (size_t i = 0; i < objects_.size(); ++i) {
    GameObject* o = objects_[i].get();
    if (!life(*o).live || !life(*o).active) continue;
    for (size_t k = 0; k < o->components().size(); ++k) {
      Component& c = *o->components()[k];
      ComponentLife& cl = life(c);
      if (!cl.created && life(*o).active) CreateComponent(c, cl);
    }
  }
  RunPendingStarts();
  // Pooled templates: made once and parked at once, so their first use reuses them.
  for (auto& [templ, count] : pool_requests_)
    for (int i = 0; i < count; ++i) Destroy(Clone(*templ, {}, {}));
  pool_requests_.clear();
  EndOfFrame();
}

void Scene::RunPendingStarts() {
  // A waiting start can only become due through a creation or an activation.
  if (!starts_due_) return;
  starts_due_ = false;
  for (size_t i = 0; i < pending_start_.size(); ++i) {
    Component* c = pending_start_[i];
    if (!c) continue;
    ComponentLife& cl = life(*c);
    const ObjectLife& ol = life(c->gameObject());
    if (cl.started || !ol.active || ol.destroyed) continue;
    cl.started = true;
    pending_start_[i] = nullptr;
    JoinHooks(*c, cl);
    c->OnStart();
  }
  // A component whose object went inactive before it started comes back at its activation.
  std::erase_if(pending_start_,
                [this](Component* c) { return c == nullptr || life(*c).started || !life(c->gameObject()).active; });
}

void Scene::Tick(float dt_sec) {
  clock.frame_dt = dt_sec;
  clock.time += dt_sec;
  ++clock.frames;
  RunPendingStarts();
  clock.accumulator += dt_sec;
  double cap = clock.step_dt * clock.max_steps_per_frame;
  if (clock.accumulator > cap) clock.accumulator = cap;
  // A hair of tolerance so 50 steps a second stay 50 despite rounding.
  while (clock.accumulator + 1e-9 >= clock.step_dt) {
    clock.accumulator -= clock.step_dt;
    PhysicsStep();
  }
  RunHooks<&Component::OnFrame>(frame_list_);
  RunDue();
  for (auto* a : animators_)
    if (life(a->gameObject()).active) static_cast<Animator*>(a)->Advance(dt_sec);
  for (auto* e : emitters_)
    if (life(e->gameObject()).active) static_cast<ParticleEmitter*>(e)->Advance(dt_sec);
  for (size_t i = 0; i < hiders_.size(); ++i)
    if (life(hiders_[i]->gameObject()).active) static_cast<HideAfter*>(hiders_[i])->Advance(dt_sec);
}

void Scene::PhysicsStep() {
  clock.in_step = true;
  clock.physics_time += clock.step_dt;
  ++clock.steps;
  ++runtime_.total_steps;
  RunPendingStarts();
  RunHooks<&Component::OnPhysicsStep>(physics_list_);
  physics_->Step(clock.step_dt);
  // Entries after the step; an object deactivated by an earlier entry is skipped.
  auto& entries = physics_->entries();
  for (size_t i = 0; i < entries.size(); ++i) {
    Collider* a = entries[i].first;
    Collider* b = entries[i].second;
    for (int side = 0; side < 2; ++side) {
      Collider* self = side == 0 ? a : b;
      Collider* other = side == 0 ? b : a;
      GameObject& so = self->gameObject();
      for (size_t k = 0; k < so.components().size(); ++k) {
        if (!life(so).active || !life(other->gameObject()).active || life(so).destroyed) break;
        Component& c = *so.components()[k];
        if ((c.type().hooks & kHookTrigger) && life(c).started) c.OnTriggerEntry(*other);
      }
    }
  }
  entries.clear();
  clock.in_step = false;
}

// ---- Routines and delayed calls

void Scene::StartRoutine(Routine routine) {
  Routine::Handle h = routine.release();
  if (!h) return;
  h.promise().scheduler = this;
  running_.push_back(h);
  h.resume();
  if (h.done()) {
    std::erase(running_, h);
    h.destroy();
  }
}

void Scene::Wait(Routine::Handle h, float seconds) {
  waits_.push_back({clock.now() + seconds, wait_seq_++, h, nullptr, nullptr});
}

void Scene::CallLater(Component& c, const OpInfo& op, float seconds) {
  waits_.push_back({clock.now() + seconds, wait_seq_++, {}, &c, &op});
}

void Scene::RunDue() {
  // Repeat until nothing more is due: a resumed routine may start a zero wait.
  for (int pass = 0; pass < 64; ++pass) {
    double now = clock.time;
    size_t best = waits_.size();
    for (size_t i = 0; i < waits_.size(); ++i) {
      const auto& w = waits_[i];
      // Waits are float seconds and the clock sums float frame times: a microsecond of
      // slack keeps a 0.3 s wait at three 0.1 s frames instead of four.
      if (w.due > now + 1e-6) continue;
      if (best == waits_.size() || w.due < waits_[best].due ||
          (w.due == waits_[best].due && w.seq < waits_[best].seq))
        best = i;
    }
    if (best == waits_.size()) return;
    WaitEntry w = waits_[best];
    waits_.erase(waits_.begin() + static_cast<std::ptrdiff_t>(best));
    if (w.handle) {
      w.handle.resume();
      if (w.handle.done()) {
        std::erase(running_, w.handle);
        w.handle.destroy();
      }
    } else if (w.owner && !life(w.owner->gameObject()).destroyed) {
      w.op->call(*w.owner);
    }
    pass = 0;
  }
}

}  // namespace zt

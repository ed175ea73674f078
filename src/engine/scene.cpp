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
  for (auto& o : objects_) o->destroyed_ = true;
  objects_.clear();
}

GameObject& Scene::CreateObject(std::string name, Transform* parent) {
  auto obj = std::make_unique<GameObject>(*this, std::move(name));
  obj->serial_ = next_serial_++;
  GameObject& ref = *obj;
  objects_.push_back(std::move(obj));
  if (parent) {
    ref.Attach(parent);
    ref.live_ = parent->gameObject().live_;
  } else {
    ref.live_ = true;
  }
  if (awake_) UpdateActive(ref);
  return ref;
}

void Scene::MakeTemplate(GameObject& root) {
  std::vector<Transform*> stack{&root.transform_};
  while (!stack.empty()) {
    Transform* t = stack.back();
    stack.pop_back();
    t->gameObject().live_ = false;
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

bool Scene::HasCollider(const GameObject& o) const {
  return o.serial_ < with_collider_.size() && with_collider_[o.serial_];
}

void Scene::RegisterComponent(Component& c) {
  if (c.type_->is_collider) {
    uint32_t serial = c.object_->serial_;
    if (serial >= with_collider_.size()) with_collider_.resize(serial + 1);
    with_collider_[serial] = true;
  }
  unsigned hooks = c.type_->hooks;
  if (hooks & kHookFrame) frame_list_.push_back({&c, c.object_});
  if (hooks & kHookPhysics) physics_list_.push_back({&c, c.object_});
  if (unsigned char kind = EngineKindOf(c)) {
    if (kind & kAnimator) animators_.push_back(dynamic_cast<Animator*>(&c));
    if (kind & kEmitter) emitters_.push_back(dynamic_cast<ParticleEmitter*>(&c));
    if (kind & kHider) hiders_.push_back(dynamic_cast<HideAfter*>(&c));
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
  bool now = parent_active && o.active_self_;
  if (o.active_ == now) return;  // children follow from this object's state
  o.active_ = now;
  if (now) {
    starts_due_ = true;
    IndexAdd(names_, o.name_, &o);
    if (!o.tag_.empty()) IndexAdd(tags_, o.tag_, &o);
  } else {
    IndexRemove(names_, o.name_, &o);
    if (!o.tag_.empty()) IndexRemove(tags_, o.tag_, &o);
  }
  out.push_back(&o);
  for (int i = 0; i < o.transform_.childCount(); ++i) CollectActivation(o.transform_.GetChild(i)->gameObject(), now, out);
}

void Scene::UpdateActive(GameObject& o) {
  if (!o.live_) return;
  const Transform* parent = o.transform_.parent();
  bool parent_active = !parent || parent->gameObject().active_;
  // Flags and index first for the whole subtree, then the hooks, so a hook that
  // changes activity again sees a consistent scene. scratch_ is a stack: a nested
  // call appends beyond this call's range and truncates back to it.
  size_t begin = scratch_.size();
  CollectActivation(o, parent_active, scratch_);
  size_t end = scratch_.size();
  if (awake_) {
    for (size_t i = begin; i < end; ++i) {
      GameObject* g = scratch_[i];
      if (g->destroyed_) continue;
      if (g->active_) {
        for (size_t k = 0; k < g->components_.size() && g->active_; ++k) {
          Component& c = *g->components_[k];
          if (!c.created_) CreateComponent(c);
          else c.OnEnable();
        }
      } else {
        for (auto& c : g->components_)
          if (c->created_) c->OnDisable();
      }
    }
  }
  scratch_.resize(begin);
}

void Scene::CreateComponent(Component& c) {
  c.created_ = true;
  c.OnCreate();
  if (c.object_->active_) c.OnEnable();
  if (!c.started_) {
    pending_start_.push_back(&c);
    starts_due_ = true;
  }
}

void Scene::OnRename(GameObject& o, std::string_view old_name) {
  if (!o.active_ || !o.live_) return;
  IndexRemove(names_, std::string(old_name), &o);
  IndexAdd(names_, o.name_, &o);
}

void Scene::OnRetag(GameObject& o, std::string_view old_tag) {
  if (!o.active_ || !o.live_) return;
  if (!old_tag.empty()) IndexRemove(tags_, std::string(old_tag), &o);
  if (!o.tag_.empty()) IndexAdd(tags_, o.tag_, &o);
}

void Scene::OnTransformDirty(GameObject& o) {
  if (!HasCollider(o)) return;
  for (auto& c : o.components_)
    if (c->type_->is_collider) physics_->MarkDirty(static_cast<Collider&>(*c));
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
    Transform* t = o->transform_.parent();
    bool ok = true;
    while (!rest.empty()) {
      size_t s = rest.rfind('/');
      std::string_view want = s == std::string_view::npos ? rest : rest.substr(s + 1);
      rest = s == std::string_view::npos ? std::string_view{} : rest.substr(0, s);
      if (!t || t->gameObject().name_ != want) {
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
  for (auto& o : objects_) n += o->live_ && !o->destroyed_;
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
    size_t weight = o->live_ ? 1 : 8;
    names[o->name_] += weight;
    if (!o->tag_.empty()) tags[o->tag_] += weight;
  }
  names_.reserve(names.size() + 16);
  tags_.reserve(tags.size() + 16);
  for (auto& [n, count] : names) names_[std::string(n)].reserve(count);
  for (auto& [t, count] : tags) tags_[std::string(t)].reserve(count);
  for (auto& o : objects_)
    if (HasCollider(*o))
      for (auto& c : o->components_)
        if (c->type_->is_collider) physics_->Reserve(static_cast<Collider&>(*c));
  std::vector<GameObject*> ignored;
  for (auto& o : objects_) {
    if (!o->live_ || o->transform_.parent()) continue;
    CollectActivation(*o, true, ignored);
  }
}

void Scene::Awake() {
  Prepare();
  awake_ = true;
  // Creation hooks in scene-file order; one may show or hide objects further on.
  for (size_t i = 0; i < objects_.size(); ++i) {
    GameObject* o = objects_[i].get();
    if (!o->live_ || !o->active_) continue;
    for (size_t k = 0; k < o->components_.size(); ++k) {
      Component& c = *o->components_[k];
      if (!c.created_ && o->active_) CreateComponent(c);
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
    if (!c || c->started_ || !c->object_->active_ || c->object_->destroyed_) continue;
    c->started_ = true;
    pending_start_[i] = nullptr;
    c->OnStart();
  }
  std::erase_if(pending_start_, [](Component* c) { return c == nullptr || c->started_; });
}

template <void (Component::*Hook)(), bool kRuns> void Scene::RunHooks(std::vector<Hooked>& list) {
  auto runs = [](const Hooked* h) { return h->object->active_ && !h->object->destroyed_ && h->component->started_; };
  for (const Hooked *at = list.data(), *end = at + list.size(); at < end; ++at) {
    if (!runs(at)) continue;
    if constexpr (kRuns) {
      const TypeInfo* type = at->component->type_;
      if (type->step_run) {
        // Its steps change no entry's flags, so the entries of the run that stand
        // together here are read before any of them steps, and stepped in one call.
        Component* run[64];
        size_t n = 0;
        for (; at < end && at->component->type_ == type && n < std::size(run); ++at)
          if (runs(at)) run[n++] = at->component;
        size_t next = static_cast<size_t>(at - list.data());
        type->step_run(run, n);
        at = list.data() + next - 1;  // taken afresh all the same, as after any hook
        end = list.data() + list.size();
        continue;
      }
    }
    size_t i = static_cast<size_t>(at - list.data());
    (at->component->*Hook)();
    at = list.data() + i;  // the hook may have grown the list
    end = list.data() + list.size();
  }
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
  RunHooks<&Component::OnFrame, false>(frame_list_);
  RunDue();
  for (auto* a : animators_)
    if (a->object_->active_) static_cast<Animator*>(a)->Advance(dt_sec);
  for (auto* e : emitters_)
    if (e->object_->active_) static_cast<ParticleEmitter*>(e)->Advance(dt_sec);
  for (size_t i = 0; i < hiders_.size(); ++i)
    if (hiders_[i]->object_->active_) static_cast<HideAfter*>(hiders_[i])->Advance(dt_sec);
}

void Scene::PhysicsStep() {
  clock.in_step = true;
  clock.physics_time += clock.step_dt;
  ++clock.steps;
  ++runtime_.total_steps;
  RunPendingStarts();
  RunHooks<&Component::OnPhysicsStep, true>(physics_list_);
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
      for (size_t k = 0; k < so.components_.size(); ++k) {
        if (!so.active_ || !other->gameObject().active_ || so.destroyed_) break;
        Component& c = *so.components_[k];
        if ((c.type_->hooks & kHookTrigger) && c.started_) c.OnTriggerEntry(*other);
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
    } else if (w.owner && !w.owner->object_->destroyed_) {
      w.op->call(*w.owner);
    }
    pass = 0;
  }
}

// ---- Cloning and destroying

namespace {
struct CloneMap {
  std::vector<std::pair<GameObject*, GameObject*>>& pairs;
  GameObject* Map(GameObject* o) const {
    for (auto& [from, to] : pairs)
      if (from == o) return to;
    return o;
  }
};

void CopyField(const FieldInfo& f, Component& dst, Component& src, const CloneMap& map) {
  void* d = f.addr(dst);
  void* s = f.addr(src);
  switch (f.kind) {
    case FieldKind::Int: *static_cast<int*>(d) = *static_cast<int*>(s); break;
    case FieldKind::Float: *static_cast<float*>(d) = *static_cast<float*>(s); break;
    case FieldKind::Bool: *static_cast<bool*>(d) = *static_cast<bool*>(s); break;
    case FieldKind::String: *static_cast<std::string*>(d) = *static_cast<std::string*>(s); break;
    case FieldKind::Vec2: *static_cast<Vector2*>(d) = *static_cast<Vector2*>(s); break;
    case FieldKind::Vec3: *static_cast<Vector3*>(d) = *static_cast<Vector3*>(s); break;
    case FieldKind::Color: *static_cast<Color*>(d) = *static_cast<Color*>(s); break;
    case FieldKind::MaterialRef: *static_cast<Material**>(d) = *static_cast<Material**>(s); break;
    case FieldKind::SpriteRef: *static_cast<Sprite*>(d) = *static_cast<Sprite*>(s); break;
    case FieldKind::ClipRef: *static_cast<AudioClip*>(d) = *static_cast<AudioClip*>(s); break;
    case FieldKind::Object: *static_cast<GameObject**>(d) = map.Map(*static_cast<GameObject**>(s)); break;
    case FieldKind::TransformRef: {
      Transform* t = *static_cast<Transform**>(s);
      *static_cast<Transform**>(d) = t ? &map.Map(&t->gameObject())->transform() : nullptr;
      break;
    }
    case FieldKind::ComponentRef: {
      Component* target = f.read_ref(s);
      if (target) {
        GameObject* mapped = map.Map(&target->gameObject());
        if (mapped != &target->gameObject()) {
          auto& from = target->gameObject().components();
          for (size_t i = 0; i < from.size(); ++i)
            if (from[i].get() == target) target = mapped->components()[i].get();
        }
      }
      f.assign_ref(d, target);
      break;
    }
    case FieldKind::ObjectList: {
      auto& out = *static_cast<std::vector<GameObject*>*>(d);
      out = *static_cast<std::vector<GameObject*>*>(s);
      for (auto& o : out) o = map.Map(o);
      break;
    }
    case FieldKind::ColorList:
      *static_cast<std::vector<Color>*>(d) = *static_cast<std::vector<Color>*>(s);
      break;
    case FieldKind::StringList:
      *static_cast<std::vector<std::string>*>(d) = *static_cast<std::vector<std::string>*>(s);
      break;
    case FieldKind::Bindings: {
      auto& out = *static_cast<std::vector<Binding>*>(d);
      out = *static_cast<std::vector<Binding>*>(s);
      for (auto& b : out) b.object = map.Map(b.object);
      break;
    }
    case FieldKind::AnimStates:
      *static_cast<std::vector<AnimState>*>(d) = *static_cast<std::vector<AnimState>*>(s);
      break;
    case FieldKind::AnimTriggers: *static_cast<AnimTriggers*>(d) = *static_cast<AnimTriggers*>(s); break;
  }
}
}  // namespace

namespace {
// Whether a parked clone still has the shape of its original, object for object.
bool SameShape(const GameObject& a, const GameObject& b) {
  if (a.components().size() != b.components().size()) return false;
  for (size_t i = 0; i < a.components().size(); ++i)
    if (&a.components()[i]->type() != &b.components()[i]->type()) return false;
  const Transform& ta = a.transform();
  const Transform& tb = b.transform();
  if (ta.childCount() != tb.childCount()) return false;
  for (int i = 0; i < ta.childCount(); ++i)
    if (!SameShape(ta.GetChild(i)->gameObject(), tb.GetChild(i)->gameObject())) return false;
  return true;
}
}  // namespace

GameObject& Scene::Clone(GameObject& original, Vector3 position, Vector3 euler) {
  clone_pairs_.clear();
  CloneMap map{clone_pairs_};
  GameObject* reused = nullptr;
  // A burst clone that ended itself is parked and made again from its original, so
  // pickups during a run allocate nothing.
  if (auto it = pool_.find(&original); it != pool_.end() && !it->second.empty()) {
    reused = it->second.back();
    it->second.pop_back();
    if (!SameShape(original, *reused)) {
      reused->destroyed_ = true;
      reused = nullptr;
    }
  }
  if (reused) {
    // Recursive lambdas take themselves: a std::function here would allocate per clone.
    auto pair_up = [&](auto& self, GameObject& src, GameObject& dst) -> void {
      map.pairs.emplace_back(&src, &dst);
      for (int i = 0; i < src.transform_.childCount(); ++i)
        self(self, src.transform_.GetChild(i)->gameObject(), dst.transform_.GetChild(i)->gameObject());
    };
    pair_up(pair_up, original, *reused);
    for (auto& [src, dst] : map.pairs) {
      dst->active_self_ = src->active_self_;
      const Transform& st = src->transform_;
      dst->TakeLocalPose(st.localPosition(), st.localAngle(), st.localScale());
      for (size_t k = 0; k < src->components_.size(); ++k) {
        Component& nc = *dst->components_[k];
        nc.created_ = false;
        nc.started_ = false;
        for (auto& f : src->components_[k]->type_->fields) CopyField(f, nc, *src->components_[k], map);
        RegisterComponent(nc);
      }
    }
  } else {
    // Objects first (pre-order), dormant, so references inside the copy can be remapped.
    auto copy_tree = [&](auto& self, GameObject& src, Transform* parent) -> void {
      auto obj = std::make_unique<GameObject>(*this, src.name_);
      obj->serial_ = next_serial_++;
      GameObject& dst = *obj;
      objects_.push_back(std::move(obj));
      dst.tag_ = src.tag_;
      dst.active_self_ = src.active_self_;
      dst.live_ = false;
      const Transform& st = src.transform_;
      dst.TakeLocalPose(st.localPosition(), st.localAngle(), st.localScale());
      dst.Attach(parent);
      map.pairs.emplace_back(&src, &dst);
      for (int i = 0; i < src.transform_.childCount(); ++i)
        self(self, src.transform_.GetChild(i)->gameObject(), &dst.transform_);
    };
    copy_tree(copy_tree, original, nullptr);
    for (auto& [src, dst] : map.pairs) {
      for (auto& c : src->components_) {
        Component& nc = dst->AddComponent(*c->type_);
        for (auto& f : c->type_->fields) CopyField(f, nc, *c, map);
      }
    }
    originals_[map.pairs.front().second] = &original;
  }
  GameObject& root = *map.pairs.front().second;
  root.TakeLocalPose(position, euler.z, root.transform_.localScale());
  root.PoseChanged();
  for (auto& [src, dst] : map.pairs) dst->live_ = true;
  UpdateActive(root);
  return root;
}

void Scene::Destroy(GameObject& object) {
  if (object.destroyed_) return;
  if (object.live_) object.SetActive(false);
  std::vector<Transform*>& stack = destroy_stack_;
  stack.assign(1, &object.transform_);
  while (!stack.empty()) {
    Transform* t = stack.back();
    stack.pop_back();
    t->gameObject().destroyed_ = true;
    for (int i = 0; i < t->childCount(); ++i) stack.push_back(t->GetChild(i));
  }
  to_destroy_.push_back(&object);
}

void Scene::EndOfFrame() {
  if (to_destroy_.empty()) return;
  // Whether an object goes for good: parked clones stay in objects_, and most destroys
  // are bursts parking, where a walk over every object would be wasted.
  bool gone = false;
  for (GameObject* o : to_destroy_) {
    o->Detach();
    if (originals_.count(o)) parking_.push_back(o);
    else gone = true;
  }
  to_destroy_.clear();
  auto dead_component = [](Component* c) { return c->object_->destroyed_; };
  auto dead_hooked = [](const Hooked& h) { return h.object->destroyed_; };
  std::erase_if(frame_list_, dead_hooked);
  std::erase_if(physics_list_, dead_hooked);
  std::erase_if(animators_, dead_component);
  std::erase_if(emitters_, dead_component);
  std::erase_if(hiders_, dead_component);
  std::erase_if(pending_start_, [](Component* c) { return c && c->object_->destroyed_; });
  std::erase_if(waits_, [](const WaitEntry& w) { return w.owner && w.owner->object_->destroyed_; });
  // Clones park for reuse instead of going (a few per original).
  for (GameObject* root : parking_) {
    auto& pool = pool_[originals_.at(root)];
    if (pool.size() >= 64) {
      gone = true;
      continue;
    }
    std::vector<Transform*>& stack = park_stack_;
    stack.assign(1, &root->transform_);
    while (!stack.empty()) {
      Transform* t = stack.back();
      stack.pop_back();
      GameObject* g = &t->gameObject();
      g->destroyed_ = false;
      g->live_ = false;
      for (auto& c : g->components_) {
        c->created_ = false;
        c->started_ = false;
      }
      for (int i = 0; i < t->childCount(); ++i) stack.push_back(t->GetChild(i));
    }
    pool.push_back(root);
  }
  parking_.clear();
  if (!gone) return;
  std::erase_if(objects_, [this](const std::unique_ptr<GameObject>& o) {
    if (!o->destroyed_) return false;
    pool_.erase(o.get());
    originals_.erase(o.get());
    return true;
  });
}

}  // namespace zt

// The scene's cloning, its pool of parked clones, and destroying at the end of a frame.
#include <algorithm>

#include "engine/scene.h"
#include "platform/animation.h"

namespace zt {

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
// Takes the local values as they are, as the copy's own.
void CopyPose(const Transform& from, Transform& to) {
  to.SetLocalPosition(from.localPosition());
  to.SetLocalAngle(from.localAngle());
  to.SetLocalScale(from.localScale());
}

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
      life(*reused).destroyed = true;
      reused = nullptr;
    }
  }
  if (reused) {
    // Recursive lambdas take themselves: a std::function here would allocate per clone.
    auto pair_up = [&](auto& self, GameObject& src, GameObject& dst) -> void {
      map.pairs.emplace_back(&src, &dst);
      for (int i = 0; i < src.transform().childCount(); ++i)
        self(self, src.transform().GetChild(i)->gameObject(), dst.transform().GetChild(i)->gameObject());
    };
    pair_up(pair_up, original, *reused);
    // Parked clones are not live: setting them up shows nothing and runs no hook.
    for (auto& [src, dst] : map.pairs) {
      dst->SetActive(src->activeSelf());
      CopyPose(src->transform(), dst->transform());
      for (size_t k = 0; k < src->components().size(); ++k) {
        Component& from = *src->components()[k];
        Component& nc = *dst->components()[k];
        for (auto& f : from.type().fields) CopyField(f, nc, from, map);
        RegisterComponent(nc);
      }
    }
  } else {
    // Objects first (pre-order), dormant, so references inside the copy can be remapped.
    auto copy_tree = [&](auto& self, GameObject& src, Transform* parent) -> void {
      GameObject& dst = NewObject(src.name());  // not live until the copy is whole
      dst.SetTag(src.tag());
      dst.SetActive(src.activeSelf());
      CopyPose(src.transform(), dst.transform());
      if (parent) dst.transform().SetParent(parent, false);
      map.pairs.emplace_back(&src, &dst);
      for (int i = 0; i < src.transform().childCount(); ++i)
        self(self, src.transform().GetChild(i)->gameObject(), &dst.transform());
    };
    copy_tree(copy_tree, original, nullptr);
    for (auto& [src, dst] : map.pairs) {
      for (auto& c : src->components()) {
        Component& nc = dst->AddComponent(c->type());
        for (auto& f : c->type().fields) CopyField(f, nc, *c, map);
      }
    }
    originals_[map.pairs.front().second] = &original;
  }
  GameObject& root = *map.pairs.front().second;
  root.transform().SetLocalPosition(position);
  root.transform().SetLocalAngle(euler.z);
  for (auto& [src, dst] : map.pairs) life(*dst).live = true;
  UpdateActive(root);
  return root;
}

void Scene::Destroy(GameObject& object) {
  if (life(object).destroyed) return;
  if (life(object).live) object.SetActive(false);
  std::vector<Transform*>& stack = destroy_stack_;
  stack.assign(1, &object.transform());
  while (!stack.empty()) {
    Transform* t = stack.back();
    stack.pop_back();
    life(t->gameObject()).destroyed = true;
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
    o->transform().SetParent(nullptr, false);
    if (originals_.count(o)) parking_.push_back(o);
    else gone = true;
  }
  to_destroy_.clear();
  auto dead_component = [this](Component* c) { return c && life(c->gameObject()).destroyed; };
  std::erase_if(animators_, dead_component);
  std::erase_if(emitters_, dead_component);
  std::erase_if(hiders_, dead_component);
  std::erase_if(pending_start_, dead_component);
  std::erase_if(waits_, [&](const WaitEntry& w) { return dead_component(w.owner); });
  // Clones park for reuse instead of going (a few per original).
  for (GameObject* root : parking_) {
    auto& pool = pool_[originals_.at(root)];
    if (pool.size() >= 64) {
      gone = true;
      continue;
    }
    std::vector<Transform*>& stack = park_stack_;
    stack.assign(1, &root->transform());
    while (!stack.empty()) {
      Transform* t = stack.back();
      stack.pop_back();
      // Parked: neither live nor destroyed; its components count as new when it is reused.
      ObjectLife& gl = life(t->gameObject());
      gl.destroyed = false;
      gl.live = false;
      for (int i = 0; i < t->childCount(); ++i) stack.push_back(t->GetChild(i));
    }
    pool.push_back(root);
  }
  parking_.clear();
  if (!gone) return;
  std::erase_if(objects_, [this](const std::unique_ptr<GameObject>& o) {
    if (!life(*o).destroyed) return false;
    pool_.erase(o.get());
    originals_.erase(o.get());
    for (auto& c : o->components())
      if (c->type().hooks & (kHookFrame | kHookPhysics)) --hooked_;
    return true;
  });
}

}  // namespace zt

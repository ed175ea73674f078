// The services a component reaches through its scene.
#include "platform/component.h"

#include "engine/runtime.h"
#include "engine/scene.h"

namespace zt {

// The empty hooks are out of line: seen where the hook loops are, they would have the
// loops test every entry for them first, and only components that override them are
// listed at all.
void Component::OnFrame() {}
void Component::OnPhysicsStep() {}

// The time comes from the clock of the scene that owns the object, so components in one scene read
// the same step.
float Component::deltaTime() const { return object_->scene().clock.deltaTime(); }
// Narrowing to float costs precision as the count grows: from 131072 on, neighbouring floats are
// 1/64 apart.
float Component::time() const { return static_cast<float>(object_->scene().clock.now()); }
// Draws from the runtime's random(), while particle emitters draw from its cosmetic().
int Component::RandomRange(int lo, int hi) { return object_->scene().runtime().random().Range(lo, hi); }
void Component::StartRoutine(Routine routine) { object_->scene().StartRoutine(std::move(routine)); }

// The name is looked up on the component's own type at the time of the call, so an unknown one is
// logged at once and nothing is scheduled.
void Component::CallLater(std::string_view operation, float seconds) {
  const OpInfo* op = type_->FindOp(operation);
  if (!op) {
    Log(std::string("no operation '") + std::string(operation) + "' on " + type_->name);
    return;
  }
  object_->scene().CallLater(*this, *op, seconds);
}

GameObject* Component::Find(std::string_view name) const { return object_->scene().Find(name); }
GameObject* Component::FindWithTag(std::string_view tag) const { return object_->scene().FindWithTag(tag); }
GameObject& Component::Instantiate(GameObject& original, Vector3 position, Vector3 euler) {
  return object_->scene().Clone(original, position, euler);
}
void Component::Destroy(GameObject& object) { object_->scene().Destroy(object); }
void Component::LoadScene(std::string_view name) { object_->scene().runtime().RequestLoad(name); }
void Component::Quit() { object_->scene().runtime().Quit(); }
void Component::OpenURL(std::string_view address) { object_->scene().runtime().OpenURL(address); }
void Component::Log(std::string_view line) { object_->scene().runtime().Log(line); }
Settings& Component::settings() const { return object_->scene().runtime().settings(); }

// Walks the scene's objects until one matches. Objects inactive in the hierarchy are passed over,
// and a null type answers false before the walk.
bool Component::SceneHas(const TypeInfo* type) const {
  if (!type) return false;
  for (auto& o : object_->scene().objects())
    if (o->activeInHierarchy() && o->GetComponent(*type)) return true;
  return false;
}

// Asks only the one object that Find returns, and unlike SceneHas makes no activity test of its
// own.
bool Component::SceneHasNamed(std::string_view name, const TypeInfo* type) const {
  GameObject* o = object_->scene().Find(name);
  // The object and the type are both tested for null before either is dereferenced.
  return o && type && o->GetComponent(*type);
}

bool Component::SceneHasTagged(std::string_view tag, const TypeInfo* type) const {
  GameObject* o = object_->scene().FindWithTag(tag);
  return o && type && o->GetComponent(*type);
}

// The result views the stored text instead of copying it, so it must not outlive that entry or a
// change to it. A missing key gives an empty view, the same as a key stored with an empty text.
std::string_view Component::SceneSetting(std::string_view key) const {
  auto& s = object_->scene().settings();
  auto it = s.find(key);
  return it == s.end() ? std::string_view{} : std::string_view(it->second);
}

ads::AdClient* Component::adClient() const { return object_->scene().runtime().ad_client; }
games::GameServicesClient* Component::gameServices() const { return object_->scene().runtime().game_services; }

}  // namespace zt

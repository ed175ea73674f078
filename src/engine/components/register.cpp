// The engine's own components, by the names scene files give them.
#include "engine/runtime.h"
#include "platform/animation.h"
#include "platform/audio.h"
#include "platform/particles.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/text_field.h"
#include "platform/ui.h"

namespace zt {

// Each string is the key that Registry::Find matches, for instance when a binding in scene data
// names its component. Changing one breaks the scene files that use it, even if the class keeps
// its name; a component left out here is not found.
void RegisterEngineComponents(Registry& r) {
  r.Add<SpriteRenderer>("SpriteRenderer");
  r.Add<Camera>("Camera");
  r.Add<Canvas>("Canvas");
  r.Add<UIRect>("UIRect");
  r.Add<Image>("Image");
  r.Add<TextLabel>("TextLabel");
  r.Add<Button>("Button");
  r.Add<TouchArea>("TouchArea");
  r.Add<TextField>("TextField");
  r.Add<AudioSource>("AudioSource");
  r.Add<BoxCollider>("BoxCollider");
  r.Add<CircleCollider>("CircleCollider");
  r.Add<ParticleEmitter>("ParticleEmitter");
  r.Add<Animator>("Animator");
  r.Add<HideAfter>("HideAfter");
}

}  // namespace zt

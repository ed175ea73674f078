#pragma once
// Particle emitters: a burst when the object is activated, an optional steady rate,
// colour and size over each particle's life. Cosmetic: they draw from their own
// random generator, so drawing them or not never changes the game.
#include <vector>

#include "platform/component.h"
#include "platform/render.h"

namespace zt {

struct Particle {
  Vector2 pos, vel;
  float age = 0, life = 1;
};

class ParticleEmitter : public Component {
 public:
  int burst = 12;          // particles emitted at each activation
  float rate = 0;          // particles per second while active
  float lifetime = 0.6f;   // seconds
  float speed = 3;         // world units per second
  float spread = 360;      // degrees around `direction`
  float direction = 90;    // degrees, local
  Color startColor{};
  Color endColor{1, 1, 1, 0};
  float startSize = 0.3f, endSize = 0.05f;  // world units
  bool destroyWhenDone = false;  // a burst clone ends itself
  bool world = true;             // particles stay where they were emitted
  Sprite sprite;
  int order = kOrderEffects;

  const std::vector<Particle>& particles() const { return particles_; }
  int alive() const { return alive_; }
  void OnCreate() override;
  void OnEnable() override;
  /// Advances the particles; the engine calls it once per frame.
  void Advance(float dt_sec);
  static void Describe(TypeBuilder<ParticleEmitter>& t);

 private:
  void Emit(int count);
  std::vector<Particle> particles_;
  int alive_ = 0;
  float carry_ = 0;
  bool done_ = false;
};

}  // namespace zt

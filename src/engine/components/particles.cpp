// Particles: a burst at enabling, a steady rate, each particle moving and slowing
// until its life is over.
#include <algorithm>
#include <cmath>

#include "engine/runtime.h"
#include "engine/scene.h"
#include "platform/particles.h"

namespace zt {

void ParticleEmitter::Describe(TypeBuilder<ParticleEmitter>& t) {
  t.Field("burst", &ParticleEmitter::burst)
      .Range(0, 2000)
      .Field("rate", &ParticleEmitter::rate)
      .Range(0, 2000)
      .Field("lifetime", &ParticleEmitter::lifetime)
      .Range(0.01, 60)
      .Field("speed", &ParticleEmitter::speed)
      .Range(0, 1000)
      .Field("spread", &ParticleEmitter::spread)
      .Range(0, 360)
      .Field("direction", &ParticleEmitter::direction)
      .Range(-360, 360)
      .Field("startColor", &ParticleEmitter::startColor)
      .Field("endColor", &ParticleEmitter::endColor)
      .Field("startSize", &ParticleEmitter::startSize)
      .Range(0, 100)
      .Field("endSize", &ParticleEmitter::endSize)
      .Range(0, 100)
      .Field("destroyWhenDone", &ParticleEmitter::destroyWhenDone)
      .Field("world", &ParticleEmitter::world)
      .Field("sprite", &ParticleEmitter::sprite)
      .Field("order", &ParticleEmitter::order)
      .Range(-1000, 1000);
}

void ParticleEmitter::OnCreate() {
  // Room for every particle that can be alive at once, so emitting never allocates.
  size_t cap = static_cast<size_t>(burst) + static_cast<size_t>(rate * lifetime) + 2;
  particles_.resize(cap);
}

void ParticleEmitter::OnEnable() {
  alive_ = 0;
  carry_ = 0;
  done_ = false;
  Emit(burst);
}

void ParticleEmitter::Emit(int count) {
  if (count <= 0) return;  // a steady emitter has nothing due on most frames
  Random& rng = gameObject().scene().runtime().cosmetic();
  Vector3 p = transform().position();
  float base = transform().angle() + direction;
  for (int i = 0; i < count && alive_ < static_cast<int>(particles_.size()); ++i) {
    float a = (base + (rng.Unit() - 0.5f) * spread) * kDeg2Rad;
    float s = speed * (0.5f + 0.5f * rng.Unit());
    Particle& q = particles_[static_cast<size_t>(alive_++)];
    q.pos = world ? Vector2{p.x, p.y} : Vector2{};
    mathf::SinCosPair sc = mathf::SinCos(a);
    q.vel = {sc.cos * s, sc.sin * s};
    q.age = 0;
    q.life = lifetime * (0.7f + 0.3f * rng.Unit());
  }
}

void ParticleEmitter::Advance(float dt_sec) {
  const float keep = 1.0f - std::min(1.0f, 2.0f * dt_sec);  // damping
  Particle* q = particles_.data();
  Particle* end = q + alive_;
  while (q < end) {
    q->age += dt_sec;
    if (q->age >= q->life) {
      *q = *--end;  // the last one takes this place and is advanced next
      continue;
    }
    q->pos = q->pos + q->vel * dt_sec;
    q->vel = q->vel * keep;
    ++q;
  }
  alive_ = static_cast<int>(end - particles_.data());
  if (rate > 0) {
    carry_ += rate * dt_sec;
    int n = static_cast<int>(carry_);
    carry_ -= static_cast<float>(n);
    Emit(n);
  } else if (alive_ == 0 && !done_) {
    done_ = true;
    if (destroyWhenDone) gameObject().scene().Destroy(gameObject());
  }
}

}  // namespace zt

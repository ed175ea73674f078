// The engine's own components: their declarations and small behaviours.
#include <charconv>
#include <cstddef>
#include <cstring>

#include "engine/physics_world.h"
#include "engine/runtime.h"
#include "engine/scene.h"
#include "platform/animation.h"
#include "platform/audio.h"
#include "platform/particles.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/ui.h"

namespace zt {

// A Range belongs to the Field just before it: here it bounds order, not tiled.
void SpriteRenderer::Describe(TypeBuilder<SpriteRenderer>& t) {
  t.Field("sprite", &SpriteRenderer::sprite)
      .Field("color", &SpriteRenderer::color)
      .Field("material", &SpriteRenderer::material)
      .Field("size", &SpriteRenderer::size)
      .Field("order", &SpriteRenderer::order)
      .Range(-1000, 1000)
      .Field("tiled", &SpriteRenderer::tiled);
}

void Camera::Describe(TypeBuilder<Camera>& t) {
  t.Field("size", &Camera::size).Range(0.1, 1000).Field("background", &Camera::background)
      .Field("drawOffset", &Camera::drawOffset);
}

void Canvas::Describe(TypeBuilder<Canvas>& t) { t.Field("reference", &Canvas::reference); }

void UIRect::Describe(TypeBuilder<UIRect>& t) {
  t.Field("anchor", &UIRect::anchor)
      .Field("size", &UIRect::size)
      .Field("alpha", &UIRect::alpha)
      .Range(0, 1)
      .Field("stretch", &UIRect::stretch)
      .Field("clip", &UIRect::clip);
}

void Image::Describe(TypeBuilder<Image>& t) {
  t.Field("sprite", &Image::sprite).Field("color", &Image::color).Field("sliced", &Image::sliced);
}

void TextLabel::Describe(TypeBuilder<TextLabel>& t) {
  t.Field("text", &TextLabel::text_)
      .Field("fontSize", &TextLabel::fontSize)
      .Range(1, 1000)
      .Field("color", &TextLabel::color)
      .Field("align", &TextLabel::align)
      .Range(0, 2)
      .Field("outline", &TextLabel::outline);
}

void TextLabel::SetText(std::string_view text) {
  // Callers may set the same text on every frame; without a change neither the version moves nor
  // the scene is told of an edit.
  if (text_ == text) return;
  text_.assign(text);
  ++version_;
  gameObject().scene().NoteEdit();
}

void TextLabel::ShowNumber(int value) {
  // The longest int, -2147483648, takes 11 characters, so to_chars cannot run out of room.
  char buf[16];
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  SetText(std::string_view(buf, static_cast<size_t>(res.ptr - buf)));
  has_number_ = true;
  number_ = value;
  // Ties the number to the text it produced. A later SetText with other text raises version_, and
  // the two no longer match.
  number_version_ = version_;
}

void Button::Describe(TypeBuilder<Button>& t) { t.Field("onClick", &Button::onClick); }
void Button::Click() {
  for (size_t i = 0; i < onClick.size(); ++i) Invoke(onClick[i]);
}

void TouchArea::Describe(TypeBuilder<TouchArea>& t) {
  t.Field("onDown", &TouchArea::onDown).Field("onUp", &TouchArea::onUp);
}
void TouchArea::Down() {
  // The runtime's listener, when one is set, hears of the touch before the area's own handlers
  // run.
  if (auto& told = gameObject().scene().runtime().on_touch_area) told(true);
  for (size_t i = 0; i < onDown.size(); ++i) Invoke(onDown[i]);
}
void TouchArea::Up() {
  if (auto& told = gameObject().scene().runtime().on_touch_area) told(false);
  for (size_t i = 0; i < onUp.size(); ++i) Invoke(onUp[i]);
}

// ---- Audio

void AudioSource::Describe(TypeBuilder<AudioSource>& t) {
  t.Field("clip", &AudioSource::clip).Field("volume", &AudioSource::volume).Range(0, 1).Field("loop", &AudioSource::loop);
}

void AudioSource::Play() {
  playing_ = true;
  if (plays_ != UINT32_MAX) ++plays_;  // stops at the limit rather than wrapping to 0
  gameObject().scene().runtime().PlayAudio(*this);
}

void AudioSource::Stop() {
  // Stopping a source that is not playing does not reach the runtime.
  if (!playing_) return;
  playing_ = false;
  gameObject().scene().runtime().StopAudio(*this);
}

// ---- Colliders

void Collider::OnEnable() { gameObject().scene().physics().Enable(*this); }
void Collider::OnDisable() { gameObject().scene().physics().Disable(*this); }
Collider::~Collider() {
  // A collider with neither a body nor an index has nothing to remove.
  if (body || index >= 0) gameObject().scene().physics().Remove(*this);
}

void BoxCollider::Describe(TypeBuilder<BoxCollider>& t) {
  t.Field("isTrigger", &BoxCollider::isTrigger)
      .Field("moving", &BoxCollider::moving)
      .Field("offset", &BoxCollider::offset)
      .Field("size", &BoxCollider::size);
}

void CircleCollider::Describe(TypeBuilder<CircleCollider>& t) {
  t.Field("isTrigger", &CircleCollider::isTrigger)
      .Field("moving", &CircleCollider::moving)
      .Field("offset", &CircleCollider::offset)
      .Field("radius", &CircleCollider::radius)
      .Range(0.001, 1000);
}

// ---- Particles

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
  // A burst of 20 with a rate of 10 and a lifetime of 1.5 gives 20 + 15 + 2 = 37 slots. The size
  // is set here once; raising the rate later does not add room.
  particles_.resize(cap);
}

// Each enabling starts afresh: particles left from before are dropped and the burst is fired
// again.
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
  // Once the slots are full, the rest of the count is dropped.
  for (int i = 0; i < count && alive_ < static_cast<int>(particles_.size()); ++i) {
    // Spread is the full width, centred on the base angle: with a spread of 90 a draw of 0.75
    // turns the particle by 22.5 degrees. The same draw would give 0.875 of the speed below.
    float a = (base + (rng.Unit() - 0.5f) * spread) * kDeg2Rad;
    float s = speed * (0.5f + 0.5f * rng.Unit());
    Particle& q = particles_[static_cast<size_t>(alive_++)];
    // World particles start at the emitter's position, the others at the origin.
    q.pos = world ? Vector2{p.x, p.y} : Vector2{};
    mathf::SinCosPair sc = mathf::SinCos(a);
    q.vel = {sc.cos * s, sc.sin * s};
    q.age = 0;
    q.life = lifetime * (0.7f + 0.3f * rng.Unit());
  }
}

// Live particles fill the first alive_ slots without gaps. A dead one is overwritten by the last
// live one, so removal is cheap but the order of particles changes.
void ParticleEmitter::Advance(float dt_sec) {
  // The ends and the damping live in locals: the stores into the particles would
  // otherwise reload them for every particle.
  const float keep = 1.0f - std::min(1.0f, 2.0f * dt_sec);
  using Lanes = float __attribute__((vector_size(16)));
  // Each step loads four floats starting at pos, so vel has to follow it directly. A field put
  // between them stops the build here.
  static_assert(offsetof(Particle, vel) == offsetof(Particle, pos) + 2 * sizeof(float));
  // Two lanes turn velocity into movement, two damp it. A step of 0.1 s gives 0.1, 0.1, 0.8, 0.8;
  // from 0.5 s on keep is 0 and the particle stops after its move.
  const Lanes scale = {dt_sec, dt_sec, keep, keep};
  Particle* q = particles_.data();
  Particle* end = q + alive_;
  while (q < end) {
    q->age += dt_sec;
    if (q->age >= q->life) {
      *q = *--end;  // the last one takes this place and is advanced next
      continue;
    }
    // pos += vel * dt and vel *= keep as one four-lane step over {pos, vel}: lane by
    // lane the same products and sums as the two-float form, so the same values.
    Lanes v;
    // Copied through memcpy because the particle need not be aligned to 16 bytes.
    std::memcpy(&v, &q->pos, sizeof v);
    // From {px, py, vx, vy} this takes the velocity twice: once times dt, once times keep.
    const Lanes t = __builtin_shufflevector(v, v, 2, 3, 2, 3) * scale;
    // Lanes 0 and 1 come from v + t, the new position; 6 and 7 are the last two lanes of t, the
    // damped velocity. Position (1, 2) and velocity (10, 0) at 0.1 s give t = (1, 0, 8, 0) and the
    // result (2, 2, 8, 0).
    const Lanes r = __builtin_shufflevector(v + t, t, 0, 1, 6, 7);
    std::memcpy(static_cast<void*>(&q->pos), &r, sizeof r);
    ++q;
  }
  alive_ = static_cast<int>(end - particles_.data());
  if (rate > 0) {
    // Fractions are carried over, so low rates work at high frame rates. A rate of 30 at 0.016 s
    // adds 0.48 a frame: nothing for two frames, then 1.44 emits one and keeps 0.44.
    carry_ += rate * dt_sec;
    int n = static_cast<int>(carry_);
    carry_ -= static_cast<float>(n);
    // Emitted after the move, so new particles are first advanced on the next step.
    Emit(n);
  } else if (alive_ == 0 && !done_) {
    // Set so that Destroy is asked for once. An emitter with a rate above 0 does not get here and
    // so does not finish by itself.
    done_ = true;
    if (destroyWhenDone) gameObject().scene().Destroy(gameObject());
  }
}

// ---- Animation

void Animator::Describe(TypeBuilder<Animator>& t) {
  t.Special("states", &Animator::states, FieldKind::AnimStates)
      .Special("triggers", &Animator::triggers, FieldKind::AnimTriggers)
      .Field("initial", &Animator::initial)
      .Field("playOnEnable", &Animator::playOnEnable);
}

void Animator::OnEnable() {
  if (!playOnEnable.empty()) Play(playOnEnable);
}

void HideAfter::Describe(TypeBuilder<HideAfter>& t) { t.Field("seconds", &HideAfter::seconds).Range(0, 3600); }

void HideAfter::Advance(float dt_sec) {
  left_ -= dt_sec;
  if (left_ <= 0) gameObject().SetActive(false);
}

void Animator::OnCreate() {
  if (!initial.empty()) {
    // Puts the object straight into the last pose of the initial state, with nothing left to run.
    Play(initial);
    Apply(1);
    running_ = false;
  }
}

void Animator::Play(std::string_view state) {
  for (size_t i = 0; i < states.size(); ++i) {
    if (states[i].name == state) {
      state_ = static_cast<int>(i);
      elapsed_ = 0;
      running_ = true;
      // The first pose is applied now; waiting for the next Advance could leave the old pose
      // visible for a frame.
      Apply(0);
      return;
    }
  }
  // An unknown state changes nothing: what was playing goes on.
  gameObject().scene().runtime().Log("animation state '" + std::string(state) + "' not found on " + gameObject().name());
}

// The first trigger of that name wins, and an unknown one is ignored without a log line.
void Animator::SetTrigger(std::string_view trigger) {
  for (auto& [name, state] : triggers)
    if (name == trigger) return Play(state);
}

std::string_view Animator::current() const {
  // The view points into states, so it must not outlive a change to that list.
  return state_ < 0 ? std::string_view{} : std::string_view(states[static_cast<size_t>(state_)].name);
}

namespace {
// Maps progress from 0 to 1 onto the share of the way from the track's start to its end. Every
// ease except the pulse runs from 0 to 1.
float Ease(AnimTrack::Ease e, float t) {
  switch (e) {
    case AnimTrack::kLinear: return t;
    case AnimTrack::kIn: return t * t * t;
    case AnimTrack::kOut: return 1 - (1 - t) * (1 - t) * (1 - t);
    case AnimTrack::kInOut: {
      float u = -2 * t + 2;
      // Two cubic halves that meet at 0.5: progress 0.25 gives 0.0625 and 0.75 gives 0.9375.
      return t < 0.5f ? 4 * t * t * t : 1 - u * u * u / 2;
    }
    case AnimTrack::kBack: {
      const float c1 = 1.70158f, c3 = c1 + 1;
      // Overshoots before settling: at 0.5 it is already near 1.088, so values pass the end and
      // come back.
      return 1 + c3 * ((t - 1) * (t - 1) * (t - 1)) + c1 * ((t - 1) * (t - 1));
    }
    // Half a sine wave: the end value is reached at 0.5, and then the way leads back.
    case AnimTrack::kPulse: return mathf::Sin(t * 3.14159265f);
  }
  return t;
}
}  // namespace

void Animator::Apply(float t) {
  if (state_ < 0) return;
  const AnimState& s = states[static_cast<size_t>(state_)];
  for (const AnimTrack& tr : s.tracks) {
    // The ends are held exactly: a pulse comes back to where it began, every other ease
    // arrives where it goes. Worked out, they miss by a hair (sin of a float pi is not
    // 0), and a label left at scale 0.99999994 is drawn a pixel small and blurred.
    Vector3 v = t <= 0   ? tr.from
                : t >= 1 ? (tr.ease == AnimTrack::kPulse ? tr.from : tr.to)
                         : tr.from + (tr.to - tr.from) * Ease(tr.ease, t);
    switch (tr.property) {
      // The z of the position is kept, as the track moves x and y alone.
      case AnimTrack::kPosition: transform().SetLocalPosition({v.x, v.y, transform().localPosition().z}); break;
      case AnimTrack::kScale: transform().SetLocalScale({v.x, v.y, 1}); break;
      case AnimTrack::kAngle: transform().SetLocalAngle(v.x); break;
      case AnimTrack::kAlpha:
        // Clamped because an overshooting ease can leave 0 to 1. Without a UIRect the track has no
        // effect.
        if (auto* r = gameObject().GetComponent<UIRect>()) r->alpha = mathf::Clamp01(v.x);
        break;
    }
  }
}

void Animator::Advance(float dt_sec) {
  if (!running_ || state_ < 0) return;
  const AnimState& s = states[static_cast<size_t>(state_)];
  elapsed_ += dt_sec;
  // A duration of 0 goes to the end pose on the first step and avoids a division by zero.
  float t = s.duration > 0 ? std::min(1.0f, elapsed_ / s.duration) : 1.0f;
  Apply(t);
  // state_ is left as it is, so current() still names the finished state.
  if (t >= 1) running_ = false;
}

// Collider is absent because it is the base of the two shapes, which are registered instead.
void RegisterEngineComponents(Registry& r) {
  r.Add<SpriteRenderer>("SpriteRenderer");
  r.Add<Camera>("Camera");
  r.Add<Canvas>("Canvas");
  r.Add<UIRect>("UIRect");
  r.Add<Image>("Image");
  r.Add<TextLabel>("TextLabel");
  r.Add<Button>("Button");
  r.Add<TouchArea>("TouchArea");
  r.Add<AudioSource>("AudioSource");
  r.Add<BoxCollider>("BoxCollider");
  r.Add<CircleCollider>("CircleCollider");
  r.Add<ParticleEmitter>("ParticleEmitter");
  r.Add<Animator>("Animator");
  r.Add<HideAfter>("HideAfter");
}

}  // namespace zt

// The animator: named states of eased tracks on the pose and the alpha, and triggers
// that start them; and HideAfter, which hides its object after a while.
#include <cmath>
#include <string>

#include "engine/runtime.h"
#include "engine/scene.h"
#include "platform/animation.h"
#include "platform/ui.h"

namespace zt {

void Animator::Describe(TypeBuilder<Animator>& t) {
  t.Field("states", &Animator::states)
      .Field("triggers", &Animator::triggers)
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
      Apply(0);
      return;
    }
  }
  gameObject().scene().runtime().Log("animation state '" + std::string(state) + "' not found on " + gameObject().name());
}

void Animator::SetTrigger(std::string_view trigger) {
  for (auto& [name, state] : triggers)
    if (name == trigger) return Play(state);
}

std::string_view Animator::current() const {
  return state_ < 0 ? std::string_view{} : std::string_view(states[static_cast<size_t>(state_)].name);
}

namespace {
float Ease(AnimTrack::Ease e, float t) {
  switch (e) {
    case AnimTrack::kLinear: return t;
    case AnimTrack::kIn: return t * t * t;
    case AnimTrack::kOut: return 1 - (1 - t) * (1 - t) * (1 - t);
    case AnimTrack::kInOut: {
      float u = -2 * t + 2;
      return t < 0.5f ? 4 * t * t * t : 1 - u * u * u / 2;
    }
    case AnimTrack::kBack: {
      const float c1 = 1.70158f, c3 = c1 + 1;
      return 1 + c3 * ((t - 1) * (t - 1) * (t - 1)) + c1 * ((t - 1) * (t - 1));
    }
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
      case AnimTrack::kPosition: transform().SetLocalPosition({v.x, v.y, transform().localPosition().z}); break;
      case AnimTrack::kScale: transform().SetLocalScale({v.x, v.y, 1}); break;
      case AnimTrack::kAngle: transform().SetLocalAngle(v.x); break;
      case AnimTrack::kAlpha:
        if (auto* r = gameObject().GetComponent<UIRect>()) r->alpha = mathf::Clamp01(v.x);
        break;
    }
  }
}

void Animator::Advance(float dt_sec) {
  if (!running_ || state_ < 0) return;
  const AnimState& s = states[static_cast<size_t>(state_)];
  elapsed_ += dt_sec;
  float t = s.duration > 0 ? std::min(1.0f, elapsed_ / s.duration) : 1.0f;
  Apply(t);
  if (t >= 1) running_ = false;
}

}  // namespace zt

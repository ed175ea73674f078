#pragma once
// Animation controllers: named states that are short tweens of position, scale and
// alpha, and named triggers that play a state. Values are absolute.
#include <string>
#include <string_view>
#include <vector>

#include "platform/component.h"

namespace zt {

struct AnimTrack {
  enum Property { kPosition, kScale, kAlpha, kAngle } property = kAlpha;
  enum Ease { kLinear, kIn, kOut, kInOut, kBack, kPulse } ease = kOut;
  Vector3 from{}, to{};
};

struct AnimState {
  std::string name;
  float duration = 0.3f;
  std::vector<AnimTrack> tracks;
};

using AnimTriggers = std::vector<std::pair<std::string, std::string>>;  // trigger -> state

class Animator : public Component {
 public:
  std::vector<AnimState> states;
  AnimTriggers triggers;
  std::string initial;       // a state whose end values hold from creation, if any
  std::string playOnEnable;  // a state played at every activation, if any

  /// Starts the named state from its beginning; an unknown name does nothing but log.
  void Play(std::string_view state);
  void SetTrigger(std::string_view trigger);
  /// The state playing or last played, empty if none.
  std::string_view current() const;
  float progress() const { return elapsed_; }

  void OnCreate() override;
  void OnEnable() override;
  /// Advances the tween; the engine calls it once per frame.
  void Advance(float dt_sec);
  static void Describe(TypeBuilder<Animator>& t);

 private:
  void Apply(float t);
  int state_ = -1;
  float elapsed_ = 0;
  bool running_ = false;
};

/// Hides its object a fixed time after each activation (notices that come and go).
class HideAfter : public Component {
 public:
  float seconds = 2;
  void OnEnable() override { left_ = seconds; }
  /// Counts down; the engine calls it once per frame.
  void Advance(float dt_sec);
  static void Describe(TypeBuilder<HideAfter>& t);

 private:
  float left_ = 0;
};

}  // namespace zt

#pragma once
// The motion rules the car and its shadow share, so the two can never drift apart.
#include "platform/component.h"

namespace zt::steering {

/// A z angle as the platform reports it, in [0, 360), as the signed steering angle.
inline float FetchAngle(float angle, int angle_in_degrees) {
  if (angle >= 270 && angle < 360) return angle - 360;
  if (angle > 90 && angle < 270)
    return mathf::Clamp(angle, static_cast<float>(-angle_in_degrees), static_cast<float>(angle_in_degrees));
  return angle;
}

/// One step forward along the up direction at `speed` world units per second.
inline void MoveForward(Transform& t, float speed, float dt_sec) {
  t.SetPosition(t.position() + t.up() * (speed * dt_sec));
}

/// One step of the heading toward +angle_in_degrees while held, -angle_in_degrees
/// while released, closing the same share of the difference every step.
inline void ChangeDirection(Transform& t, bool held, int angle_in_degrees, float dt_sec) {
  float current = FetchAngle(t.eulerAngles().z, angle_in_degrees);
  float target = held ? static_cast<float>(angle_in_degrees) : static_cast<float>(-angle_in_degrees);
  t.SetEulerAngles({0, 0, current + (target - current) * mathf::Clamp01(6.0f * dt_sec)});
}

}  // namespace zt::steering

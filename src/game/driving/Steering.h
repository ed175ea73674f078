#pragma once
// The car's motion rule, shared by the car, its shadow and the bot's planning, so none
// of them can drift from the others.
#include "platform/component.h"

namespace zt::steering {

/// Where a car is and where it points: `heading` is the z angle in degrees as its
/// transform stores it.
struct Pose {
  Vector2 position;
  float heading = 0;
};

/// A z angle as the platform reports it, in [0, 360), as the signed steering angle.
inline float FetchAngle(float angle, int angle_in_degrees) {
  if (angle >= 270 && angle < 360) return angle - 360;
  if (angle > 90 && angle < 270)
    return mathf::Clamp(angle, static_cast<float>(-angle_in_degrees), static_cast<float>(angle_in_degrees));
  return angle;
}

/// The speed after one step of the start's ramp towards `top`.
inline float Ramp(float speed, float top, float per_step) { return speed < top ? speed + per_step : speed; }

/// One step: forward along the old heading at `speed` world units per second, then the
/// heading turned toward +angle_in_degrees while held, -angle_in_degrees while released,
/// closing the same share of the difference every step.
inline Pose Step(Pose p, float speed, bool held, int angle_in_degrees, float dt_sec) {
  p.position = p.position + mathf::UpOf(p.heading) * (speed * dt_sec);
  float current = FetchAngle(mathf::NormalizeAngle(p.heading), angle_in_degrees);
  float target = held ? static_cast<float>(angle_in_degrees) : static_cast<float>(-angle_in_degrees);
  p.heading = current + (target - current) * mathf::Clamp01(6.0f * dt_sec);
  return p;
}

/// Step for an object's transform.
inline void Step(Transform& t, float speed, bool held, int angle_in_degrees, float dt_sec) {
  Vector3 at = t.position();
  Pose next = Step({{at.x, at.y}, t.angle()}, speed, held, angle_in_degrees, dt_sec);
  t.SetPosition({next.position.x, next.position.y, at.z});
  t.SetEulerAngles({0, 0, next.heading});
}

}  // namespace zt::steering

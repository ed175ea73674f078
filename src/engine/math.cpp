/*
 * Moves a point towards a target with a damped spring, carrying the speed between calls in the
 * caller's velocity.
 */
#include "platform/math.h"

namespace zt::mathf {

// The critically damped spring of Game Programming Gems 4 (ch. 1.10), as games use it.
Vector3 SmoothDamp(Vector3 current, Vector3 target, Vector3& velocity, float smooth_time, float dt_sec,
                   float max_speed) {
  smooth_time = std::max(0.0001f, smooth_time);
  float omega = 2.0f / smooth_time;
  float x = omega * dt_sec;
  // Approximates e^-x with a polynomial: x = 0.1 gives about 0.905.
  float exp = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
  Vector3 change = current - target;
  Vector3 original_to = target;
  float max_change = max_speed * smooth_time;
  float len2 = change.x * change.x + change.y * change.y + change.z * change.z;
  if (len2 > max_change * max_change) change = change * (max_change / std::sqrt(len2));
  target = current - change;
  Vector3 temp = (velocity + change * omega) * dt_sec;
  velocity = (velocity - temp * omega) * exp;
  Vector3 output = target + (change + temp) * exp;
  // Never overshoot the target.
  Vector3 a = original_to - current, b = output - original_to;
  // A positive dot product means output passed the real target: from 0 towards 10, reaching 10.5
  // gives 10 * 0.5.
  if (a.x * b.x + a.y * b.y + a.z * b.z > 0) {
    output = original_to;
    velocity = dt_sec > 0 ? (output - original_to) * (1.0f / dt_sec) : Vector3{};
  }
  return output;
}

}  // namespace zt::mathf

#pragma once
// Vectors, colours and the number helpers the game's rules are written in.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>

#include "compat.h"

namespace zt {

constexpr float kRad2Deg = 57.29578f;
constexpr float kDeg2Rad = 0.017453292f;

struct Vector2 {
  float x = 0, y = 0;
  friend Vector2 operator+(Vector2 a, Vector2 b) { return {a.x + b.x, a.y + b.y}; }
  friend Vector2 operator-(Vector2 a, Vector2 b) { return {a.x - b.x, a.y - b.y}; }
  friend Vector2 operator*(Vector2 a, float s) { return {a.x * s, a.y * s}; }
  friend bool operator==(Vector2, Vector2) = default;
};

struct Vector3 {
  float x = 0, y = 0, z = 0;
  friend Vector3 operator+(Vector3 a, Vector3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
  friend Vector3 operator-(Vector3 a, Vector3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
  friend Vector3 operator*(Vector3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
  friend bool operator==(Vector3, Vector3) = default;
  float magnitude() const { return std::sqrt(x * x + y * y + z * z); }
};

struct Color {
  float r = 1, g = 1, b = 1, a = 1;
  friend Color operator*(Color p, Color q) { return {p.r * q.r, p.g * q.g, p.b * q.b, p.a * q.a}; }
  /// Equal within 1e-5: the squared distance of the four channels is below 1e-10.
  friend bool operator==(Color p, Color q) {
    float dr = p.r - q.r, dg = p.g - q.g, db = p.b - q.b, da = p.a - q.a;
    return dr * dr + dg * dg + db * db + da * da < 9.99999944e-11f;
  }
};

namespace mathf {

inline float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
inline int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }
inline float Clamp01(float v) { return Clamp(v, 0.0f, 1.0f); }

/// Linear interpolation with the factor clamped to [0, 1].
inline float Lerp(float a, float b, float t) { return a + (b - a) * Clamp01(t); }
inline Vector3 Lerp(Vector3 a, Vector3 b, float t) {
  t = Clamp01(t);
  return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}
inline Color Lerp(Color a, Color b, float t) {
  t = Clamp01(t);
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

/// Sine and cosine of an angle in radians, the same on every build: the platforms' maths
/// libraries round differently in the last bit, and runs must replay bit for bit. Worked in
/// doubles (reduction by pi/2 in two parts, then series to 1e-17 on [-pi/4, pi/4]), so the
/// float that comes out is the correctly rounded one nearly always.
struct SinCosPair {
  float sin, cos;
};
inline SinCosPair SinCos(float radians) {
  if (!(std::abs(radians) < INFINITY)) return {radians - radians, radians - radians};  // NaN
  if (radians == 0) return {radians, 1};  // keeps the sign of -0
  const double x = radians;
  const double k = std::floor(x * 0.63661977236758134 + 0.5);  // nearest multiple of pi/2
  const double r = (x - k * 1.5707963267948966) - k * 6.123233995736766e-17;
  const double z = r * r;
  const double s = r + r * z * (-1.0 / 6 + z * (1.0 / 120 + z * (-1.0 / 5040 + z * (1.0 / 362880 +
                   z * (-1.0 / 39916800 + z * (1.0 / 6227020800 + z * (-1.0 / 1307674368000)))))));
  const double c = 1 + z * (-0.5 + z * (1.0 / 24 + z * (-1.0 / 720 + z * (1.0 / 40320 + z * (-1.0 / 3628800 +
                   z * (1.0 / 479001600 + z * (-1.0 / 87178291200 + z * (1.0 / 20922789888000))))))));
  const double q = k - 4 * std::floor(k * 0.25);  // quadrant, 0..3, exact
  if (q == 0) return {static_cast<float>(s), static_cast<float>(c)};
  if (q == 1) return {static_cast<float>(c), static_cast<float>(-s)};
  if (q == 2) return {static_cast<float>(-s), static_cast<float>(-c)};
  return {static_cast<float>(-c), static_cast<float>(s)};
}
inline float Sin(float radians) { return SinCos(radians).sin; }
inline float Cos(float radians) { return SinCos(radians).cos; }

/// The +y axis turned counter-clockwise by `degrees`: where a heading points.
inline Vector2 UpOf(float degrees) {
  SinCosPair sc = SinCos(degrees * kDeg2Rad);
  return {-sc.sin, sc.cos};
}

/// atan2 in radians, within 3e-7 of the exact value: the library's float atan2 costs
/// several times as much, every tail segment takes one each step, and its last bit differs
/// between builds. Zeros, infinities and NaN go to the library, whose answers for them
/// (signed zeros and multiples of pi/4) are fixed by the standard and the same everywhere.
inline float Atan2(float y, float x) {
  float ax = std::abs(x), ay = std::abs(y);
  if (!(ax > 0 || ay > 0) || !(ax + ay < INFINITY)) return std::atan2(y, x);
  constexpr float kPi = 3.14159265f, kHalfPi = 1.57079633f, kQuarterPi = 0.785398163f;
  bool steep = ay > ax;
  float t = steep ? ax / ay : ay / ax;  // in [0, 1]
  float base = 0;
  if (t > 0.414213562f) {  // tan(pi / 8): fold [tan(pi/8), 1] onto [-tan(pi/8), 0]
    t = (t - 1) / (t + 1);
    base = kQuarterPi;
  }
  float z = t * t;
  float r = base + ((((8.05374449538e-2f * z - 1.38776856032e-1f) * z + 1.99777106478e-1f) * z -
                     3.33329491539e-1f) * z * t + t);
  if (steep) r = kHalfPi - r;
  if (x < 0) r = kPi - r;
  return std::signbit(y) ? -r : r;
}

/// What a spring's step depends on besides its state: the smoothing time and the step
/// length. Kept by callers that step a spring every physics step with the same two.
struct SmoothDampRate {
  float smooth_time = -1, dt_sec = -1;  // as given
  float time = 0, omega = 0, exp = 0;
  bool planar = false;  // a step of finite length, not negative: see OnPlane

  void Set(float smooth_time_in, float dt_in) {
    if (smooth_time_in == smooth_time && dt_in == dt_sec) return;
    smooth_time = smooth_time_in;
    dt_sec = dt_in;
    planar = dt_in >= 0 && dt_in < INFINITY;
    time = std::max(0.0001f, smooth_time_in);
    omega = 2.0f / time;
    float x = omega * dt_in;
    exp = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
  }
};

/// Whether a spring step may leave z out: current and target at the same finite z (not
/// -0, whose sum comes out +0) and no speed along z (+0). With a planar rate the full sum
/// then gives z exactly back and the speed +0 again, and adds +0 to the overshoot test.
inline bool OnPlane(Vector3 current, Vector3 target, Vector3 velocity) {
  uint32_t z = std::bit_cast<uint32_t>(current.z);
  return z == std::bit_cast<uint32_t>(target.z) && std::bit_cast<uint32_t>(velocity.z) == 0 && z != 0x80000000u &&
         (z & 0x7f800000u) != 0x7f800000u;
}

/// Critically damped spring toward target with angular frequency 2 / smooth_time;
/// never overshoots. velocity carries the spring's state between calls. The spring of
/// Game Programming Gems 4 (ch. 1.10), as games use it.
inline Vector3 SmoothDamp(Vector3 current, Vector3 target, Vector3& velocity, const SmoothDampRate& k,
                          float max_speed = INFINITY) {
  const float dt_sec = k.dt_sec, omega = k.omega, exp = k.exp;
  Vector3 original_to = target;
  if (max_speed == INFINITY && k.planar && OnPlane(current, target, velocity)) {
    // z stays put and its speed +0, exactly as the full sum would leave them.
    float cx = current.x - target.x, cy = current.y - target.y;
    float tx = current.x - cx, ty = current.y - cy;
    float qx = (velocity.x + cx * omega) * dt_sec, qy = (velocity.y + cy * omega) * dt_sec;
    velocity.x = (velocity.x - qx * omega) * exp;
    velocity.y = (velocity.y - qy * omega) * exp;
    Vector3 output{tx + (cx + qx) * exp, ty + (cy + qy) * exp, current.z};
    if ((original_to.x - current.x) * (output.x - original_to.x) + (original_to.y - current.y) * (output.y - original_to.y) >
        0) {
      output = original_to;
      velocity = dt_sec > 0 ? (output - original_to) * (1.0f / dt_sec) : Vector3{};
    }
    return output;
  }
  Vector3 change = current - target;
  if (max_speed != INFINITY) {  // no length exceeds an infinite limit: spare the test
    float max_change = max_speed * k.time;
    float len2 = change.x * change.x + change.y * change.y + change.z * change.z;
    if (len2 > max_change * max_change) change = change * (max_change / std::sqrt(len2));
  }
  target = current - change;  // in floats not always the target again; runs depend on the exact value
  Vector3 temp = (velocity + change * omega) * dt_sec;
  velocity = (velocity - temp * omega) * exp;
  Vector3 output = target + (change + temp) * exp;
  // Never overshoot the target.
  Vector3 a = original_to - current, b = output - original_to;
  if (a.x * b.x + a.y * b.y + a.z * b.z > 0) {
    output = original_to;
    velocity = dt_sec > 0 ? (output - original_to) * (1.0f / dt_sec) : Vector3{};
  }
  return output;
}

inline Vector3 SmoothDamp(Vector3 current, Vector3 target, Vector3& velocity, float smooth_time, float dt_sec,
                          float max_speed = INFINITY) {
  SmoothDampRate k;
  k.Set(smooth_time, dt_sec);
  return SmoothDamp(current, target, velocity, k, max_speed);
}

/// A z angle in degrees folded into [0, 360).
inline float NormalizeAngle(float deg) {
  // fmod is exact, so an angle within a turn either way, as nearly all are, is its own.
  float a = deg > -360.0f && deg < 360.0f ? deg : std::fmod(deg, 360.0f);
  if (a < 0) a += 360.0f;
  return a >= 360.0f ? 0.0f : a;
}

}  // namespace mathf
}  // namespace zt

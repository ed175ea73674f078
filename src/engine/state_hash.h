#pragma once
// A fingerprint of a run's state for the determinism tests: 64-bit FNV-1a over the exact
// bits of values taken in a fixed order. Bytes are fed least significant first, so the
// same state hashes the same on any machine and in any build; no std::hash, no pointer
// and no unordered walk goes in.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace zt {

class Scene;
class SettingsStore;
class Transform;

class StateHasher {
 public:
  void Byte(uint8_t b) {
    h_ ^= b;
    h_ *= 0x100000001b3ull;
  }
  void U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) Byte(static_cast<uint8_t>(v >> (8 * i)));
  }
  void U64(uint64_t v) {
    for (int i = 0; i < 8; ++i) Byte(static_cast<uint8_t>(v >> (8 * i)));
  }
  void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
  void Bool(bool v) { Byte(v ? 1 : 0); }
  /// The float's bits, except that -0 counts as 0 and every NaN as one NaN: neither is
  /// a difference in behaviour.
  void F32(float v) {
    if (v == 0) v = 0;
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    if (v != v) bits = 0x7fc00000u;
    U32(bits);
  }
  /// Length first, so "ab"+"c" and "a"+"bc" differ.
  void Str(std::string_view s) {
    U32(static_cast<uint32_t>(s.size()));
    for (char c : s) Byte(static_cast<uint8_t>(c));
  }
  /// The local position (x, y, z) and the local z angle.
  void Pose(const Transform& t);
  uint64_t value() const { return h_; }

 private:
  uint64_t h_ = 0xcbf29ce484222325ull;
};

/// Every active object of the scene: its path of names from the root and its pose. Each object is hashed alone and the object hashes are taken in
/// sorted order, so the set counts, not where the engine keeps or reuses an object; a
/// hidden object counts by its absence (its pose shows once it is shown again).
uint64_t HashSceneObjects(const Scene& scene);
/// Every stored key with its kind and value, in key order.
uint64_t HashSettings(const SettingsStore& settings);
/// Sixteen lowercase hex digits.
std::string HashHex(uint64_t h);

}  // namespace zt

/*
 * Reduces the active scene objects or the stored settings to one 64-bit number, and prints such a
 * number as hex. Both hashes take the element count first and then the elements in sorted order.
 */
#include "engine/state_hash.h"

#include <algorithm>
#include <vector>

#include "engine/scene.h"
#include "engine/settings_store.h"
#include "platform/object.h"

namespace zt {

void StateHasher::Pose(const Transform& t) {
  Vector3 p = t.localPosition();
  F32(p.x);
  F32(p.y);
  F32(p.z);
  F32(t.localAngle());
}

uint64_t HashSceneObjects(const Scene& scene) {
  std::vector<uint64_t> each;
  std::vector<const Transform*> chain;
  for (const auto& o : scene.objects()) {
    if (!o->activeInHierarchy() || scene.IsDestroyed(*o)) continue;
    chain.clear();
    for (const Transform* t = &o->transform(); t; t = t->parent()) chain.push_back(t);
    StateHasher h;
    // The chain was collected from the object upwards, so walking it backwards hashes the names
    // from the root down.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) h.Str((*it)->gameObject().name());
    h.Pose(o->transform());
    each.push_back(h.value());
  }
  // Makes the result independent of the order in scene.objects(); equal hashes stay, so identical
  // twins count twice.
  std::sort(each.begin(), each.end());
  StateHasher h;
  h.U64(each.size());
  for (uint64_t v : each) h.U64(v);
  return h.value();
}

uint64_t HashSettings(const SettingsStore& settings) {
  StateHasher h;
  const auto entries = settings.Entries();
  h.U64(entries.size());
  for (const auto& e : entries) {
    h.Str(e.key);
    h.Bool(e.is_int);
    if (e.is_int) h.I32(e.number);
    else h.Str(e.text);
  }
  return h.value();
}

std::string HashHex(uint64_t h) {
  static const char kDigits[] = "0123456789abcdef";
  std::string s(16, '0');
  for (int i = 15; i >= 0; --i, h >>= 4) s[static_cast<size_t>(i)] = kDigits[h & 15];
  return s;
}

}  // namespace zt

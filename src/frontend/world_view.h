#pragma once
// What every front end draws of the world, and where: the camera's view in pixels and
// the sprites and particle bursts in draw order. Shared so the window and the page put
// the same thing in the same place.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/scene.h"
#include "platform/particles.h"
#include "platform/render.h"

namespace zt {

struct WorldView {
  Vector3 eye;     // the world point at the picture's centre
  float k = 1;     // pixels per world unit
  float w = 0, h = 0;  // the picture, pixels

  Vector2 ToScreen(float x, float y) const { return {w * 0.5f + (x - eye.x) * k, h * 0.5f - (y - eye.y) * k}; }

  /// World units: the part of a box that the picture shows.
  struct Box {
    float x0, y0, x1, y1;
    bool empty() const { return x1 <= x0 || y1 <= y0; }
  };
  /// The shown part of the bw x bh box centred on (x, y) (a size may be negative: mirrored).
  Box Shown(float x, float y, float bw, float bh) const {
    return {std::max(x - std::abs(bw) * 0.5f, eye.x - w * 0.5f / k), std::max(y - std::abs(bh) * 0.5f, eye.y - h * 0.5f / k),
            std::min(x + std::abs(bw) * 0.5f, eye.x + w * 0.5f / k), std::min(y + std::abs(bh) * 0.5f, eye.y + h * 0.5f / k)};
  }
};

/// The camera's view over a picture of w x h pixels. `size` is half the height of a 9:16
/// screen; a taller one keeps that width (the walls stay in view) and sees more track, a
/// wider one more floor. A shake moves what is drawn, never the camera the game reads.
inline WorldView ViewOf(const Camera& cam, int w, int h) {
  WorldView v;
  v.eye = cam.transform().position() - Vector3{cam.drawOffset.x, cam.drawOffset.y, 0};
  v.k = std::min(static_cast<float>(h) / (2.0f * cam.size), static_cast<float>(w) / (2.0f * cam.size * 9.0f / 16.0f));
  v.w = static_cast<float>(w);
  v.h = static_cast<float>(h);
  return v;
}

struct DrawItem {
  int order;
  uint32_t serial;
  const void* what;  // a SpriteRenderer, or a ParticleEmitter when `particles`
  bool particles;
};

/// The active sprites and live particle bursts of the scene, by draw order, then by
/// creation order.
inline void GatherDrawItems(const Scene& scene, std::vector<DrawItem>& items) {
  items.clear();
  for (auto& o : scene.objects()) {
    if (!o->activeInHierarchy()) continue;
    for (auto& c : o->components()) {
      if (auto* sr = dynamic_cast<SpriteRenderer*>(c.get()))
        items.push_back({sr->order, o->serial(), sr, false});
      else if (auto* pe = dynamic_cast<ParticleEmitter*>(c.get()); pe && pe->alive() > 0)
        items.push_back({pe->order, o->serial(), pe, true});
    }
  }
  std::stable_sort(items.begin(), items.end(), [](const DrawItem& a, const DrawItem& b) {
    return a.order != b.order ? a.order < b.order : a.serial < b.serial;
  });
}

}  // namespace zt

#pragma once
// What every front end draws of the world, and where: the camera's view in pixels and
// the sprites and particle bursts in draw order. Shared so the window and the page put
// the same thing in the same place.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/scene.h"
#include "engine/ui_layout.h"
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
  /// Whether something centred on `c` (pixels) and reaching `reach` pixels from it misses
  /// the picture; such things are not drawn.
  bool Misses(Vector2 c, float reach) const { return c.x + reach < 0 || c.x - reach > w || c.y + reach < 0 || c.y - reach > h; }
};

/// Below this opacity a colour draws nothing.
inline bool SeeThrough(Color c) { return c.a <= 0.004f; }

/// A sprite as it lands on the picture: its centre and size in pixels, its turn on screen
/// in degrees (clockwise, as screens turn), and whether its picture is mirrored.
struct SpriteOnScreen {
  Vector2 centre;
  float w = 0, h = 0;
  float angle = 0;
  bool flip_x = false, flip_y = false;
};

/// Where a sprite that is not tiled shows; false when it misses the picture.
inline bool PlaceSprite(const SpriteRenderer& sr, const WorldView& view, SpriteOnScreen& out) {
  const Transform& tr = sr.transform();
  const Vector3 p = tr.position(), scale = tr.lossyScale();
  const float sw = sr.size.x * scale.x, sh = sr.size.y * scale.y;
  out.centre = view.ToScreen(p.x, p.y);
  out.w = std::abs(sw) * view.k;
  out.h = std::abs(sh) * view.k;
  // The world turns counter-clockwise for a positive angle, the screen clockwise.
  out.angle = -tr.angle();
  out.flip_x = sw < 0;
  out.flip_y = sh < 0;
  return !view.Misses(out.centre, 0.5f * std::sqrt(out.w * out.w + out.h * out.h));
}

/// The tiles of a tiled sprite that the picture shows, one picture per world unit fixed to
/// the world (so the floor scrolls past), as pixel rects with whole-pixel edges so
/// neighbours leave no seams: draw(left, top, width, height).
template <class Draw> void ForEachTile(const SpriteRenderer& sr, const WorldView& view, Draw&& draw) {
  const Transform& tr = sr.transform();
  const Vector3 p = tr.position(), scale = tr.lossyScale();
  const WorldView::Box shown = view.Shown(p.x, p.y, sr.size.x * scale.x, sr.size.y * scale.y);
  if (shown.empty()) return;
  for (float ty = std::floor(shown.y0); ty < shown.y1; ty += 1) {
    for (float tx = std::floor(shown.x0); tx < shown.x1; tx += 1) {
      const Vector2 s = view.ToScreen(tx, ty + 1);
      const float l = std::floor(s.x), top = std::floor(s.y);
      draw(l, top, std::floor(s.x + view.k) + 1 - l, std::floor(s.y + view.k) + 1 - top);
    }
  }
}

/// The shown particles of a burst as squares: draw(left, top, size, colour), in pixels.
template <class Draw> void ForEachParticle(const ParticleEmitter& pe, const WorldView& view, Draw&& draw) {
  const Vector3 origin = pe.world ? Vector3{} : pe.transform().position();
  const auto& ps = pe.particles();
  for (int i = 0; i < pe.alive(); ++i) {
    const Particle& q = ps[static_cast<size_t>(i)];
    const float life = q.life > 0 ? q.age / q.life : 1;
    const Color c = mathf::Lerp(pe.startColor, pe.endColor, life);
    const float size = mathf::Lerp(pe.startSize, pe.endSize, life) * view.k;
    const Vector2 s = view.ToScreen(origin.x + q.pos.x, origin.y + q.pos.y);
    if (SeeThrough(c) || view.Misses(s, size)) continue;
    draw(s.x - size * 0.5f, s.y - size * 0.5f, size, c);
  }
}

/// A landscape picture shows the world beside the play field, dimmed towards the edges in
/// bands: band(x, width, alpha) for the left band; the right one mirrors it.
template <class Band> void ForEachSideBand(const CanvasFrame& frame, Band&& band) {
  const float side = (frame.view.x - frame.canvas.x) * 0.5f * frame.px_per_unit;
  if (side < 1) return;
  const int bands = 16;
  for (int i = 0; i < bands; ++i) {
    const float a = 0.35f + 0.4f * static_cast<float>(i) / (bands - 1);
    band(side * static_cast<float>(bands - 1 - i) / bands, side / bands + 1, a);
  }
}

/// The colour of the dimmed side bands, before their alpha.
inline constexpr Color kSideBandColor{2 / 255.0f, 3 / 255.0f, 10 / 255.0f, 1};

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

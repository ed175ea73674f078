/*
 * Pure arithmetic for placing pictures and text on whole pixels. Edges are rounded rather than
 * sizes, so neighbours that share an edge meet exactly.
 */
#include "frontend/sdl/draw_rules.h"

#include <algorithm>
#include <cmath>

namespace zt {

namespace {
int Px(float v) { return static_cast<int>(std::lround(v)); }
}  // namespace

SDL_Rect SnapToPixels(const SDL_FRect& r) {
  // For x 10.4 and width 5.2 the edges round to 10 and 16, giving width 6 where rounding the width
  // alone gives 5.
  const int x0 = Px(r.x), y0 = Px(r.y), x1 = Px(r.x + r.w), y1 = Px(r.y + r.h);
  return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

SDL_Rect Intersection(const SDL_Rect& a, const SDL_Rect& b) {
  const int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  const int x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
  if (x1 <= x0 || y1 <= y0) return {x0, y0, 0, 0};
  return {x0, y0, x1 - x0, y1 - y0};
}

int NineSlice(int pic_w, int pic_h, const SDL_FRect& dst, float px_per_unit, SlicePiece out[9]) {
  const int cw = pic_w / 4, ch = pic_h / 4;
  float dcw = static_cast<float>(cw) * px_per_unit, dch = static_cast<float>(ch) * px_per_unit;
  // Shrinks both corner sizes by one factor so two fit each way: 40-pixel corners in a rect 60
  // wide give 0.75, thus 30 each.
  const float fit = std::min({1.0f, dst.w * 0.5f / std::max(dcw, 1.0f), dst.h * 0.5f / std::max(dch, 1.0f)});
  dcw *= fit;
  dch *= fit;
  const int sx[4] = {0, cw, pic_w - cw, pic_w}, sy[4] = {0, ch, pic_h - ch, pic_h};
  // Rounded once: the right edge of one piece is the left edge of the next.
  int dx[4] = {Px(dst.x), Px(dst.x + dcw), Px(dst.x + dst.w - dcw), Px(dst.x + dst.w)};
  int dy[4] = {Px(dst.y), Px(dst.y + dch), Px(dst.y + dst.h - dch), Px(dst.y + dst.h)};
  // Keeps the edges in order, so a crossed pair becomes an empty piece, which is skipped below.
  for (int i = 1; i < 4; ++i) {
    dx[i] = std::max(dx[i], dx[i - 1]);
    dy[i] = std::max(dy[i], dy[i - 1]);
  }
  int n = 0;
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) {
      SlicePiece p{{sx[i], sy[j], sx[i + 1] - sx[i], sy[j + 1] - sy[j]}, {dx[i], dy[j], dx[i + 1] - dx[i], dy[j + 1] - dy[j]}};
      if (p.src.w <= 0 || p.src.h <= 0 || p.dst.w <= 0 || p.dst.h <= 0) continue;
      out[n++] = p;
    }
  return n;
}

float TextFit(float text_w, float rect_w, int font_px) {
  if (text_w <= rect_w || rect_w <= 0 || text_w <= 0) return 1;
  // A 26-pixel font has a floor of 0.5, so text 300 wide in a rect of 100 gets 0.5, not 0.33, and
  // overruns it.
  const float floor_fit = std::min(1.0f, static_cast<float>(kMinTextPx) / static_cast<float>(std::max(font_px, 1)));
  return std::max(rect_w / text_w, floor_fit);
}

}  // namespace zt

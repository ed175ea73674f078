#pragma once
// The rules the user interface is drawn by, apart from any renderer so that every front
// end follows the same ones: where the nine pieces of stretched panel art go, how a
// clipping parent cuts its children, and the smallest text on screen.
#include <SDL_rect.h>

namespace zt {

/// One piece of a stretched picture: from `src` (picture pixels) to `dst` (screen pixels).
struct SlicePiece {
  SDL_Rect src, dst;
};

/// The pieces of a `pic_w` x `pic_h` picture stretched over `dst`: its outer quarter on
/// each side keeps its size at `px_per_unit` (smaller where the rect is too small for
/// two of them), the middle stretches. Each of the four column and row edges is rounded
/// to a whole pixel once and shared by the pieces on both sides, so the pieces join
/// without a gap, and cover without overlap, at any scale. Returns the count (up to 9).
int NineSlice(int pic_w, int pic_h, const SDL_FRect& dst, float px_per_unit, SlicePiece out[9]);

/// The whole pixels a rect covers, each edge rounded to the nearest pixel edge.
SDL_Rect SnapToPixels(const SDL_FRect& r);
/// What two rects share; w and h are 0 when nothing.
SDL_Rect Intersection(const SDL_Rect& a, const SDL_Rect& b);

/// No text is drawn shorter than this (font pixels), however small the window: a label
/// that would be shrunk further, to fit its rect or the screen, keeps this size.
constexpr int kMinTextPx = 13;

/// The factor a label's text of `text_w` pixels is scaled by to fit `rect_w` pixels,
/// drawn from a font of `font_px` pixels: never below kMinTextPx.
float TextFit(float text_w, float rect_w, int font_px);

}  // namespace zt

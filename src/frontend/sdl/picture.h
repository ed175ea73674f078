#pragma once
// A picture that blends itself straight into a software renderer's surface with the same
// arithmetic as SDL's own blits, so it looks the same whichever way it is drawn. SDL works
// out every pixel; a picture knows each row's runs of clear and of solid pixels, skips the
// first and copies the second, and does the arithmetic only on the edges between.
#include <SDL.h>

#include <cstdint>
#include <vector>

namespace zt {

class Picture {
 public:
  Picture() = default;
  /// `pixels`: w x h of ARGB8888, row after row.
  Picture(int w, int h, std::vector<Uint32> pixels);
  /// A copy of `s` in ARGB8888; empty if it cannot be converted.
  static Picture FromSurface(SDL_Surface* s);

  int w() const { return w_; }
  int h() const { return h_; }
  bool empty() const { return w_ == 0 || h_ == 0; }
  const std::vector<Uint32>& pixels() const { return pixels_; }

  /// This picture stretched to w x h with SDL's linear filter, as SDL stretches a copy
  /// before blending it.
  Picture Scaled(int w, int h) const;

  /// True if BlendOnto can draw into `dst` (ARGB8888, or RGB888 whose spare byte is unused).
  static bool CanBlendInto(const SDL_Surface* dst);
  /// Blends the picture onto `dst` with its top left corner at (x, y), clipped to `dst`
  /// (and to `clip` when given), as SDL_BlitSurface does from a surface with blend mode
  /// BLEND modulated by `mod`.
  void BlendOnto(SDL_Surface* dst, int x, int y, SDL_Color mod, const SDL_Rect* clip = nullptr) const;

 private:
  struct Run {
    int x, n;  // first pixel and length, within the row
    bool solid;  // every pixel fully opaque; otherwise some are partly transparent
  };
  int w_ = 0, h_ = 0;
  std::vector<Uint32> pixels_;
  std::vector<Run> runs_;  // the pixels that are not fully transparent, row by row
  std::vector<uint32_t> row_runs_;  // row y's runs are [row_runs_[y], row_runs_[y + 1])
};

}  // namespace zt

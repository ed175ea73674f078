/*
 * Stores ARGB pixels with an index of their non-clear runs, and blends them onto a surface by
 * walking that index. The constructor builds the index, and FromSurface and Scaled both finish
 * through it, so a new set of pixels gets runs of its own. BlendOnto clips first, then picks for
 * each run the cheapest loop that the run and the modulation allow. It tests neither format nor
 * locking itself: CanBlendInto answers that and has to hold beforehand.
 */
#include "frontend/sdl/picture.h"

#include <algorithm>
#include <cstring>

namespace zt {

namespace {

inline Uint32 Channel(Uint32 p, int shift) { return (p >> shift) & 0xFF; }

// SDL's blend without modulation, for partly transparent pixels: each channel scaled by
// alpha and by 255 - alpha, each rounded down by a shift, as SDL's per-pixel alpha blitter does.
inline Uint32 BlendPlain(Uint32 s, Uint32 d) {
  // White over white at alpha 128 gives 127 + 126 = 253, not 255: the shift divides by 256 and
  // each half rounds down. Exact division here would no longer match SDL. The two halves never add
  // up to more than 255, so no channel carries into its neighbour.
  const Uint32 a = s >> 24, na = 255 - a;
  Uint32 out = (((a * 255) >> 8) + ((Channel(d, 24) * na) >> 8)) << 24;
  for (int shift : {16, 8, 0}) out |= (((Channel(s, shift) * a) >> 8) + ((Channel(d, shift) * na) >> 8)) << shift;
  return out;
}

// SDL's blend with colour and alpha modulation: every step divides by 255 exactly.
struct Modulated {
  Uint32 r, g, b, a;
  Uint32 operator()(Uint32 s, Uint32 d) const {
    // Colour is modulated first, then scaled by the combined alpha: a pixel alpha of 128 under a
    // modulation of 128 gives sa = 64. The branches for 0 and 255 only save work, as the full
    // formula gives the same result there.
    Uint32 sr = Channel(s, 16) * r / 255, sg = Channel(s, 8) * g / 255, sb = Channel(s, 0) * b / 255;
    const Uint32 sa = Channel(s, 24) * a / 255;
    if (sa == 0) return d;
    if (sa < 255) {
      sr = sr * sa / 255;
      sg = sg * sa / 255;
      sb = sb * sa / 255;
    }
    const Uint32 na = 255 - sa;
    return (sa + na * Channel(d, 24) / 255) << 24 | (sr + na * Channel(d, 16) / 255) << 16 |
           (sg + na * Channel(d, 8) / 255) << 8 | (sb + na * Channel(d, 0) / 255);
  }
};

}  // namespace

// Expects w * h pixels. A row with alphas 0, 0, 255, 255, 90 yields the runs {2, 2, solid} and {4,
// 1, not solid}; clear pixels get no entry.
Picture::Picture(int w, int h, std::vector<Uint32> pixels) : w_(w), h_(h), pixels_(std::move(pixels)) {
  row_runs_.reserve(static_cast<size_t>(h) + 1);
  for (int y = 0; y < h; ++y) {
    row_runs_.push_back(static_cast<uint32_t>(runs_.size()));
    const Uint32* row = pixels_.data() + static_cast<size_t>(y) * static_cast<size_t>(w);
    for (int x = 0; x < w;) {
      const Uint32 a = row[x] >> 24;
      int end = x + 1;
      if (a == 0) {
        while (end < w && (row[end] >> 24) == 0) ++end;
      } else {
        const bool solid = a == 255;
        while (end < w && (row[end] >> 24) != 0 && ((row[end] >> 24) == 255) == solid) ++end;
        runs_.push_back({x, end - x, solid});
      }
      x = end;
    }
  }
  // One extra entry closes the last row, so BlendOnto can read entry y + 1 for every row.
  row_runs_.push_back(static_cast<uint32_t>(runs_.size()));
}

Picture Picture::FromSurface(SDL_Surface* s) {
  SDL_Surface* argb =
      s->format->format == SDL_PIXELFORMAT_ARGB8888 ? s : SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
  if (!argb) return {};
  // Rows are copied one at a time because the surface's pitch may be wider than w * 4 bytes, while
  // a picture's rows are packed.
  std::vector<Uint32> px(static_cast<size_t>(argb->w) * static_cast<size_t>(argb->h));
  SDL_LockSurface(argb);
  for (int y = 0; y < argb->h; ++y)
    std::memcpy(px.data() + static_cast<size_t>(y) * static_cast<size_t>(argb->w),
                static_cast<const Uint8*>(argb->pixels) + static_cast<ptrdiff_t>(y) * argb->pitch,
                static_cast<size_t>(argb->w) * 4);
  SDL_UnlockSurface(argb);
  Picture p(argb->w, argb->h, std::move(px));
  // Only a converted copy is freed here; the surface passed in stays the caller's.
  if (argb != s) SDL_FreeSurface(argb);
  return p;
}

Picture Picture::Scaled(int w, int h) const {
  if (empty() || w <= 0 || h <= 0) return {};
  // SDL only reads the source, whatever the signature says.
  SDL_Surface* src = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<Uint32*>(pixels_.data()), w_, h_, 32, w_ * 4,
                                                        SDL_PIXELFORMAT_ARGB8888);
  // Both surfaces merely wrap the vectors' memory, so px must outlive dst, and freeing the
  // surfaces leaves the pixels in place.
  std::vector<Uint32> px(static_cast<size_t>(w) * static_cast<size_t>(h));
  SDL_Surface* dst = SDL_CreateRGBSurfaceWithFormatFrom(px.data(), w, h, 32, w * 4, SDL_PIXELFORMAT_ARGB8888);
  const bool ok = src && dst && SDL_SoftStretchLinear(src, nullptr, dst, nullptr) == 0;
  SDL_FreeSurface(src);
  SDL_FreeSurface(dst);
  return ok ? Picture(w, h, std::move(px)) : Picture();
}

bool Picture::CanBlendInto(const SDL_Surface* dst) {
  // BlendOnto writes to the pixels without locking, so a surface that needs a lock is refused.
  return dst && !SDL_MUSTLOCK(dst) &&
         (dst->format->format == SDL_PIXELFORMAT_ARGB8888 || dst->format->format == SDL_PIXELFORMAT_RGB888);
}

void Picture::BlendOnto(SDL_Surface* dst, int x, int y, SDL_Color mod, const SDL_Rect* clip) const {
  int cx0 = 0, cy0 = 0, cx1 = dst->w, cy1 = dst->h;
  if (clip) {
    cx0 = std::max(cx0, clip->x);
    cy0 = std::max(cy0, clip->y);
    cx1 = std::min(cx1, clip->x + clip->w);
    cy1 = std::min(cy1, clip->y + clip->h);
  }
  // The clip box moves from target to picture coordinates. A picture 50 wide at x = -20 on a
  // target 100 wide gives x0 = 20 and x1 = 50, which land on columns 0 to 29.
  const int y0 = std::max(0, cy0 - y), y1 = std::min(h_, cy1 - y);
  const int x0 = std::max(0, cx0 - x), x1 = std::min(w_, cx1 - x);
  if (y0 >= y1 || x0 >= x1) return;
  // The AND is 255 only when all four values are 255, that is, with no modulation.
  const bool plain = (mod.r & mod.g & mod.b & mod.a) == 255;
  const Modulated blend{mod.r, mod.g, mod.b, mod.a};
  // A solid pixel modulated by colour only becomes that colour, fully opaque.
  const bool solid_stays = mod.a == 255;
  const Uint32 mr = mod.r, mg = mod.g, mb = mod.b;
  for (int sy = y0; sy < y1; ++sy) {
    const Uint32* src = pixels_.data() + static_cast<size_t>(sy) * static_cast<size_t>(w_);
    Uint8* dst_row = static_cast<Uint8*>(dst->pixels) + static_cast<ptrdiff_t>(sy + y) * dst->pitch;
    // Shifted by x so that one index k addresses the same pixel in source and target.
    Uint32* out = reinterpret_cast<Uint32*>(dst_row) + x;
    for (uint32_t i = row_runs_[static_cast<size_t>(sy)]; i < row_runs_[static_cast<size_t>(sy) + 1]; ++i) {
      const Run& r = runs_[i];
      // A run may reach past the clip on either side, so it is cut to the visible columns before
      // any loop uses it.
      const int a = std::max(r.x, x0), b = std::min(r.x + r.n, x1);
      if (a >= b) continue;
      if (r.solid && plain) {
        std::memcpy(out + a, src + a, static_cast<size_t>(b - a) * 4);
      } else if (r.solid && solid_stays) {
        // Kept free of branches and tables so that it compiles to vector instructions.
        for (int k = a; k < b; ++k) {
          const Uint32 s = src[k];
          out[k] = 0xFF000000u | (Channel(s, 16) * mr / 255) << 16 | (Channel(s, 8) * mg / 255) << 8 |
                   (Channel(s, 0) * mb / 255);
        }
      } else if (plain) {
        for (int k = a; k < b; ++k) out[k] = BlendPlain(src[k], out[k]);
      } else {
        // Takes partly transparent runs under any modulation, and solid runs too once mod.a is
        // below 255.
        for (int k = a; k < b; ++k) out[k] = blend(src[k], out[k]);
      }
    }
  }
}

}  // namespace zt

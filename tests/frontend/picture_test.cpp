// A picture blended by hand must give exactly the pixels SDL's own blit gives, for every
// source alpha and colour, every modulation the renderer uses, and wherever it is clipped:
// the renderer mixes both ways of drawing in one frame.
#include <gtest/gtest.h>

#ifdef ZIGTAIL_HAS_FRONTEND
#include <SDL.h>

#include <memory>
#include <vector>

#include "frontend/sdl/picture.h"

namespace zt {
namespace {

using SurfacePtr = std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)>;

SurfacePtr NewSurface(int w, int h, Uint32 format) {
  return SurfacePtr(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, format), &SDL_FreeSurface);
}

// A 300 x 600 destination inside a larger buffer, so that drawing past its edges shows.
struct Destination {
  static constexpr int kW = 300, kH = 600, kMargin = 40, kPitchPx = kW + 2 * kMargin;
  std::vector<Uint32> buffer = std::vector<Uint32>(static_cast<size_t>(kPitchPx) * (kH + 2 * kMargin));
  SurfacePtr surface;
  explicit Destination(Uint32 format)
      : surface(SDL_CreateRGBSurfaceWithFormatFrom(buffer.data() + kMargin * kPitchPx + kMargin, kW, kH, 32,
                                                   kPitchPx * 4, format),
                &SDL_FreeSurface) {
    for (size_t i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<Uint32>(i * 2654435761u);
  }
};

Uint32& At(SDL_Surface* s, int x, int y) {
  return reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + y * s->pitch)[x];
}

// The top half holds every alpha (across) with a colour per row; the bottom half clear,
// solid and partly clear runs of four, so each row mixes the three kinds of run.
std::vector<Uint32> SourcePixels() {
  std::vector<Uint32> px(256 * 512);
  for (Uint32 y = 0; y < 512; ++y)
    for (Uint32 x = 0; x < 256; ++x) {
      Uint32 a = x;
      if (y >= 256) a = (x / 4 + y) % 3 == 0 ? 0 : (x / 4 + y) % 3 == 1 ? 255 : x;
      px[y * 256 + x] = a << 24 | (y & 255) << 16 | (255 - (y & 255)) << 8 | ((y * 7 + x) & 255);
    }
  return px;
}

struct Case {
  const char* name;
  SDL_Color mod;
  Uint32 dst_format;
  int x, y;  // where the picture's corner goes on a 300 x 600 destination
};

TEST(Picture, BlendsExactlyAsSdlBlitsAndClipsTheSame) {
  const Case cases[] = {
      {"plain", {255, 255, 255, 255}, SDL_PIXELFORMAT_ARGB8888, 20, 40},
      {"tinted", {230, 90, 110, 255}, SDL_PIXELFORMAT_ARGB8888, 20, 40},
      {"faded", {255, 255, 255, 128}, SDL_PIXELFORMAT_ARGB8888, 20, 40},
      {"tinted and faded", {200, 100, 50, 77}, SDL_PIXELFORMAT_ARGB8888, 20, 40},
      {"black", {0, 0, 0, 255}, SDL_PIXELFORMAT_ARGB8888, 20, 40},
      {"one channel off white", {255, 255, 254, 255}, SDL_PIXELFORMAT_ARGB8888, 20, 40},
      {"invisible", {255, 255, 255, 0}, SDL_PIXELFORMAT_ARGB8888, 20, 40},
      {"plain into a window's format", {255, 255, 255, 255}, SDL_PIXELFORMAT_RGB888, 20, 40},
      {"tinted into a window's format", {230, 90, 110, 200}, SDL_PIXELFORMAT_RGB888, 20, 40},
      {"over the top left corner", {230, 90, 110, 255}, SDL_PIXELFORMAT_ARGB8888, -37, -101},
      {"over the bottom right corner", {255, 255, 255, 255}, SDL_PIXELFORMAT_ARGB8888, 123, 333},
      {"wholly outside", {230, 90, 110, 255}, SDL_PIXELFORMAT_ARGB8888, 300, 0},
  };
  const std::vector<Uint32> source = SourcePixels();
  const Picture picture(256, 512, source);
  std::vector<Uint32> copy = source;
  SurfacePtr src(SDL_CreateRGBSurfaceWithFormatFrom(copy.data(), 256, 512, 32, 256 * 4, SDL_PIXELFORMAT_ARGB8888),
                 &SDL_FreeSurface);
  SDL_SetSurfaceBlendMode(src.get(), SDL_BLENDMODE_BLEND);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Destination by_sdl(c.dst_format), by_hand(c.dst_format);
    ASSERT_TRUE(Picture::CanBlendInto(by_hand.surface.get()));
    SDL_SetSurfaceColorMod(src.get(), c.mod.r, c.mod.g, c.mod.b);
    SDL_SetSurfaceAlphaMod(src.get(), c.mod.a);
    SDL_Rect at{c.x, c.y, 256, 512};
    SDL_BlitSurface(src.get(), nullptr, by_sdl.surface.get(), &at);
    picture.BlendOnto(by_hand.surface.get(), c.x, c.y, c.mod);
    // A window's format has a spare byte that nothing reads; the margins must stay as they were.
    const Uint32 mask = c.dst_format == SDL_PIXELFORMAT_RGB888 ? 0x00FFFFFF : 0xFFFFFFFF;
    int differ = 0;
    for (size_t i = 0; i < by_sdl.buffer.size(); ++i)
      if ((by_sdl.buffer[i] & mask) != (by_hand.buffer[i] & mask) && differ++ < 3)
        ADD_FAILURE() << "at " << static_cast<int>(i % Destination::kPitchPx) - Destination::kMargin << ","
                      << static_cast<int>(i / Destination::kPitchPx) - Destination::kMargin << std::hex << ": SDL "
                      << by_sdl.buffer[i] << ", by hand " << by_hand.buffer[i];
    EXPECT_EQ(differ, 0);
  }
}

// What the renderer relies on when it blends by hand in place of SDL_RenderCopyF: the
// software renderer cuts the fractions off a copy's rectangle, copies pixel for pixel if
// that leaves the picture's size, and otherwise stretches the picture to it, then blends.
TEST(Picture, StandsInForTheSoftwareRenderersCopies) {
  struct Copy {
    const char* name;
    SDL_FRect dst;
    SDL_Color mod;
  };
  const Copy copies[] = {
      {"unscaled at fractions", {20.7f, 33.2f, 256.0f, 512.0f}, {200, 100, 50, 255}},
      {"a hair narrower than the picture", {-13.4f, 5.5f, 255.99998f, 511.99997f}, {255, 255, 255, 180}},
      {"shrunk to fit", {10.25f, 20.5f, 190.6f, 380.2f}, {230, 90, 110, 255}},
      {"grown past the edges", {-30.5f, 100.9f, 400.0f, 700.0f}, {255, 255, 255, 255}},
  };
  const std::vector<Uint32> source = SourcePixels();
  const Picture picture(256, 512, source);
  std::vector<Uint32> copy = source;
  SurfacePtr src(SDL_CreateRGBSurfaceWithFormatFrom(copy.data(), 256, 512, 32, 256 * 4, SDL_PIXELFORMAT_ARGB8888),
                 &SDL_FreeSurface);
  for (const Copy& c : copies) {
    SCOPED_TRACE(c.name);
    Destination by_sdl(SDL_PIXELFORMAT_ARGB8888), by_hand(SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* r = SDL_CreateSoftwareRenderer(by_sdl.surface.get());
    ASSERT_NE(r, nullptr);
    SDL_Texture* tex = SDL_CreateTextureFromSurface(r, src.get());
    SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(tex, SDL_ScaleModeLinear);
    SDL_SetTextureColorMod(tex, c.mod.r, c.mod.g, c.mod.b);
    SDL_SetTextureAlphaMod(tex, c.mod.a);
    SDL_RenderCopyF(r, tex, nullptr, &c.dst);
    SDL_RenderPresent(r);
    SDL_DestroyTexture(tex);
    SDL_DestroyRenderer(r);

    const int w = static_cast<int>(c.dst.w), h = static_cast<int>(c.dst.h);
    const Picture drawn = w == picture.w() && h == picture.h() ? picture : picture.Scaled(w, h);
    ASSERT_EQ(drawn.w(), w);
    drawn.BlendOnto(by_hand.surface.get(), static_cast<int>(c.dst.x), static_cast<int>(c.dst.y), c.mod);
    size_t differ = 0;
    for (size_t i = 0; i < by_sdl.buffer.size(); ++i) differ += by_sdl.buffer[i] != by_hand.buffer[i];
    EXPECT_EQ(differ, 0u);
  }
}

TEST(Picture, TakesAnySurfaceButDrawsOnlyIntoFormatsItKnows) {
  SurfacePtr rgba = NewSurface(3, 2, SDL_PIXELFORMAT_ABGR8888);
  At(rgba.get(), 2, 1) = 0x80112233;  // alpha 0x80, blue 0x11, green 0x22, red 0x33
  const Picture p = Picture::FromSurface(rgba.get());
  ASSERT_EQ(p.w(), 3);
  ASSERT_EQ(p.h(), 2);
  EXPECT_EQ(p.pixels()[5], 0x80332211u);
  EXPECT_FALSE(Picture::CanBlendInto(rgba.get()));
  EXPECT_FALSE(Picture::CanBlendInto(nullptr));
}

}  // namespace
}  // namespace zt
#endif

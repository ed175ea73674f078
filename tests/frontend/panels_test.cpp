// Stretched panel art drawn by the real program at window sizes that scale it by odd
// factors: no line inside a panel lets the background through, and a clipping rect
// keeps its children inside it.
#include <gtest/gtest.h>

#ifdef ZIGTAIL_HAS_FRONTEND

#include <SDL.h>
#include <SDL_image.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "frontend/sdl/draw_rules.h"
#include "support/fresh_dir.h"

namespace {

namespace fs = std::filesystem;

struct Panel {
  const char* name;
  float x, y, w, h;  // canvas units, as in the fixture scene (scale applied)
};
// tests/frontend/fixtures/panels: a magenta background under panels of every shape the
// game stretches (a board, shop cards, one scaled as an animation leaves it, a banner).
constexpr Panel kPanels[] = {
    {"board", 0, 560, 900, 700},       {"card_left", -350, -150, 290, 500}, {"card_scaled", 0, -150, 290 * 0.83f, 500 * 0.83f},
    {"card_right", 351, -149, 291, 499}, {"banner", 0, -600, 980, 170},     {"video", 0, -830, 760 * 0.9f, 200 * 0.9f},
};

int Diff(const Uint8* a, const Uint8* b) { return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]); }

TEST(Panels, StretchedArtHasNoSeeThroughLineAtAnySize) {
  const fs::path dir = zt::test::FreshDir("frontend", "panels");
  fs::create_directories(dir / "assets");
  fs::create_symlink(fs::path(ZT_SOURCE_DIR) / "assets/sprites", dir / "assets/sprites");
  fs::create_directory_symlink(fs::path(ZT_SOURCE_DIR) / "tests/frontend/fixtures/panels/scenes", dir / "assets/scenes");
  for (auto [w, h] : {std::pair{518, 921}, {720, 1280}, {360, 640}, {1920, 1080}, {1080, 1920}}) {
    const std::string size = std::to_string(w) + "x" + std::to_string(h);
    const fs::path png = dir / (size + ".png");
    const std::string cmd = std::string(ZT_BINARY_DIR) + "/zigtail --assets " + (dir / "assets").string() +
                            " --screenshot " + png.string() + " --size " + size + " --data-dir " + (dir / "data").string();
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    SDL_Surface* raw = IMG_Load(png.c_str());
    ASSERT_NE(raw, nullptr) << size;
    SDL_Surface* s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(raw);
    auto at = [&](int x, int y) { return static_cast<const Uint8*>(s->pixels) + y * s->pitch + x * 4; };
    const float ppu = w * 1920 <= h * 1080 ? w / 1080.0f : h / 1920.0f;
    for (const Panel& p : kPanels) {
      // Inside the rounded corners and the rim: the panel's own colour, smoothly shaded.
      const float inset = 0.2f * std::min(p.w, p.h) * ppu + 3;
      const int x0 = static_cast<int>(w / 2.0f + (p.x - p.w / 2) * ppu + inset);
      const int x1 = static_cast<int>(w / 2.0f + (p.x + p.w / 2) * ppu - inset);
      const int y0 = static_cast<int>(h / 2.0f - (p.y + p.h / 2) * ppu + inset);
      const int y1 = static_cast<int>(h / 2.0f - (p.y - p.h / 2) * ppu - inset);
      int seams = 0, first_x = -1, first_y = -1;
      for (int y = y0 + 2; y < y1 - 2; ++y)
        for (int x = x0 + 2; x < x1 - 2; ++x) {
          // A line up to three pixels wide stands out from both sides of it.
          const Uint8* c = at(x, y);
          const bool across = Diff(c, at(x - 2, y)) > 30 && Diff(c, at(x + 2, y)) > 30;
          const bool along = Diff(c, at(x, y - 2)) > 30 && Diff(c, at(x, y + 2)) > 30;
          if ((across || along) && seams++ == 0) first_x = x, first_y = y;
        }
      EXPECT_EQ(seams, 0) << size << " " << p.name << ": first at " << first_x << "," << first_y;
    }
    // A clipping rect (400 x 60 at y -460) holds a fill, a picture and a text all far wider
    // than itself: beside it, only the background shows; inside, they do.
    const int row_top = static_cast<int>(h / 2.0f + 432 * ppu), row_bottom = static_cast<int>(h / 2.0f + 488 * ppu);
    const int left = static_cast<int>(w / 2.0f - 202 * ppu), right = static_cast<int>(w / 2.0f + 202 * ppu);
    // The side bars of a landscape window are dimmed: only the canvas shows the background plain.
    const int canvas_left = static_cast<int>(w / 2.0f - 538 * ppu), canvas_right = static_cast<int>(w / 2.0f + 538 * ppu);
    int spilled = 0, inside = 0;
    for (int y = row_top; y <= row_bottom; ++y)
      for (int x = canvas_left; x < canvas_right; ++x) {
        const Uint8* c = at(x, y);
        const bool background = c[0] > 250 && c[1] < 5 && c[2] > 250;
        if (x < left - 1 || x > right + 1) spilled += !background;
        else if (x > left + 3 && x < right - 3) inside += !background;
      }
    EXPECT_EQ(spilled, 0) << size << ": drawn outside the clipping rect";
    EXPECT_GT(inside, (right - left) * (row_bottom - row_top) / 2) << size << ": the clipped children are not drawn";
    SDL_FreeSurface(s);
  }
}

// The pieces of a stretched picture tile its rect exactly: every pixel covered once.
TEST(Panels, NineSlicePiecesTileTheRectWithoutGapOrOverlap) {
  struct Case {
    SDL_FRect dst;
    float ppu;
  };
  for (const Case& c : {Case{{10.4f, 7.7f, 139.3f, 241.9f}, 0.4796f}, Case{{0.5f, 0.5f, 20.2f, 9.1f}, 1.3f},
                        Case{{-3.3f, 100.49f, 431.6f, 431.6f}, 0.5625f}, Case{{5, 5, 3.2f, 300}, 2}}) {
    zt::SlicePiece pieces[9];
    const int n = zt::NineSlice(128, 128, c.dst, c.ppu, pieces);
    const SDL_Rect whole = zt::SnapToPixels(c.dst);
    long area = 0;
    for (int i = 0; i < n; ++i) {
      area += static_cast<long>(pieces[i].dst.w) * pieces[i].dst.h;
      for (int j = 0; j < i; ++j) {
        const SDL_Rect both = zt::Intersection(pieces[i].dst, pieces[j].dst);
        EXPECT_EQ(both.w * both.h, 0) << "pieces " << i << " and " << j << " overlap";
      }
      const SDL_Rect inside = zt::Intersection(pieces[i].dst, whole);
      EXPECT_EQ(inside.w * inside.h, pieces[i].dst.w * pieces[i].dst.h) << "piece " << i << " leaves the rect";
    }
    EXPECT_EQ(area, static_cast<long>(whole.w) * whole.h) << "gaps in " << c.dst.x << "," << c.dst.y;
  }
}

}  // namespace

#endif

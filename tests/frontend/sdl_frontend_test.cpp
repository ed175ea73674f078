// The SDL front end in this process, on SDL's dummy video driver: the window's pause
// overlay read back as a picture.
#include <gtest/gtest.h>

#ifdef ZIGTAIL_HAS_FRONTEND
#include <SDL.h>
#include <SDL_image.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "app/options.h"
#include "app/session.h"
#include "frontend/sdl/sdl_frontend.h"
#include "support/fresh_dir.h"

namespace zt {
namespace {

namespace fs = std::filesystem;

// What the test reads from one picture: the mean falls when the whole frame is darkened, and the
// bright count rises when light text crosses the middle. Both stay 0 if the picture cannot be
// loaded, and then the test's comparisons fail instead of passing on nothing.
struct Shade {
  double mean = 0;   // of the whole picture, 0-255
  int bright = 0;    // near-white pixels in the band around the middle
};

Shade Measure(const fs::path& png) {
  Shade s;
  SDL_Surface* raw = IMG_Load(png.c_str());
  if (!raw) return s;
  // RGBA32 puts red, green, blue and alpha in that byte order on any machine, so px[0] to px[2]
  // below are the colours whatever the PNG held.
  SDL_Surface* p = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(raw);
  double sum = 0;
  for (int y = 0; y < p->h; ++y)
    for (int x = 0; x < p->w; ++x) {
      // Rows are pitch bytes apart, which can be more than w * 4.
      const Uint8* px = static_cast<const Uint8*>(p->pixels) + y * p->pitch + x * 4;
      const int v = (px[0] + px[1] + px[2]) / 3;
      sum += v;
      if (y > p->h * 2 / 5 && y < p->h * 3 / 5 && px[0] > 230 && px[1] > 230 && px[2] > 230) ++s.bright;
    }
  s.mean = sum / (static_cast<double>(p->w) * p->h);
  SDL_FreeSurface(p);
  return s;
}

TEST(SdlFrontend, PausedWindowIsDimmedUnderALineThatSaysHowToResume) {
  ::setenv("SDL_VIDEODRIVER", "dummy", 1);
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  fs::path dir = test::FreshDir("sdl", "pause");
  FrontendSetup setup;
  setup.assets_dir = std::string(ZT_SOURCE_DIR) + "/assets";
  FrontendStart failure;
  std::unique_ptr<Frontend> fe = CreateSdlFrontend(setup, failure);
  ASSERT_TRUE(fe) << failure.why;
  Options o;
  o.assets_dir = setup.assets_dir;
  o.data_dir = (dir / "data").string();
  {
    Session session(o, &fe->audio());
    // One second of session time; no further session frame runs between the two pictures, so
    // pausing is what sets them apart.
    for (int i = 0; i < 60; ++i) session.Frame(1.0f / 60.0f);
    std::string error;
    fe->Draw(session.runtime().scene());
    ASSERT_TRUE(fe->WritePicture((dir / "playing.png").string(), error)) << error;
    fe->SetPaused(true);
    fe->Draw(session.runtime().scene());
    ASSERT_TRUE(fe->WritePicture((dir / "paused.png").string(), error)) << error;
  }
  // The session, which was given a pointer to the front end's audio, has already ended with its
  // block.
  fe.reset();
  Shade playing = Measure(dir / "playing.png"), paused = Measure(dir / "paused.png");
  // If playing averages 100, paused must come out below 60.
  EXPECT_LT(paused.mean, playing.mean * 0.6) << "the scene is not dimmed";
  EXPECT_GT(paused.bright, playing.bright + 200) << "no text over the middle";
}

}  // namespace
}  // namespace zt
#endif  // ZIGTAIL_HAS_FRONTEND

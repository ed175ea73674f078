// Drawing one frame of a run, 120 s in with the tail grown by then, with the software
// renderer the screenshot uses, at the game's own window size and at a phone's full
// resolution. The game advances a frame
// between draws (not timed), so caches see a scrolling track as they do in play.
#include <benchmark/benchmark.h>
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>

#include "app/session.h"
#include "../own_dir.h"
#include "frontend/sdl/renderer.h"

namespace {

namespace fs = std::filesystem;

struct Sdl {
  Sdl() {
    SDL_Init(0);
    IMG_Init(IMG_INIT_PNG);
    TTF_Init();
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
  }
  ~Sdl() {
    TTF_Quit();
    IMG_Quit();
    SDL_Quit();
  }
};

// A run two minutes in, with the bot driving and the tail it has grown by then: the
// first seed whose run is still going at that point.
std::unique_ptr<zt::Session> StartRun(int width) {
  fs::path dir = zt::bench::OwnDir("draw-" + std::to_string(width));
  fs::path play = zt::bench::OwnDir("draw-play");
  fs::create_directories(play);
  play /= "play.txt";
  std::ofstream(play) << "0.5 press PlayGame\n";
  std::unique_ptr<zt::Session> s;
  for (uint64_t seed = 1; seed <= 20; ++seed) {
    fs::remove_all(dir);
    fs::create_directories(dir);
    zt::Options o;
    o.mode = zt::Options::kScreenshot;
    o.assets_dir = ZT_ASSETS_DIR;
    o.data_dir = dir.string();
    o.input_file = play.string();
    o.bot = true;
    o.seed = seed;
    s = std::make_unique<zt::Session>(o);
    for (int i = 0; i < 60 * 120; ++i) s->Frame(1.0f / 60.0f);
    if (s->Report()["screen"] == "gameplay") break;
  }
  return s;
}

// The share of pixels that the warm renderer (baked copies, laid-out floor) draws more
// than a little unlike a fresh one that draws everything directly, in the same state.
double DiffersFromDirect(zt::Renderer& warm, zt::Session& s, SDL_Surface* surface, SDL_Renderer* sdl_renderer) {
  for (int i = 0; i < 3; ++i) warm.Draw(s.runtime().scene(), surface);  // the same frame, baked by now
  SDL_RenderPresent(sdl_renderer);
  SDL_Surface* copy = SDL_DuplicateSurface(surface);
  {
    zt::Renderer fresh(sdl_renderer, s.runtime(), zt::FindFont(ZT_ASSETS_DIR));
    fresh.Draw(s.runtime().scene(), surface);
    SDL_RenderPresent(sdl_renderer);
  }
  long differ = 0;
  for (int y = 0; y < surface->h; ++y) {
    auto* a = reinterpret_cast<const Uint8*>(surface->pixels) + y * surface->pitch;
    auto* b = reinterpret_cast<const Uint8*>(copy->pixels) + y * copy->pitch;
    for (int x = 0; x < surface->w * 4; x += 4) {
      int d = 0;
      for (int k = 0; k < 3; ++k) d = std::max(d, std::abs(a[x + k] - b[x + k]));
      differ += d > 40;
    }
  }
  if (const char* png = std::getenv("ZT_DRAW_BENCH_PNG")) IMG_SavePNG(copy, (std::string(png) + ".warm.png").c_str());
  SDL_FreeSurface(copy);
  return static_cast<double>(differ) / (static_cast<double>(surface->w) * surface->h);
}

void DrawRun(benchmark::State& state, int w, int h, double target_ms, const char* label) {
  static Sdl sdl;
  auto s = StartRun(w);
  SDL_Surface* surface = zt::NewDrawingSurface(w, h);
  SDL_Renderer* sdl_renderer = SDL_CreateSoftwareRenderer(surface);
  {
    zt::Renderer renderer(sdl_renderer, s->runtime(), zt::FindFont(ZT_ASSETS_DIR));
    renderer.Draw(s->runtime().scene(), surface);  // pictures and labels loaded once, as at start-up
    for (auto _ : state) {
      state.PauseTiming();
      s->Frame(1.0f / 60.0f);
      state.ResumeTiming();
      renderer.Draw(s->runtime().scene(), surface);
      SDL_RenderPresent(sdl_renderer);
    }
    state.counters["differs_from_direct"] = DiffersFromDirect(renderer, *s, surface, sdl_renderer);
  }
  // ZT_DRAW_BENCH_PNG=file.png keeps the last frame, drawn directly and (.warm.png) baked.
  if (const char* png = std::getenv("ZT_DRAW_BENCH_PNG")) IMG_SavePNG(surface, png);
  state.counters["target_ms"] = target_ms;
  state.counters["screen_gameplay"] = s->Report()["screen"] == "gameplay";
  state.counters["tail_count"] = s->Report()["tail_count"].get<double>();
  state.SetLabel(label);
  SDL_DestroyRenderer(sdl_renderer);
  SDL_FreeSurface(surface);
}

void BM_DrawRun540(benchmark::State& state) {
  DrawRun(state, 540, 960, 4, "drawing one frame of a run, software renderer, 540x960");
}
BENCHMARK(BM_DrawRun540)->Unit(benchmark::kMillisecond)->Iterations(300)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_DrawRun1080(benchmark::State& state) {
  DrawRun(state, 1080, 1920, 12, "drawing one frame of a run, software renderer, 1080x1920");
}
BENCHMARK(BM_DrawRun1080)->Unit(benchmark::kMillisecond)->Iterations(100)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();

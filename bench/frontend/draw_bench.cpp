// Drawing one frame of a run with the software renderer the screenshot uses, at the
// game's own window size and at a phone's full resolution. The game advances a frame
// between draws (not timed), so caches see a scrolling track as they do in play.
#include <benchmark/benchmark.h>
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "app/session.h"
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

std::unique_ptr<zt::Session> StartRun(int width) {
  fs::path dir = fs::temp_directory_path() / ("zigtail-bench-draw-" + std::to_string(width));
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::ofstream(dir / "play.txt") << "0.5 press PlayGame\n";
  zt::Options o;
  o.mode = zt::Options::kScreenshot;
  o.assets_dir = ZT_ASSETS_DIR;
  o.data_dir = dir.string();
  o.input_file = (dir / "play.txt").string();
  o.bot = true;
  auto s = std::make_unique<zt::Session>(o);
  for (int i = 0; i < 60 * 12; ++i) s->Frame(1.0f / 60.0f);  // a run with walls, pickups and a tail
  return s;
}

void DrawRun(benchmark::State& state, int w, int h, double target_ms, const char* label) {
  static Sdl sdl;
  auto s = StartRun(w);
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
  SDL_Renderer* sdl_renderer = SDL_CreateSoftwareRenderer(surface);
  {
    zt::Renderer renderer(sdl_renderer, s->runtime(), zt::FindFont(ZT_ASSETS_DIR));
    renderer.Draw(s->runtime().scene());  // pictures and labels loaded once, as at start-up
    for (auto _ : state) {
      state.PauseTiming();
      s->Frame(1.0f / 60.0f);
      state.ResumeTiming();
      renderer.Draw(s->runtime().scene());
      SDL_RenderPresent(sdl_renderer);
    }
  }
  state.counters["target_ms"] = target_ms;
  state.counters["screen_gameplay"] = s->Report()["screen"] == "gameplay";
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

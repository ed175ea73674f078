// Hot paths of a run, headless: one frame of logic and physics, the Home reload, heap
// allocations per frame, and the frame that stores a write.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>

#include "app/session.h"
#include "../own_dir.h"
#include "game/driving/Controller.h"

namespace {

// Only the frame thread's allocations count: the settings commit thread and the ad
// network's delivery thread do their own work off the frame.
std::atomic<uint64_t> g_allocations{0};
thread_local bool t_frame_thread = false;

}  // namespace

void* operator new(std::size_t n) {
  if (t_frame_thread) g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

namespace fs = std::filesystem;

std::unique_ptr<zt::Session> StartRun(const char* tag, bool bot, const std::string& assets = ZT_ASSETS_DIR) {
  fs::path dir = zt::bench::OwnDir(tag);
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::ofstream(dir / "play.txt") << "0.5 press PlayGame\n";
  zt::Options o;
  o.mode = zt::Options::kHeadless;
  o.assets_dir = assets;
  o.data_dir = dir.string();
  o.input_file = (dir / "play.txt").string();
  o.bot = bot;
  auto s = std::make_unique<zt::Session>(o);
  for (int i = 0; i < 60 * 5; ++i) s->Frame(1.0f / 60.0f);  // into the run, past the ramp's start
  return s;
}

// The median of this is the figure: CPU time of one 1/60 s frame while driving.
void BM_RunFrame(benchmark::State& state) {
  auto s = StartRun("frame", true);
  for (auto _ : state) s->Frame(1.0f / 60.0f);
  state.counters["screen_gameplay"] = s->Report()["screen"] == "gameplay";
}
BENCHMARK(BM_RunFrame)->Repetitions(5)->ReportAggregatesOnly(true);

// The game's own logic and physics in a frame of a run, the bot's decision left out:
// the bot drives, but only the game's half of each frame is timed.
void BM_GameFrame(benchmark::State& state) {
  auto s = StartRun("game", true);
  for (auto _ : state) {
    s->BotFrame();
    auto t0 = std::chrono::steady_clock::now();
    s->GameFrame(1.0f / 60.0f);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
}
BENCHMARK(BM_GameFrame)->UseManualTime()->Repetitions(5)->ReportAggregatesOnly(true);

// The game's half of a frame with a tail of state.range(0) segments shown out of a pool
// of state.range(1): the asset folder is copied with the scene's pool changed, the tail
// is grown at once and left 10 s to stretch out behind the car.
void BM_TailFrame(benchmark::State& state) {
  const auto tail = state.range(0), pool = state.range(1);
  fs::path assets = zt::bench::OwnDir("assets-" + std::to_string(pool));
  fs::remove_all(assets);
  fs::copy(ZT_ASSETS_DIR, assets, fs::copy_options::recursive);
  {
    std::ifstream in(assets / "scenes" / "main.json");
    std::string scene((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string key = "\"TailPoolCount\": ";
    size_t at = scene.find(key) + key.size();
    scene.replace(at, scene.find(',', at) - at, std::to_string(pool));
    std::ofstream(assets / "scenes" / "main.json", std::ios::trunc) << scene;
  }
  auto s = StartRun("tail", true, assets.string());
  zt::Controller* car = zt::Controller::Instance();
  for (int64_t i = 0; i < tail; ++i) car->AddTail();
  for (int i = 0; i < 600; ++i) s->Frame(1.0f / 60.0f);
  for (auto _ : state) {
    s->BotFrame();
    auto t0 = std::chrono::steady_clock::now();
    s->GameFrame(1.0f / 60.0f);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  state.counters["tail"] = car->TailCount;
  state.counters["screen_gameplay"] = s->Report()["screen"] == "gameplay";
}
BENCHMARK(BM_TailFrame)->Args({40, 40})->Args({500, 5000})->UseManualTime()->Repetitions(5)->ReportAggregatesOnly(true);

void BM_HomeReload(benchmark::State& state) {
  auto s = StartRun("home", false);
  for (auto _ : state) s->runtime().LoadSceneNow("main");
}
BENCHMARK(BM_HomeReload)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_AllocationsPerFrame(benchmark::State& state) {
  auto s = StartRun("alloc", true);
  // Warm up past the hand-over to the circle patches, so the pools have filled.
  for (int i = 0; i < 3600; ++i) s->Frame(1.0f / 60.0f);
  uint64_t frames = 0, before = g_allocations.load();
  t_frame_thread = true;
  for (auto _ : state) {
    s->Frame(1.0f / 60.0f);
    ++frames;
  }
  t_frame_thread = false;
  state.counters["allocs_per_frame"] = static_cast<double>(g_allocations.load() - before) / static_cast<double>(frames);
}
BENCHMARK(BM_AllocationsPerFrame)->Iterations(3000);

// The frame in which a gem is stored: the write goes to the commit thread, the frame
// must not wait on the disk.
void BM_StoredWriteFrame(benchmark::State& state) {
  auto s = StartRun("write", false);
  int gems = 0;
  double worst = 0;
  for (auto _ : state) {
    s->runtime().settings().SetInt("Gems", ++gems);
    auto t0 = std::chrono::steady_clock::now();
    s->Frame(1.0f / 60.0f);
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    worst = std::max(worst, ms);
  }
  state.counters["worst_ms"] = worst;
}
BENCHMARK(BM_StoredWriteFrame)->Iterations(500);

}  // namespace

BENCHMARK_MAIN();

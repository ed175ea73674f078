// The bot's decision in the frames of a run, the game's own frame left out: the game
// runs as usual and only Session::BotFrame is timed. The figure is the mean over a whole
// 300 s run, since most frames only play the plan's next step and a few search; the
// worst frame is reported beside it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>

#include "app/session.h"
#include "../own_dir.h"

namespace {

void BM_BotFrame(benchmark::State& state) {
  namespace fs = std::filesystem;
  fs::path dir = zt::bench::OwnDir("bot");
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::ofstream(dir / "play.txt") << "0.5 press PlayGame\n";
  zt::Options o;
  o.mode = zt::Options::kHeadless;
  o.seed = 1;
  o.assets_dir = ZT_ASSETS_DIR;
  o.data_dir = dir.string();
  o.input_file = (dir / "play.txt").string();
  o.bot = true;
  auto s = std::make_unique<zt::Session>(o);
  double worst = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    s->BotFrame();
    double sec = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.SetIterationTime(sec);
    worst = std::max(worst, sec);
    s->GameFrame(1.0f / 60.0f);
  }
  auto report = s->Report();
  state.counters["worst_us"] = worst * 1e6;
  state.counters["score"] = report["score"].get<double>();
  state.counters["games_played"] = report["games_played"].get<double>();
}
BENCHMARK(BM_BotFrame)->UseManualTime()->Iterations(300 * 60)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

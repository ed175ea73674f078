// Frame-thread cost of settings reads and writes, how long a frame's writes take to
// reach the disk (the goal is well under 100 ms), and what opening costs a start.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "engine/settings_store.h"

namespace {

class BenchDir {
 public:
  BenchDir()
      : path_(std::filesystem::temp_directory_path() /
              ("zigtail-settings-bench-" + std::to_string(::getpid()))) {
    std::filesystem::remove_all(path_);
  }
  ~BenchDir() { std::filesystem::remove_all(path_); }
  std::string str() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

std::unique_ptr<zt::SettingsStore> Seeded(const BenchDir& dir) {
  auto s = zt::SettingsStore::Open(dir.str(), nullptr);
  for (int i = 0; i < 200; ++i) s->SetInt("Level" + std::to_string(i) + ".Best", i);
  s->SetInt("Gems", 100);
  s->SetString("Car", "a car name well past any small-string buffer");
  s->EndFrame();
  s->Flush();
  return s;
}

void BM_GetInt(benchmark::State& state) {
  BenchDir dir;
  auto s = Seeded(dir);
  for (auto _ : state) benchmark::DoNotOptimize(s->GetInt("Gems"));
}
BENCHMARK(BM_GetInt);

void BM_GetString(benchmark::State& state) {
  BenchDir dir;
  auto s = Seeded(dir);
  for (auto _ : state) benchmark::DoNotOptimize(s->GetString("Car"));
}
BENCHMARK(BM_GetString);

void BM_SetIntSameValue(benchmark::State& state) {
  BenchDir dir;
  auto s = Seeded(dir);
  for (auto _ : state) s->SetInt("Gems", 100);
  s->EndFrame();
}
BENCHMARK(BM_SetIntSameValue);

// What the frame thread pays for a purchase frame; the commit thread
// coalesces behind it.
void BM_PurchaseFrameThreadCost(benchmark::State& state) {
  BenchDir dir;
  auto s = Seeded(dir);
  std::string receipts[8];
  for (int r = 0; r < 8; ++r) receipts[r] = "receipt number " + std::to_string(r) + " of the session";
  const uint64_t commits_before = s->commits();
  int i = 0;
  for (auto _ : state) {
    ++i;
    s->SetInt("Gems", i);
    s->SetInt("Owned", i);
    s->SetString("Receipt", receipts[i & 7]);
    s->EndFrame();
  }
  s->Flush();
  // Frames per transaction shows how much the commit thread coalesced.
  state.counters["frames_per_commit"] =
      static_cast<double>(state.iterations()) / static_cast<double>(s->commits() - commits_before);
}
BENCHMARK(BM_PurchaseFrameThreadCost);

// EndFrame until the transaction is durable (WAL, synchronous=FULL).
void BM_FrameToDisk(benchmark::State& state) {
  BenchDir dir;
  auto s = Seeded(dir);
  int i = 0;
  double worst_ms = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    s->SetInt("Gems", ++i);
    s->SetInt("Owned", i);
    s->EndFrame();
    s->Flush();
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    if (took.count() > worst_ms) worst_ms = took.count();
  }
  state.counters["worst_ms"] = worst_ms;
}
BENCHMARK(BM_FrameToDisk)->Unit(benchmark::kMillisecond)->UseRealTime();

// A start's open (checks, reading every value) and the close at exit, of a file a
// previous launch left.
void BM_OpenAndClose(benchmark::State& state) {
  BenchDir dir;
  Seeded(dir).reset();
  for (auto _ : state) zt::SettingsStore::Open(dir.str(), nullptr).reset();
}
BENCHMARK(BM_OpenAndClose)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

// The window's frames while the game-services server misbehaves: every request is answered
// after 2 s, with garbage, or the connection is dropped. The frame must never wait on it.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/session.h"
#include "../own_dir.h"

namespace {

namespace fs = std::filesystem;

class BadServer {
 public:
  BadServer() {
    auto answer = [this](const httplib::Request&, httplib::Response& res) {
      const int n = count_++;
      if (n % 3 == 0) std::this_thread::sleep_for(std::chrono::seconds(2));
      if (n % 3 == 1) {
        res.status = 500;
        return;
      }
      res.status = 201;
      res.set_content("{\"player_id\": [garbage", "application/json");
    };
    svr_.Get(".*", answer);
    svr_.Post(".*", answer);
    port_ = svr_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { svr_.listen_after_bind(); });
    while (!svr_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~BadServer() {
    svr_.stop();
    thread_.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  httplib::Server svr_;
  std::atomic<int> count_{0};
  int port_ = 0;
  std::thread thread_;
};

// The bot plays run after run (each run asks for a seed, each game over may report a
// best), in window mode, where no seed is waited for; the board is opened now and then.
void BM_OnlineFrameWorst(benchmark::State& state) {
  const bool online = state.range(0) != 0;
  BadServer server;
  fs::path dir = zt::bench::OwnDir("online");
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::ofstream(dir / "play.txt") << "0.5 press PlayGame\n";
  zt::Options o;
  o.mode = zt::Options::kWindow;
  o.assets_dir = ZT_ASSETS_DIR;
  o.data_dir = dir.string();
  o.input_file = (dir / "play.txt").string();
  o.bot = true;
  if (online) o.services_url = server.url();
  double worst = 0;
  int worst_at = 0, frame = 0;
  {
    zt::Session s(o);
    for (int i = 0; i < 120; ++i) s.Frame(1.0f / 60.0f);
    for (auto _ : state) {
      auto t0 = std::chrono::steady_clock::now();
      s.Frame(1.0f / 60.0f);
      const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
      if (ms > worst) {
        worst = ms;
        worst_at = frame;
      }
      ++frame;
    }
  }
  state.counters["worst_ms"] = worst;
  state.counters["worst_frame"] = worst_at;
}
// Arg 1: online; arg 0: the same frames on the local provider, for comparison.
BENCHMARK(BM_OnlineFrameWorst)->Arg(1)->Arg(0)->Iterations(6000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

// The online client's worker against a frame thread that takes seeds, reports scores,
// opens the boards, asks for replays and names, and reads what came, then ends with a
// request still in flight.
// A fake transport answers like the server, slowly; ThreadSanitizer watches.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "clients/online_game_services.h"

namespace {

// Send picks its answer from the path and method alone, ignoring the last two arguments, so the
// outcome of a call depends only on these and on its place in the call count.
class FakeServer : public zt::HttpTransport {
 public:
  zt::HttpAnswer Send(const std::string& method, const std::string& path, const std::string&,
                      const std::string&) override {
    // A result takes 300 ms and any other request 2 ms, so a result spans many of the 1 ms frames
    // below.
    std::this_thread::sleep_for(std::chrono::milliseconds(path.find("/result") != std::string::npos ? 300 : 2));
    // One atomic increment gives each request its own number: if the third is for a run, it
    // answers run r3 with seed 3.
    const int n = ++calls_;
    if (path == "/v1/players") return {201, R"({"player_id":"p1","secret":"s1"})", ""};
    if (path == "/v1/sessions") return {200, R"({"token":"t","expires_in":3600})", ""};
    if (path == "/v1/runs") return {201, "{\"run_id\":\"r" + std::to_string(n) + "\",\"seed\":" + std::to_string(n) + "}", ""};
    // Odd-numbered calls succeed and even ones get 503, so both outcomes can occur in one launch.
    if (path.find("/result") != std::string::npos) return {n % 2 ? 200 : 503, R"({"verified_score":1,"rank":1})", ""};
    if (method == "GET") return {200, R"({"rank":1,"entries":[{"rank":1,"name":"Driver 1","score":5}]})", ""};
    return {404, "{}", ""};
  }
  std::atomic<int> calls_{0};
};

}  // namespace

int main() {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("zigtail-online-tsan-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  std::mutex m;
  std::vector<std::function<void()>> posted;
  auto post = [&](std::function<void()> fn) {
    std::lock_guard lock(m);
    posted.push_back(std::move(fn));
  };
  auto drain = [&] {
    std::vector<std::function<void()>> now;
    {
      std::lock_guard lock(m);
      now.swap(posted);
    }
    // The callbacks run after the lock is released; one that posts again would otherwise deadlock
    // on the non-recursive mutex.
    for (auto& fn : now) fn();
  };
  int lines = 0, signed_in = 0;
  {
    // Declared before the client, which is given a reference to it, and so destroyed after it.
    zt::LocalGameServices local({}, post);
    zt::OnlineGameServicesSettings s;
    s.url = "http://fake";
    s.data_dir = dir.string();
    s.game_version = "test";
    zt::OnlineGameServices client(s, local, post, [&](std::string_view) { ++lines; },
                                  std::make_unique<FakeServer>());
    client.current_replay = [] { return std::optional<std::string>("press PlayGame\nhold\n"); };
    client.Activate();
    for (int frame = 0; frame < 400; ++frame) {
      drain();
      if (frame % 50 == 0) client.Authenticate([&](bool ok) { signed_in += ok; });
      // Every 20th frame tries to take a seed, and only a successful take reports a score, which
      // is the frame number: 40 at frame 40.
      if (frame % 20 == 0 && client.TakeRunSeed()) client.ReportScore(frame, "board", [](bool) {});
      if (frame % 100 == 0) client.ShowLeaderboardUI();
      if (frame % 100 == 50) client.RequestBoard(zt::BoardKind::kWeekly);
      if (frame % 60 == 0) client.RequestReplay("r1");
      if (frame % 90 == 0) client.Rename("Ann", [](bool, std::string) {});
      (void)client.board();
      (void)client.replay();
      (void)client.playerName();
      (void)client.pending();
      (void)client.online_rank();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    drain();
  }  // ends with a result in flight: the 2 s, then what is left stays kept
  std::printf("signed in %d times, %d log lines\n", signed_in, lines);
  fs::remove_all(dir);
  // Success needs at least one sign-in reported as true; the log line count is only printed.
  return signed_in > 0 ? 0 : 1;
}

#pragma once
// The client of our own game-services server (zigtail-server): sign-in with an account it
// makes on first use, a seed for each run, and a new best score sent with the run's replay
// so the server can prove it. Every request runs on the client's worker thread; results
// not yet acknowledged are kept in the data folder and sent again with backoff, across
// launches. The local provider keeps the board shown on this device.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "clients/http_transport.h"
#include "clients/local_game_services.h"
#include "platform/game_services.h"

namespace zt {

struct OnlineGameServicesSettings {
  std::string url;           // the server, as given by --services or the setting
  std::string data_dir;      // empty: nothing kept on disk
  std::string game_version;  // as the server compares it
  bool wait_for_seeds = false;  // headless: a run waits (up to the timeout) for its seed
  double timeout_seconds = 5;
};

class OnlineGameServices : public games::GameServicesClient, public games::SocialPlatform {
 public:
  using PostFn = std::function<void(std::function<void()>)>;
  using LogFn = std::function<void(std::string_view)>;
  OnlineGameServices(OnlineGameServicesSettings settings, LocalGameServices& local, PostFn post, LogFn log,
                     std::unique_ptr<HttpTransport> transport);
  /// Gives requests in flight up to 2 s; what is not acknowledged stays kept.
  ~OnlineGameServices() override;
  OnlineGameServices(const OnlineGameServices&) = delete;
  OnlineGameServices& operator=(const OnlineGameServices&) = delete;

  void InitializeInstance(const games::ClientConfiguration& config) override;
  void Activate() override;
  void Authenticate(std::function<void(bool success)> done) override;
  void ReportScore(int64_t score, std::string_view leaderboard_id, std::function<void(bool success)> done) override;
  void ShowLeaderboardUI() override;

  /// The seed of the run being set up, when the server's has come (a run is then sent).
  std::optional<uint64_t> TakeRunSeed();
  bool RunSeedReady();
  /// The replay of the run being driven, asked when a new best is reported.
  std::function<std::optional<std::string>()> current_replay;

  /// The online board as last fetched (asked for each time the board opens).
  struct BoardRow {
    int64_t rank = 0;
    std::string name;
    int64_t score = 0;
    bool mine = false;
  };
  struct Board {
    enum Status { kLoading, kOnline, kOffline } status = kLoading;
    std::vector<BoardRow> rows;  // the top 10, then the player's place and neighbours beyond them
    uint64_t version = 0;
  };
  Board board();
  LocalGameServices& local() { return local_; }

  /// Results kept, not yet acknowledged.
  int pending();
  /// The player's all-time rank as the server last said it.
  std::optional<int64_t> online_rank();

  struct State;  // shared with the worker, which may outlive this object at exit

 private:
  std::shared_ptr<State> state_;
  LocalGameServices& local_;
  std::thread worker_;
};

}  // namespace zt

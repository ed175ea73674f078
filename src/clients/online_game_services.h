#pragma once
// The client of our own game-services server (zigtail-server): sign-in with an account it
// makes on first use, a seed for each run, and a new best score sent with the run's replay
// so the server can prove it; the online boards, a top run's replay to watch, and the
// player's name. Every request runs off the frame: on the client's worker thread, or
// where a page has no threads, started from the frame and answered by callback (Poll).
// Results not yet acknowledged are kept in the data folder and sent again with backoff,
// across launches. The local provider keeps the board shown on this device.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "clients/http_transport.h"
#include "clients/local_game_services.h"
#include "platform/game_services.h"

namespace zt {

enum class BoardKind { kAllTime, kWeekly };

struct OnlineGameServicesSettings {
  std::string url;           // the server, as given by --services or the setting
  std::string data_dir;      // empty: nothing kept on disk
  std::string game_version;  // as the server compares it
  bool wait_for_seeds = false;  // headless: a run waits (up to the timeout) for its seed, a board, a replay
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

  /// The online board as last fetched. RequestBoard fetches it now (the leaderboard
  /// button asks for the all-time one); board() is what has come so far. Headless, the
  /// request waits for its answer (up to the timeout), as a run's seed does.
  struct BoardRow {
    int64_t rank = 0;
    std::string name;
    int64_t score = 0;
    std::string run_id;  // the run behind the score, to watch it
    bool mine = false;
  };
  struct Board {
    enum Status { kLoading, kOnline, kOffline } status = kLoading;
    BoardKind kind = BoardKind::kAllTime;
    std::vector<BoardRow> rows;  // the top 10, then the player's place and neighbours beyond them
    uint64_t version = 0;        // changes with every change of the rest
  };
  void RequestBoard(BoardKind kind);
  Board board();

  /// A ranked run's replay, to watch it. Untrusted: the answer is refused past the
  /// server's own limits, and the replay's actions are still the caller's to check.
  struct ReplayDownload {
    enum Status { kNone, kLoading, kReady, kFailed } status = kNone;
    std::string run_id;
    uint64_t seed = 0;
    int64_t score = 0;
    std::string replay;        // the run's input script, as the server keeps it
    std::string game_version;  // of the game that drove it
    std::string error;         // kFailed: why, to show
    uint64_t version = 0;      // changes with every change of the rest
  };
  /// The server's own limits: its request body, and the actions of a replay it verifies.
  static constexpr size_t kMaxReplayBytes = size_t{4} << 20;
  static constexpr size_t kMaxReplayActions = 400000;
  /// Replaces any download before it; headless, waits for the answer as RequestBoard does.
  void RequestReplay(const std::string& run_id);
  ReplayDownload replay();

  /// Renames the signed-in player (signing in first when needed). `done` comes on the
  /// frame thread: ok, or false with the reason to show.
  void Rename(std::string name, std::function<void(bool ok, std::string message)> done);
  /// The player's name as the account file or the server last said; empty before the
  /// first sign-in.
  std::string playerName();

  /// Counts the client's writes to the data folder (a page copies the folder when it changes).
  uint64_t kept_changes();

  /// Where there is no worker thread (a page): starts the next request when none is in
  /// flight. Called once a frame; does nothing when a thread does the work.
  void Poll();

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

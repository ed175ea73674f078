#pragma once
// The online client's shared state, private to its files. The requests are one loop:
// Next() decides the next request from what is wanted, and its handler takes the answer
// in. A worker thread turns that loop with a blocking transport; where there are no
// threads, the frame starts each request (Poll) and the answer comes by callback.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "clients/online_game_services.h"

namespace zt {

using OnlineClock = std::chrono::steady_clock;

/// The server's reason in an answer that is not a success, short enough for a log line.
std::string ErrorOf(const HttpAnswer& a);

struct OnlineGameServices::State {
  OnlineGameServicesSettings settings;
  std::unique_ptr<HttpTransport> transport;
  PostFn post;
  LogFn log;
  bool threaded = true;  // a worker thread turns the loop; otherwise Poll does

  std::mutex m;
  std::condition_variable cv;
  bool stop = false;
  bool worker_done = false;
  bool gone = false;       // the client has given up on the worker at exit
  bool in_flight = false;  // Poll's request has not been answered yet
  OnlineClock::time_point deadline;  // at exit: the end of the 2 s

  // Sign-in: the player is made on first use, then a session.
  bool want_sign_in = true;
  int fresh_players = 0;  // made in this attempt (the server forgot the stored one)
  std::vector<std::function<void(bool)>> sign_in_waiters;
  std::string player_id, secret, token, name;
  bool want_rank = false;
  std::optional<int64_t> rank;

  // Seeds
  bool seed_busy = true;  // asked at once, so the first run can have one
  std::optional<std::pair<std::string, uint64_t>> ready_seed;
  std::string current_run;  // the run being driven, when it has the server's seed

  // Results
  struct Pending {
    std::string run_id;
    std::string body;
    bool tried = false;
    bool stored = true;  // in the data folder (a new one is written off the frame)
  };
  std::deque<Pending> pending;
  uint64_t kept_changes = 0;  // writes to the data folder
  OnlineClock::time_point next_retry{};
  double backoff = 0;
  std::optional<int> retry_after;  // the server's last Retry-After, for the next wait

  // The board: its top, then the player's place (a second request).
  bool want_board = false;
  bool want_around = false;
  uint64_t board_asked = 0;  // which request an answer belongs to
  std::vector<BoardRow> board_top;
  Board board;

  bool want_replay = false;
  uint64_t replay_asked = 0;
  ReplayDownload replay;

  struct RenameWish {
    std::string body;  // {"name": ...}
    std::function<void(bool, std::string)> done;
    int tries = 0;
  };
  std::deque<RenameWish> renames;

  struct Job {
    HttpRequest request;
    std::function<void(const HttpAnswer&)> handle;  // called without the lock
  };
  /// Under the lock: the request to make now, if any.
  std::optional<Job> Next();
  bool AnyUntried() const;
  bool ResultsDue() const;
  /// Under the lock: the next try of the kept results, after the server's wait when it gave one.
  void Backoff();
  /// Under the lock: a 429 or 503's Retry-After, for the next backoff.
  void NoteRetryAfter(const HttpAnswer& a);

  // The worker's loop, and Poll's step of it.
  void Run();
  void Pump(const std::shared_ptr<State>& self);
  /// Waits (up to `seconds`) until `ready` holds, the lock held; without a thread, turns
  /// the loop itself while that gets anywhere.
  template <class Pred>
  void WaitFor(std::unique_lock<std::mutex>& lock, double seconds, Pred ready);

  // What is kept in the data folder (online_game_services_kept.cpp).
  std::filesystem::path Dir() const { return settings.data_dir; }
  void LoadKept();
  /// Writes the account as it stands; called without the lock.
  void SaveAccount();
  /// Writes the results not yet on disk; called without the lock.
  void StoreNew();
  /// Counts a write (called without the lock).
  void Changed();
  /// Drops a result the server has answered; called without the lock.
  void Forget(const std::string& run_id);

  // Log lines and callbacks reach the frame thread through its queue; at exit that thread
  // waits in the client's destructor, so lines go straight to the log until it gives up.
  void Log(const std::string& line);
  void Post(std::function<void()> fn);

 private:
  std::optional<Job> SignInJob();
  void SignedIn(bool ok, const std::string& why);
  Job BoardJob();
  Job ReplayJob();
  Job RenameJob();
  Job ResultJob();
};

template <class Pred>
void OnlineGameServices::State::WaitFor(std::unique_lock<std::mutex>& lock, double seconds, Pred ready) {
  const auto until = OnlineClock::now() + std::chrono::duration_cast<OnlineClock::duration>(
                                              std::chrono::duration<double>(seconds));
  if (threaded) {
    cv.wait_until(lock, until, ready);
    return;
  }
  // Only a blocking transport can get anywhere while the caller waits.
  while (!ready() && !transport->answers_by_callback() && OnlineClock::now() < until) {
    std::optional<Job> job = in_flight ? std::nullopt : Next();
    if (!job) return;
    lock.unlock();
    HttpAnswer a = transport->Send(job->request.method, job->request.path, job->request.body, job->request.bearer);
    job->handle(a);
    lock.lock();
  }
}

}  // namespace zt

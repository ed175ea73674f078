#pragma once
// Verification in a bounded pool of worker processes. The game keeps its objects in
// process-wide singletons, so each worker replays one run at a time; processes (not
// threads) also keep a replay that runs away, or a fault in the game, away from the
// server: a worker past its time is killed and a fresh one started.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "server/replay.h"

namespace zt::server {

class VerifierPool {
 public:
  /// `exe` is this program, started as `exe --verify-worker --assets DIR`.
  VerifierPool(std::string exe, std::string assets_dir, int workers, size_t queue_limit, ReplayLimits limits);
  ~VerifierPool();
  VerifierPool(const VerifierPool&) = delete;
  VerifierPool& operator=(const VerifierPool&) = delete;

  /// Nothing when the queue is full: the caller answers 429.
  std::optional<std::future<ReplayOutcome>> Submit(uint64_t seed, std::string replay);
  size_t queued() const;
  int workers() const { return static_cast<int>(threads_.size()); }

 private:
  struct Job {
    uint64_t seed;
    std::string replay;
    std::promise<ReplayOutcome> done;
  };
  struct Worker {
    int pid = -1, to = -1, from = -1;
  };
  void Loop();
  bool Spawn(Worker& w);
  void Kill(Worker& w);
  ReplayOutcome Run(Worker& w, const Job& job);

  std::string exe_, assets_;
  size_t queue_limit_;
  ReplayLimits limits_;
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::deque<Job> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

/// The worker's side: reads jobs on stdin, answers on stdout, until stdin closes.
int RunVerifyWorker(const std::string& assets_dir, const ReplayLimits& limits);

}  // namespace zt::server

/*
 * Replays runs in child processes and delivers the outcomes through futures. Submit queues a job,
 * a thread in Loop takes it, and Run sends it as JSON over a pipe to the process that thread owns,
 * starting one if needed. RunVerifyWorker is the other end of the pipe and answers each job in
 * turn. The mutex guards the queue and the stop flag; a Worker belongs to a single thread and
 * needs no lock.
 */
#include "server/verifier_pool.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <nlohmann/json.hpp>

extern char** environ;

namespace zt::server {

namespace {

// Messages are a 4-byte length and that many bytes.
bool WriteAll(int fd, const void* data, size_t n) {
  const char* p = static_cast<const char*>(data);
  // A pipe may take only part of the data, so the loop goes on from where the last write stopped.
  while (n > 0) {
    ssize_t k = write(fd, p, n);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) return false;
    p += k;
    n -= static_cast<size_t>(k);
  }
  return true;
}

bool WriteMessage(int fd, const std::string& body) {
  // The length goes out in the machine's own byte order, which works because both ends run on the
  // same host.
  uint32_t n = static_cast<uint32_t>(body.size());
  return WriteAll(fd, &n, 4) && WriteAll(fd, body.data(), body.size());
}

// Reads exactly n bytes, waiting at most until `deadline` (none when it is max()).
bool ReadAll(int fd, void* data, size_t n, std::chrono::steady_clock::time_point deadline) {
  char* p = static_cast<char*>(data);
  while (n > 0) {
    if (deadline != std::chrono::steady_clock::time_point::max()) {
      // Worked out again on each pass, so interruptions or data arriving in small pieces cannot
      // stretch the total wait.
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd pfd{fd, POLLIN, 0};
      int r = poll(&pfd, 1, static_cast<int>(left.count()));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) return false;
    }
    ssize_t k = read(fd, p, n);
    if (k < 0 && errno == EINTR) continue;
    // Zero means the other side closed the pipe, which fails the read even halfway through a
    // message.
    if (k <= 0) return false;
    p += k;
    n -= static_cast<size_t>(k);
  }
  return true;
}

bool ReadMessage(int fd, std::string& body, std::chrono::steady_clock::time_point deadline) {
  uint32_t n = 0;
  // The length is checked against 64 MiB before the resize, so a garbled one cannot cause a huge
  // allocation.
  if (!ReadAll(fd, &n, 4, deadline) || n > (64u << 20)) return false;
  body.resize(n);
  return ReadAll(fd, body.data(), n, deadline);
}

}  // namespace

VerifierPool::VerifierPool(std::string exe, std::string assets_dir, int workers, size_t queue_limit,
                           ReplayLimits limits)
    : exe_(std::move(exe)), assets_(std::move(assets_dir)), queue_limit_(queue_limit), limits_(limits) {
  // At least one thread runs even for zero or negative workers. They start in the body, once the
  // members they use are built.
  for (int i = 0; i < std::max(1, workers); ++i) threads_.emplace_back([this] { Loop(); });
}

VerifierPool::~VerifierPool() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  cv_.notify_all();
  // Loop leaves only when the queue is empty, so this waits until jobs already accepted have their
  // answers.
  for (auto& t : threads_) t.join();
}

std::optional<std::future<ReplayOutcome>> VerifierPool::Submit(uint64_t seed, std::string replay) {
  std::lock_guard lock(mu_);
  // Only waiting jobs count towards the limit; one being replayed has already left the queue.
  if (queue_.size() >= queue_limit_ || stopping_) return std::nullopt;
  queue_.push_back(Job{seed, std::move(replay), {}});
  // Taken while the lock is held, because afterwards a thread may move the job out of the queue.
  auto f = queue_.back().done.get_future();
  cv_.notify_one();
  return f;
}

size_t VerifierPool::queued() const {
  std::lock_guard lock(mu_);
  return queue_.size();
}

bool VerifierPool::Spawn(Worker& w) {
  int to[2], from[2];
  // Close-on-exec keeps these ends out of processes other threads spawn meanwhile; a stray copy of
  // the write end would hide end of file from the worker.
  if (pipe2(to, O_CLOEXEC) != 0) return false;
  if (pipe2(from, O_CLOEXEC) != 0) {
    close(to[0]);
    close(to[1]);
    return false;
  }
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, to[0], 0);
  posix_spawn_file_actions_adddup2(&fa, from[1], 1);
  // Nothing else of the server's: not its listening socket, not its database connections.
  posix_spawn_file_actions_addclosefrom_np(&fa, 3);
  std::string cpu = std::to_string(limits_.cpu_seconds), len = std::to_string(limits_.max_run_seconds),
              acts = std::to_string(limits_.max_actions);
  std::vector<char*> argv = {exe_.data(), const_cast<char*>("--verify-worker"), const_cast<char*>("--assets"),
                             assets_.data(), const_cast<char*>("--verify-cpu"), cpu.data(),
                             const_cast<char*>("--verify-seconds"), len.data(), const_cast<char*>("--verify-actions"),
                             acts.data(), nullptr};
  pid_t pid = -1;
  int rc = posix_spawn(&pid, exe_.c_str(), &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  // The child's ends are closed here so that a worker's death shows up as end of file on from[0].
  close(to[0]);
  close(from[1]);
  if (rc != 0) {
    close(to[1]);
    close(from[0]);
    return false;
  }
  w = Worker{pid, to[1], from[0]};
  return true;
}

void VerifierPool::Kill(Worker& w) {
  if (w.pid > 0) {
    kill(w.pid, SIGKILL);
    // Reaps the process so it does not stay a zombie. The reset below makes Run spawn a new one.
    waitpid(w.pid, nullptr, 0);
  }
  if (w.to >= 0) close(w.to);
  if (w.from >= 0) close(w.from);
  w = Worker{};
}

ReplayOutcome VerifierPool::Run(Worker& w, const Job& job) {
  ReplayOutcome failed;
  failed.kind = ReplayOutcome::kFailed;
  failed.reason = "the verifier is not available; try again later";
  if (w.pid < 0 && !Spawn(w)) return failed;
  nlohmann::json req = {{"seed", job.seed}, {"replay", job.replay}};
  // The worker stops itself at its CPU budget; this is for one that cannot.
  auto deadline = std::chrono::steady_clock::now() +
                  std::chrono::milliseconds(static_cast<int64_t>(limits_.cpu_seconds * 3000) + 5000);
  std::string answer;
  // The deadline is three times the CPU budget plus 5 s, so 10 s gives 35 s. After a failure the
  // worker has to go: its late answer would otherwise be read as the next job's.
  if (!WriteMessage(w.to, req.dump()) || !ReadMessage(w.from, answer, deadline)) {
    Kill(w);
    failed.kind = ReplayOutcome::kOverBudget;
    failed.reason = "the replay took more than its verification budget";
    return failed;
  }
  try {
    auto j = nlohmann::json::parse(answer);
    ReplayOutcome o;
    o.kind = static_cast<ReplayOutcome::Kind>(j.at("kind").get<int>());
    o.score = j.at("score").get<int64_t>();
    o.run_seconds = j.at("run_seconds").get<double>();
    o.cpu_seconds = j.at("cpu_seconds").get<double>();
    o.reason = j.at("reason").get<std::string>();
    return o;
  } catch (const std::exception&) {
    Kill(w);
    return failed;
  }
}

void VerifierPool::Loop() {
  Worker w;
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mu_);
      cv_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      // Stopping alone does not end the loop; remaining jobs are taken first.
      if (queue_.empty()) break;
      job = std::move(queue_.front());
      queue_.pop_front();
    }
    // Runs without the lock, so Submit and the other threads carry on during a replay.
    job.done.set_value(Run(w, job));
  }
  Kill(w);
}

int RunVerifyWorker(const std::string& assets_dir, const ReplayLimits& limits) {
  // Gone with the server, whatever ends it.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() == 1) return 1;
  // Answers go on a copy of stdout; whatever the game prints goes to stderr instead.
  const int out = dup(1);
  dup2(2, 1);
  std::string body;
  // Waits without a deadline, since an idle worker is normal. Closing the server's end of the pipe
  // ends the loop.
  while (ReadMessage(0, body, std::chrono::steady_clock::time_point::max())) {
    ReplayOutcome o;
    // A job that cannot be read still gets an answer, which keeps requests and answers paired. The
    // keys written below must match those Run reads.
    try {
      auto j = nlohmann::json::parse(body);
      o = ReplayRun(assets_dir, j.at("seed").get<uint64_t>(), j.at("replay").get<std::string>(), limits);
    } catch (const std::exception& e) {
      o.kind = ReplayOutcome::kFailed;
      o.reason = std::string("the verifier could not read its job: ") + e.what();
    }
    nlohmann::json a = {{"kind", static_cast<int>(o.kind)}, {"score", o.score}, {"run_seconds", o.run_seconds},
                        {"cpu_seconds", o.cpu_seconds}, {"reason", o.reason}};
    if (!WriteMessage(out, a.dump())) return 1;
  }
  return 0;
}

}  // namespace zt::server

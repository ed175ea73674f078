#include "clients/online_game_services.h"

#include <nlohmann/json.hpp>

#include "clients/online_game_services_state.h"
#include "clients/private_files.h"
#include "platform/threads.h"

namespace zt {

using Clock = OnlineClock;
using nlohmann::json;

void OnlineGameServices::State::Run() {
  std::unique_lock lock(m);
  for (;;) {
    if (stop && (Clock::now() >= deadline || !AnyUntried())) break;
    lock.unlock();
    StoreNew();  // a new result is on disk before it is sent
    lock.lock();
    std::optional<Job> job = Next();
    if (!job) {
      if (stop) break;
      if (pending.empty()) cv.wait(lock);
      else cv.wait_until(lock, next_retry);
      continue;
    }
    lock.unlock();
    HttpAnswer a = transport->Send(job->request.method, job->request.path, job->request.body, job->request.bearer);
    job->handle(a);
    lock.lock();
  }
  worker_done = true;
  cv.notify_all();
}

void OnlineGameServices::State::Pump(const std::shared_ptr<State>& self) {
  StoreNew();
  std::unique_lock lock(m);
  if (in_flight || gone) return;
  std::optional<Job> job = Next();
  if (!job) return;
  in_flight = true;
  lock.unlock();
  transport->Start(job->request, [self, handle = std::move(job->handle)](HttpAnswer a) {
    handle(a);
    std::lock_guard g(self->m);
    self->in_flight = false;
  });
}

OnlineGameServices::OnlineGameServices(OnlineGameServicesSettings settings, LocalGameServices& local, PostFn post,
                                       LogFn log, std::unique_ptr<HttpTransport> transport)
    : state_(std::make_shared<State>()), local_(local) {
  state_->settings = std::move(settings);
  state_->transport = std::move(transport);
  state_->post = std::move(post);
  state_->log = std::move(log);
  // Without a thread, Poll starts each request from the frame: the page's fetch answers
  // later, by callback; a blocking transport there (only tests do that) holds the frame.
  state_->threaded = !single_threaded && !state_->transport->answers_by_callback();
  state_->LoadKept();
  if (!state_->threaded) return;  // Poll turns the loop
  std::shared_ptr<State> s = state_;
  worker_ = std::thread([s] { s->Run(); });
}

OnlineGameServices::~OnlineGameServices() {
  if (games::Social::Active() == this) games::Social::SetActive(nullptr);
  std::unique_lock lock(state_->m);
  state_->stop = true;
  state_->deadline = Clock::now() + std::chrono::seconds(2);
  state_->cv.notify_all();
  if (state_->threaded)
    state_->cv.wait_until(lock, state_->deadline + std::chrono::milliseconds(100), [&] { return state_->worker_done; });
  const bool done = state_->worker_done;
  lock.unlock();
  state_->StoreNew();  // a result the worker had no time for is kept all the same
  lock.lock();
  state_->gone = true;
  lock.unlock();
  // A request past its 2 s finishes on its own; it holds the state, not this object.
  // Without a thread, an answer still to come finds the state and does nothing more.
  if (!worker_.joinable()) return;
  if (done) worker_.join();
  else worker_.detach();
}

void OnlineGameServices::Poll() {
  if (!state_->threaded) state_->Pump(state_);
}

void OnlineGameServices::InitializeInstance(const games::ClientConfiguration& config) { local_.InitializeInstance(config); }

void OnlineGameServices::Activate() { games::Social::SetActive(this); }

void OnlineGameServices::Authenticate(std::function<void(bool success)> done) {
  local_.Authenticate([](bool) {});  // the board kept on this device
  {
    std::lock_guard lock(state_->m);
    if (state_->token.empty() || state_->want_sign_in) {
      state_->want_sign_in = true;
      state_->sign_in_waiters.push_back(std::move(done));
      state_->cv.notify_all();
      return;
    }
  }
  if (done) state_->Post([done] { done(true); });
}

void OnlineGameServices::ReportScore(int64_t score, std::string_view leaderboard_id,
                                     std::function<void(bool success)> done) {
  local_.ReportScore(score, leaderboard_id, [](bool) {});
  std::string run_id;
  {
    std::lock_guard lock(state_->m);
    run_id.swap(state_->current_run);  // one result per run
  }
  std::optional<std::string> replay = !run_id.empty() && current_replay ? current_replay() : std::nullopt;
  if (replay) {
    const std::string body =
        json{{"score", score}, {"replay", *replay}, {"game_version", state_->settings.game_version}}.dump();
    std::lock_guard lock(state_->m);
    state_->pending.push_back({run_id, body, false, false});
    state_->cv.notify_all();
  }
  if (done) state_->Post([done] { done(true); });
}

void OnlineGameServices::ShowLeaderboardUI() {
  local_.ShowLeaderboardUI();
  RequestBoard(BoardKind::kAllTime);
}

void OnlineGameServices::RequestBoard(BoardKind kind) {
  std::unique_lock lock(state_->m);
  State& s = *state_;
  if (s.board.kind != kind) s.board.rows.clear();  // another board's rows would mislead
  s.board.kind = kind;
  s.board.status = Board::kLoading;
  ++s.board.version;
  ++s.board_asked;
  s.want_board = true;
  s.want_around = false;
  s.cv.notify_all();
  // Headless, the board is drawn as it will be: its answer is waited for, as a seed is.
  if (s.settings.wait_for_seeds)
    s.WaitFor(lock, s.settings.timeout_seconds * 2 + 1, [&] { return s.board.status != Board::kLoading; });
}

OnlineGameServices::Board OnlineGameServices::board() {
  std::lock_guard lock(state_->m);
  return state_->board;
}

void OnlineGameServices::RequestReplay(const std::string& run_id) {
  std::unique_lock lock(state_->m);
  State& s = *state_;
  ++s.replay_asked;
  ReplayDownload d;
  d.run_id = run_id;
  d.version = s.replay.version + 1;
  if (SafeId(run_id)) {
    d.status = ReplayDownload::kLoading;
    s.want_replay = true;
  } else {
    d.status = ReplayDownload::kFailed;  // not an id the server hands out: not a path to send
    d.error = "no such run";
    s.want_replay = false;
  }
  s.replay = std::move(d);
  s.cv.notify_all();
  if (s.settings.wait_for_seeds)  // headless: the same run every time, as for a seed
    s.WaitFor(lock, s.settings.timeout_seconds * 2 + 1, [&] { return s.replay.status != ReplayDownload::kLoading; });
}

OnlineGameServices::ReplayDownload OnlineGameServices::replay() {
  std::lock_guard lock(state_->m);
  return state_->replay;
}

void OnlineGameServices::Rename(std::string name, std::function<void(bool ok, std::string message)> done) {
  std::string body;
  try {
    body = json{{"name", std::move(name)}}.dump();
  } catch (const json::exception&) {  // not UTF-8: no name the server could take
    if (done) state_->Post([done] { done(false, "a name is 1 to 24 printable characters"); });
    return;
  }
  std::lock_guard lock(state_->m);
  state_->renames.push_back({std::move(body), std::move(done), 0});
  state_->cv.notify_all();
}

std::string OnlineGameServices::playerName() {
  std::lock_guard lock(state_->m);
  return state_->name;
}

std::optional<uint64_t> OnlineGameServices::TakeRunSeed() {
  State& s = *state_;
  std::unique_lock lock(s.m);
  if (s.settings.wait_for_seeds) s.WaitFor(lock, s.settings.timeout_seconds * 2 + 1, [&] { return !s.seed_busy; });
  s.current_run.clear();
  if (!s.ready_seed) {
    if (!s.seed_busy) {  // the last try failed: the next run may have one
      s.seed_busy = true;
      s.cv.notify_all();
    }
    return std::nullopt;
  }
  auto [run_id, seed] = *s.ready_seed;
  s.ready_seed.reset();
  s.current_run = run_id;
  s.seed_busy = true;  // the next run's
  s.cv.notify_all();
  return seed;
}

bool OnlineGameServices::RunSeedReady() {
  std::lock_guard lock(state_->m);
  return state_->ready_seed.has_value();
}

uint64_t OnlineGameServices::kept_changes() {
  std::lock_guard lock(state_->m);
  return state_->kept_changes;
}

int OnlineGameServices::pending() {
  std::lock_guard lock(state_->m);
  return static_cast<int>(state_->pending.size());
}

std::optional<int64_t> OnlineGameServices::online_rank() {
  std::lock_guard lock(state_->m);
  return state_->rank;
}

}  // namespace zt

#include "clients/online_game_services.h"

#include "clients/online_game_services_state.h"

namespace zt {

OnlineGameServices::OnlineGameServices(OnlineGameServicesSettings settings, LocalGameServices& local, PostFn post,
                                       LogFn log, std::unique_ptr<HttpTransport> transport)
    : state_(std::make_shared<State>()), local_(local) {
  state_->settings = std::move(settings);
  state_->transport = std::move(transport);
  state_->post = std::move(post);
  state_->log = std::move(log);
  state_->LoadKept();
  for (auto& p : state_->pending) p.tried = false;
  std::shared_ptr<State> s = state_;
  worker_ = std::thread([s] { s->Run(); });
}

OnlineGameServices::~OnlineGameServices() {
  if (games::Social::Active() == this) games::Social::SetActive(nullptr);
  std::unique_lock lock(state_->m);
  state_->stop = true;
  state_->deadline = Clock::now() + std::chrono::seconds(2);
  state_->cv.notify_all();
  state_->cv.wait_until(lock, state_->deadline + std::chrono::milliseconds(100), [&] { return state_->worker_done; });
  const bool done = state_->worker_done;
  lock.unlock();
  state_->StoreNew();  // a result the worker had no time for is kept all the same
  lock.lock();
  state_->gone = true;
  lock.unlock();
  // A request past its 2 s finishes on its own; it holds the state, not this object.
  if (done) worker_.join();
  else worker_.detach();
}

void OnlineGameServices::InitializeInstance(const games::ClientConfiguration& config) { local_.InitializeInstance(config); }

void OnlineGameServices::Activate() { games::Social::SetActive(this); }

void OnlineGameServices::Authenticate(std::function<void(bool success)> done) {
  local_.Authenticate([](bool) {});  // the board kept on this device
  std::lock_guard lock(state_->m);
  if (!state_->token.empty() && !state_->want_sign_in) {
    state_->Post([done] { done(true); });
    return;
  }
  state_->want_sign_in = true;
  state_->sign_in_waiters.push_back(std::move(done));
  state_->cv.notify_all();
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
  State& s = *state_;
  std::unique_lock lock(s.m);
  s.board.kind = BoardKind::kAllTime;
  s.board.status = Board::kLoading;
  ++s.board.version;
  s.want_board = true;
  s.cv.notify_all();
  // Headless, the board is drawn as it will be: its answer is waited for, as a seed is.
  if (s.settings.wait_for_seeds)
    s.cv.wait_for(lock, std::chrono::duration<double>(s.settings.timeout_seconds * 2 + 1),
                  [&] { return s.board.status != Board::kLoading; });
}

OnlineGameServices::Board OnlineGameServices::board() {
  std::lock_guard lock(state_->m);
  return state_->board;
}

std::optional<uint64_t> OnlineGameServices::TakeRunSeed() {
  State& s = *state_;
  std::unique_lock lock(s.m);
  if (s.settings.wait_for_seeds)
    s.cv.wait_for(lock, std::chrono::duration<double>(s.settings.timeout_seconds * 2 + 1), [&] { return !s.seed_busy; });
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

int OnlineGameServices::pending() {
  std::lock_guard lock(state_->m);
  return static_cast<int>(state_->pending.size());
}

std::optional<int64_t> OnlineGameServices::online_rank() {
  std::lock_guard lock(state_->m);
  return state_->rank;
}

void OnlineGameServices::RequestBoard(BoardKind kind) {
  std::lock_guard lock(state_->m);
  state_->board.kind = kind;
  state_->board.status = Board::kLoading;
  ++state_->board.version;
  state_->want_board = true;
  state_->cv.notify_all();
}

void OnlineGameServices::RequestReplay(const std::string& run_id) {
  std::lock_guard lock(state_->m);
  state_->replay = {ReplayDownload::kFailed, run_id, 0, 0, "", "", "not available yet", state_->replay.version + 1};
}

OnlineGameServices::ReplayDownload OnlineGameServices::replay() {
  std::lock_guard lock(state_->m);
  return state_->replay;
}

void OnlineGameServices::Rename(std::string, std::function<void(bool, std::string)> done) {
  if (done) state_->Post([done] { done(false, "renaming is not available yet"); });
}

std::string OnlineGameServices::playerName() {
  std::lock_guard lock(state_->m);
  return state_->name;
}

void OnlineGameServices::Poll() {}

}  // namespace zt

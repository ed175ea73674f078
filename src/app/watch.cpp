#include "app/watch.h"

#include <chrono>
#include <thread>
#include <variant>

#include "clients/board_panel.h"
#include "clients/local_game_services.h"
#include "engine/runtime.h"
#include "engine/settings_store.h"
#include "game/data/Gamedata.h"
#include "game/screens/EventsManager.h"
#include "platform/ui.h"

namespace zt {

namespace {
constexpr float kFrame = 1.0f / 60.0f;  // a frame of the launch the run was proven from
constexpr int kMostFramesAtOnce = 4;    // a slow frame slows the watch rather than piling up
constexpr double kCrashShownFor = 1.2;  // the crash is seen before the board comes back

// The watch's store: empty as the server's replay of the run was, but for how the
// player likes to hear and see the game (their car, and no first games' hints).
std::unique_ptr<SettingsStore> WatchStore(const Settings& player) {
  auto store = SettingsStore::InMemory();
  for (const char* key : {"playing_music", "GamePlayedCount"})
    if (auto v = player.FindInt(key)) store->SetInt(key, *v);
  if (player.HasKey("currentCar")) store->SetString("currentCar", player.GetString("currentCar"));
  return store;
}
}  // namespace

Watch::Watch(Runtime& runtime, OnlineGameServices& client) : runtime_(runtime), client_(client) {
  LocalGameServicesSettings s;  // no data folder: its scores live and die with the watch
  Runtime* rt = &runtime;
  stand_in_ = std::make_unique<LocalGameServices>(
      s, [rt](std::function<void()> fn) { rt->Post(std::move(fn)); }, [rt](std::string_view l) { rt->Log(l); });
}

Watch::~Watch() {
  if (!active_) return;
  // The program ends mid-watch: the player's things go back where they were before
  // the store closes, and nothing calls into the stand-in once it has gone.
  GiveBack();
}

void Watch::GiveBack() {
  runtime_.ExchangeSettings(std::move(kept_.settings));
  runtime_.game_services = kept_.services;
  runtime_.ad_client = kept_.ads;
  runtime_.take_run_seed = std::move(kept_.take_run_seed);
  runtime_.run_seed_ready = std::move(kept_.run_seed_ready);
  runtime_.on_run_begin = std::move(kept_.on_run_begin);
  runtime_.on_touch_area = std::move(kept_.on_touch_area);
  if (runtime_.game_services) runtime_.game_services->Activate();
}

BoardPanel* Watch::Panel() {
  if (panel_loads_ != runtime_.scene_loads) {
    panel_loads_ = runtime_.scene_loads;
    panel_ = runtime_.scene().FindComponent<BoardPanel>();
  }
  return panel_;
}

TouchArea* Watch::Touch() {
  if (touch_loads_ != runtime_.scene_loads) {
    touch_loads_ = runtime_.scene_loads;
    touch_ = runtime_.scene().FindComponent<TouchArea>();
  }
  return touch_;
}

void Watch::AfterFrame() {
  if (active_) {
    if (stop_ || (crashed_at_ && clock_ >= *crashed_at_ + kCrashShownFor)) Finish();
    return;
  }
  BoardPanel* panel = Panel();
  if (!panel) return;
  std::optional<OnlineGameServices::ReplayDownload> d = panel->TakeWatch();
  if (!d) return;
  auto read = ReadWatchReplay(d->replay, d->seed);
  if (auto* why = std::get_if<std::string>(&read)) {
    ++refused_;
    runtime_.Log("Watch: refused the run " + d->run_id + ": " + *why);
    panel->SetNotice("THAT RUN CANNOT BE PLAYED BACK");
    return;
  }
  board_kind_ = client_.board().kind;
  driver_ = panel->watch_driver();
  Begin(*d, std::move(std::get<WatchReplay>(read)));
}

void Watch::AwaitAnswers() {
  if (active_ || !client_.local().boardOpen()) return;
  BoardPanel* panel = Panel();
  // Each answer is waited for once: one that does not come leaves the run going on.
  const OnlineGameServices::Board board = client_.board();
  const bool board_due = board.status == OnlineGameServices::Board::kLoading && board.version != waited_board_;
  const bool run_due = panel && panel->downloading() && client_.replay().version != waited_run_;
  if (!board_due && !run_due) return;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(11);
  while (std::chrono::steady_clock::now() < until) {
    const bool board_loading = board_due && client_.board().status == OnlineGameServices::Board::kLoading;
    const bool run_loading = run_due && client_.replay().status == OnlineGameServices::ReplayDownload::kLoading;
    if (!board_loading && !run_loading) break;
    client_.Poll();  // where no thread turns the requests
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  waited_board_ = client_.board().version;
  waited_run_ = client_.replay().version;
}

void Watch::Begin(const OnlineGameServices::ReplayDownload& d, WatchReplay replay) {
  run_id_ = d.run_id;
  seed_ = d.seed;
  board_score_ = d.score;
  score_.reset();
  ended_.clear();
  replay_ = std::move(replay);
  next_action_ = next_frame_ = 0;
  clock_ = owed_ = 0;
  last_screen_ = 0;
  crashed_at_.reset();
  stop_ = false;
  client_.local().CloseBoard();

  auto store = WatchStore(runtime_.settings());
  store_ = store.get();
  kept_.settings = runtime_.ExchangeSettings(std::move(store));
  kept_.services = runtime_.game_services;
  kept_.ads = runtime_.ad_client;
  runtime_.game_services = stand_in_.get();
  runtime_.ad_client = nullptr;  // no ads in a watched run, and none counted
  kept_.take_run_seed = std::move(runtime_.take_run_seed);
  kept_.run_seed_ready = std::move(runtime_.run_seed_ready);
  kept_.on_run_begin = std::move(runtime_.on_run_begin);
  kept_.on_touch_area = std::move(runtime_.on_touch_area);
  // The first run of the launch is the watched one, on the run's seed.
  bool given = false;
  runtime_.take_run_seed = [this, given]() mutable -> std::optional<uint64_t> {
    if (given) return std::nullopt;
    given = true;
    return seed_;
  };
  runtime_.run_seed_ready = nullptr;
  runtime_.on_run_begin = nullptr;
  runtime_.on_touch_area = nullptr;
  // As the launch's generators start out.
  runtime_.random().Seed(seed_);
  runtime_.cosmetic().Seed(seed_ ^ 0x5bd1e995u);
  active_ = true;
  ++watched_;
  runtime_.Log("Watch: playing the run " + run_id_ + " (seed " + std::to_string(seed_) + ", score " +
               std::to_string(board_score_) + ")");
  runtime_.LoadSceneNow("main");
  // Whose run it is, and how to stop watching it.
  if (BoardPanel* panel = Panel()) panel->ShowWatching(driver_);
}

void Watch::Frames(float dt_sec) {
  owed_ += dt_sec;
  for (int n = 0; n < kMostFramesAtOnce && !stop_; ++n) {
    const float len = next_frame_ < replay_.frames.size() ? replay_.frames[next_frame_] : kFrame;
    if (owed_ + 1e-6 < len) return;
    owed_ -= len;
    ++next_frame_;
    clock_ += len;
    runtime_.Frame(len);
    store_->EndFrame();
    if (auto* ev = EventsManager::Instance()) {
      if (ev->CurrentScreen == 1 && last_screen_ != 1 && !crashed_at_) {
        crashed_at_ = clock_;
        score_ = Gamedata::Instance() ? Gamedata::Instance()->Score : 0;
        ended_ = "crash";
      }
      last_screen_ = ev->CurrentScreen;
    }
    if (!crashed_at_ && clock_ > server::ReplayLimits{}.max_run_seconds) {
      ended_ = "too long";
      stop_ = true;
    }
  }
  if (owed_ > kFrame) owed_ = kFrame;  // what a slow frame could not play is let go
}

void Watch::Input() {
  while (next_action_ < replay_.actions.size() && replay_.actions[next_action_].due <= clock_ + 1e-9) {
    const WatchReplay::Action& a = replay_.actions[next_action_++];
    Scene& scene = runtime_.scene();
    switch (a.kind) {
      case WatchReplay::kPlay: {
        // As the finger pressed it. Where there is no Play to press the run cannot start
        // (the server would not have taken it): the watch ends.
        GameObject* play = scene.Find("PlayGame");
        auto* button = play && play->activeInHierarchy() ? play->GetComponent<zt::Button>() : nullptr;
        if (button) {
          button->Click();
        } else {
          ended_ = "no start";
          stop_ = true;
        }
        break;
      }
      case WatchReplay::kHold:
        if (TouchArea* t = Touch()) t->Down();
        break;
      case WatchReplay::kRelease:
        if (TouchArea* t = Touch()) t->Up();
        break;
    }
  }
}

void Watch::Stop() {
  if (!active_) return;
  if (ended_.empty()) ended_ = "tap";
  stop_ = true;
}

void Watch::Finish() {
  active_ = false;
  runtime_.Log("Watch: the run " + run_id_ + " ended (" + ended_ + ")" +
               (score_ ? " with score " + std::to_string(*score_) : std::string()));
  // The player's own store, clients and hooks, and their game as a scene load leaves it.
  GiveBack();
  store_ = nullptr;
  runtime_.LoadSceneNow("main");
  client_.ShowLeaderboardUI();
  if (board_kind_ != BoardKind::kAllTime) client_.RequestBoard(board_kind_);
}

nlohmann::json Watch::Report() const {
  using nlohmann::json;
  json r;
  r["watching"] = active_;
  r["watched"] = watched_;
  r["refused"] = refused_;
  r["run_id"] = run_id_.empty() ? json() : json(run_id_);
  r["seed"] = run_id_.empty() ? json() : json(seed_);
  r["board_score"] = run_id_.empty() ? json() : json(board_score_);
  r["score"] = score_ ? json(*score_) : json();
  r["ended"] = ended_.empty() || active_ ? json() : json(ended_);
  return r;
}

}  // namespace zt

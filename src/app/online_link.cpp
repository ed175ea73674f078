/*
 * Ties the online client to the runtime through callbacks: run seeds come from the client, run
 * starts and touches go to the log stamped with the runtime's step count, and the client asks that
 * log for a replay. The constructor installs the callbacks and the destructor takes them out, so
 * the runtime must outlive this object. AfterFrame then polls the client and tells the log whether
 * a run is being driven.
 */
#include "app/online_link.h"

#include "app/game_version.h"
#include "app/options.h"
#include "engine/runtime.h"
#include "engine/scene.h"
#include "game/screens/EventsManager.h"
#include "game/screens/Menu.h"

namespace zt {

namespace {
Menu* FindMenu(Runtime& rt) {
  GameObject* holder = rt.scene().Find("Menu Holder");  // called only while a scene runs
  return holder ? holder->GetComponent<Menu>() : nullptr;
}
}  // namespace

OnlineLink::OnlineLink(Runtime& runtime, LocalGameServices& local, const std::string& url,
                       const std::string& data_dir, const std::string& assets_dir, bool headless)
    : runtime_(runtime) {
  std::string error;
  constexpr double kTimeout = 5;
  // Made before any callback is installed, so a refused URL throws with the runtime unchanged.
  auto transport = MakeHttpTransport(url, kTimeout, &error);
  if (!transport) throw UsageError("--services: " + error);
  OnlineGameServicesSettings s;
  s.url = url;
  s.data_dir = data_dir;
  s.game_version = GameVersion(assets_dir);
  s.wait_for_seeds = headless;
  s.timeout_seconds = kTimeout;
  Runtime* rt = &runtime;
  client_ = std::make_unique<OnlineGameServices>(
      s, local, [rt](std::function<void()> fn) { rt->Post(std::move(fn)); },
      [rt](std::string_view line) { rt->Log(line); }, std::move(transport));
  runtime.game_services = client_.get();
  runtime.take_run_seed = [this] { return client_->TakeRunSeed(); };
  runtime.run_seed_ready = [this] { return client_->RunSeedReady(); };
  runtime.on_run_begin = [this](uint64_t, bool online) { runs_.Begin(runtime_.total_steps, online); };
  runtime.on_touch_area = [this](bool down) { runs_.Touch(down, runtime_.total_steps); };
  client_->current_replay = [this]() -> std::optional<std::string> {
    // Looked up at each call rather than kept; without a menu the start time passed is 0.
    Menu* menu = FindMenu(runtime_);
    return runs_.Replay(menu ? menu->carStartTime : 0.0f);
  };
}

OnlineLink::~OnlineLink() {
  // These callbacks capture this object, so they go before the client does.
  runtime_.take_run_seed = nullptr;
  runtime_.run_seed_ready = nullptr;
  runtime_.on_run_begin = nullptr;
  runtime_.on_touch_area = nullptr;
  // A provider someone else has set since stays in place.
  if (runtime_.game_services == client_.get()) runtime_.game_services = nullptr;
  client_.reset();
}

void OnlineLink::AfterFrame(bool bot_on) {
  client_->Poll();  // where there is no worker thread, the frame starts the requests
  auto* ev = EventsManager::Instance();
  Menu* menu = FindMenu(runtime_);
  const bool driving = ev && menu && ev->CurrentScreen == 0 && menu->start > 0;
  runs_.AfterFrame(runtime_.total_steps, driving, bot_on);
}

}  // namespace zt

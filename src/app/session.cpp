/*
 * Wires settings, ads, scores and the optional online clients into a runtime, loads the "main"
 * scene, then moves it on frame by frame. In a frame the bot decides first, then the simulated
 * clock and the ads advance, then the runtime runs, or the watch plays its replay in its place.
 * From inside its frame the runtime calls back for input: front-end input, queued pointers and due
 * script actions reach the scene in that order. Script times, waits and the report share the
 * simulated clock, while scene load counts tell when cached pointers and held fingers are stale.
 */
#include "app/session.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>

#include "app/bot.h"
#include "app/data_lock.h"
#include "app/online_link.h"
#include "app/state_report.h"
#include "app/watch.h"
#include "clients/board_panel.h"
#include "clients/house_ads.h"
#include "clients/local_ad_network.h"
#include "clients/local_game_services.h"
#include "engine/settings_store.h"
#include "game/data/Gamedata.h"
#include "game/driving/CameraFollow.h"
#include "game/driving/Controller.h"
#include "game/driving/Shadow.h"
#include "game/register.h"
#include "game/screens/EventsManager.h"
#include "game/screens/Menu.h"
#include "game/services/AdManager.h"
#include "game/services/PlayGamesScript.h"
#include "game/sound/AudioManager.h"
#include "game/track/EndlessScroller.h"
#include "platform/ui.h"

namespace zt {

// Takes the first candidate that holds scenes/main.json. For /opt/z/bin/zigtail it tries
// /opt/z/bin/assets, then /opt/z/share/zigtail/assets, then the install folder if one was built
// in, then assets under the working directory. With no match it still returns "assets", so a
// result does not prove the folder exists.
std::string DefaultAssetsDir(const char* argv0) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // The error code keeps a failed lookup from throwing. If it fails and argv0 is null, as when the
  // constructor calls, the path stays empty and both candidates beside the program are skipped.
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec && argv0) exe = fs::absolute(argv0, ec);
  std::vector<fs::path> candidates;
  if (!exe.empty()) {
    candidates.push_back(exe.parent_path() / "assets");
    candidates.push_back(exe.parent_path().parent_path() / "share" / "zigtail" / "assets");
  }
#ifdef ZIGTAIL_INSTALL_DATADIR
  candidates.push_back(fs::path(ZIGTAIL_INSTALL_DATADIR) / "assets");
#endif
  candidates.push_back("assets");
  for (auto& c : candidates)
    if (fs::exists(c / "scenes" / "main.json", ec)) return c.string();
  return "assets";
}

namespace {
// The process's own peak resident memory since it started this program: VmHWM. A
// parent's getrusage would also count the parent's pages, which the forked child held
// until it ran this program.
std::optional<long> PeakMemoryKb() {
  std::ifstream in("/proc/self/status");
  std::string line;
  // strtol skips the blanks after the six-character label and stops at the unit, so "VmHWM:   5120
  // kB" gives 5120. If the file cannot be opened the loop never runs and the result is empty.
  while (std::getline(in, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  return std::nullopt;
}

// An unset variable matches nothing, not even an empty value. The string_view makes this a
// comparison of text, not of pointers.
bool EnvIs(const char* name, std::string_view value) {
  const char* v = std::getenv(name);
  return v && value == v;
}

// The local ad network's settings: its defaults, or the environment for tests and demos.
LocalAdSettings LocalAdSettingsFor(const Options& options) {
  LocalAdSettings s;
  s.seed = options.seed;
  // Text that is no number reads as 0. A negative latency becomes 0, and a fill rate of 1.5
  // becomes 1.
  if (const char* v = std::getenv("ZIGTAIL_AD_LATENCY")) s.latency_sec = std::max(0.0, std::atof(v));
  if (const char* v = std::getenv("ZIGTAIL_AD_FILL_RATE")) s.fill_rate = std::clamp(std::atof(v), 0.0, 1.0);
  return s;
}
}  // namespace

// A variable that is set but empty counts as unset; the last resort is a folder relative to the
// working directory.
std::string DefaultDataDir() {
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return std::string(x) + "/zigtail";
  if (const char* h = std::getenv("HOME"); h && *h) return std::string(h) + "/.local/share/zigtail";
  return "zigtail-data";
}

// The order of the steps matters: the seed is settled before the runtime is built from it, the
// folder is locked before the store opens, and the clients and hooks are in place before the scene
// loads.
Session::Session(const Options& options, AudioOutput* audio) : options_(options), cpu_start_(std::clock()) {
  RuntimeOptions ro;
  ro.assets_dir = options.assets_dir.empty() ? DefaultAssetsDir(nullptr) : options.assets_dir;
  // An in-memory session leaves the folder empty even when a data folder was given.
  ro.data_dir = options.in_memory ? "" : options.data_dir.empty() ? DefaultDataDir() : options.data_dir;
  ro.seed = options.seed;
  ro.echo_log = options.verbose;
  ro.scene_files = options.scene_files;
  // Script text wins over a script file, and a seed stored in either replaces the one from the
  // options for the runtime.
  if (!options.input_text.empty()) {
    script_name_ = "replay";
    script_.OpenText(options.input_text, script_name_, &recorded_frames_);
    if (script_.seed()) ro.seed = *script_.seed();
  } else if (!options.input_file.empty()) {
    script_name_ = options.input_file;
    script_.Open(options.input_file, &recorded_frames_);
    if (script_.seed()) ro.seed = *script_.seed();
  }
  if (!options.in_memory) lock_ = std::make_unique<DataFolderLock>(ro.data_dir);
  runtime_ = std::make_unique<Runtime>(ro);
  // Heard from the scene's first Init on: the music starts with the first launch.
  runtime_->audio = audio;
  {
    // The store logs through the runtime; the frame's writes are handed over at its end.
    Runtime* rt = runtime_.get();
    auto store = options.in_memory ? SettingsStore::InMemory()
                                   : SettingsStore::Open(ro.data_dir, [rt](std::string_view line) { rt->Log(line); });
    // Taken before ownership moves to the runtime. The hook stays tied to the player's store even
    // while a watch has swapped in its own, which Watch::Frames ends itself.
    SettingsStore* raw = store.get();
    runtime_->SetSettings(std::move(store));
    runtime_->end_frame_hook = [raw] { raw->EndFrame(); };
  }
  RegisterGameComponents(runtime_->registry());
  RegisterClientComponents(runtime_->registry());
  {
    Runtime* rt = runtime_.get();
    // The clients hand their callbacks to the runtime's queue, so the runtime has to outlive their
    // last post.
    auto post = [rt](std::function<void()> fn) { rt->Post(std::move(fn)); };
    ads_ = std::make_unique<LocalAdNetwork>(LocalAdSettingsFor(options), post);
    LocalGameServicesSettings gs;
    gs.data_dir = ro.data_dir;  // empty in memory: scores kept for the session only
    gs.sign_in_succeeds = !EnvIs("ZIGTAIL_SIGN_IN", "fail");
    gs.board_rows = 10;  // the board screen's top ten
    games_ = std::make_unique<LocalGameServices>(gs, post, [rt](std::string_view line) { rt->Log(line); });
    runtime_->ad_client = ads_.get();
    runtime_->game_services = games_.get();
    // --services, else the stored text setting of the same meaning.
    std::string url = options.services_url;
    if (url.empty()) url = std::string(runtime_->settings().GetString("ServicesURL"));
    if (!url.empty()) {
      // The link uses the local services and the watch borrows the link's client, so they are
      // built in this order and taken down in reverse.
      online_ = std::make_unique<OnlineLink>(*runtime_, *games_, url, ro.data_dir, ro.assets_dir,
                                             options.mode != Options::kWindow);
      watch_ = std::make_unique<Watch>(*runtime_, online_->client());
    }
    runtime_->hold_scene = [this] {
      if (ads_->fullScreen() == LocalAdNetwork::FullScreen::kNone) return false;
      // The scene stands, so HouseAds gets no OnFrame: keep the ad's countdown moving.
      if (auto* house = runtime_->scene().FindComponent<HouseAds>()) house->Mirror();
      return true;
    };
  }
  runtime_->on_input = [this] {
    if (runtime_->scene_loads != pointer_loads_) {
      // Presses on the old scene's objects went with it.
      pointer_loads_ = runtime_->scene_loads;
      pointers_.Reset();
      // Without this, a release on the new scene would lift a finger that its pointers never saw
      // go down. Cleared, the release goes to the touch area instead.
      script_finger_down_ = false;
    }
    if (extra_input) extra_input();
    // Player input goes before the script's, so a script's press in the same frame acts on what
    // the player's fingers have already changed.
    DispatchPointers();
    RunScript();
    if (watch_ && watch_->active()) watch_->Input();
  };
  runtime_->LoadSceneNow("main");
  bot_ = std::make_unique<Bot>();
  bot_on_ = options.bot;
}

Session::~Session() {
  watch_.reset();  // the player's store and clients back first
  online_.reset();  // its requests get their 2 s while the runtime still stands
  // No client event may be posted into a runtime that is going away.
  if (ads_) ads_->Stop();
  // The output belongs to the caller, so it is detached before the scene is torn down.
  if (runtime_) runtime_->audio = nullptr;
  // Reset here while the clients still stand; they and the folder lock go afterwards, as members.
  runtime_.reset();
}

TouchArea* Session::Touch() {
  // The bot touches every few frames: look the area up once per scene, not per touch.
  Scene& scene = runtime_->scene();
  // The activity check comes last because after a scene load the cached pointer may dangle; the
  // scene and load count are compared before it is followed. A null or inactive area is looked up
  // again on the next call.
  if (touch_ && touch_scene_ == &scene && touch_loads_ == runtime_->scene_loads &&
      touch_->gameObject().activeInHierarchy())
    return touch_;
  touch_ = scene.FindComponent<TouchArea>();
  touch_scene_ = &scene;
  touch_loads_ = runtime_->scene_loads;
  return touch_;
}

// A watched run is steered by its replay alone: the player's, the script's and the
// bot's touches go nowhere meanwhile.
bool Session::Watching() const { return watch_ && watch_->active(); }

void Session::Hold() {
  if (Watching()) return;
  // Listeners hear of the touch before the scene does, and also when the scene has no touch area.
  if (on_touch) on_touch(true);
  if (auto* t = Touch()) t->Down();
}

void Session::Release() {
  if (Watching()) return;
  if (on_touch) on_touch(false);
  if (auto* t = Touch()) t->Up();
}

// Throws with a message such as "name:12: why". It never returns, so callers go on to use what
// they have just checked without a branch of their own.
void Session::ScriptFault(const ScriptAction& a, const std::string& why) {
  throw ScriptError(script_name_ + ":" + std::to_string(a.line) + ": " + why);
}

// Runs each action that is due, in script order, so an action that is not yet due also holds back
// those after it. Several may run in one frame.
void Session::RunScript() {
  double now = sim_seconds_;
  if (waiting_) {
    // Only a game over counted after the wait began ends it; one already on screen does not. Later
    // relative times count from this moment, and the actions after the wait may run in this same
    // frame.
    if (gameover_switches_ > wait_switches_) {
      waiting_ = false;
      base_time_ = now;
      // A limit of 0 or less waits without end.
      ++next_;
    } else if (wait_max_ > 0 && now - wait_started_ > wait_max_ + 1e-9) {
      ScriptFault(script_[next_], "no game over within " + std::to_string(wait_max_) + " seconds");
    } else {
      return;
    }
  }
  while (next_ < script_.size()) {
    const ScriptAction& a = script_[next_];
    double due = a.relative ? base_time_ + a.time : a.time;
    // The small margin forgives rounding in the summed frame lengths, which could otherwise push
    // an action one frame late.
    if (due > now + 1e-9) return;
    if (a.kind == ScriptAction::kWaitGameover) {
      waiting_ = true;
      wait_started_ = now;
      wait_switches_ = gameover_switches_;
      wait_max_ = a.amount;
      return;
    }
    // The base is the time the action was due, not the frame that ran it, so lateness does not add
    // up: due at 1.005 and run at 1.017, a following +0.5 is due at 1.505. An absolute time
    // earlier than the base does not move it back.
    base_time_ = std::max(due, base_time_);
    Execute(a);
    ++next_;
    // Actions after a quit do not run, even when due in the same frame.
    if (quit_) return;
  }
}

void Session::Execute(const ScriptAction& a) {
  Scene& scene = runtime_->scene();
  // Listeners are told before the action takes effect, so they also hear of one that then faults.
  if (on_action) on_action(a);
  switch (a.kind) {
    case ScriptAction::kPress: Press(a); break;
    case ScriptAction::kTap:
    case ScriptAction::kHold:
    case ScriptAction::kRelease: Finger(a); break;
    case ScriptAction::kDrag: {
      GameObject* o = scene.FindPath(a.name);
      if (!o) ScriptFault(a, "no active object named '" + a.name + "'");
      // The whole distance goes out as a single horizontal drag event. Every component that takes
      // drags gets it before the second loop tells them that the drag has ended.
      PointerEvent e{{0, 0}, {static_cast<float>(a.amount), 0}};
      bool any = false;
      for (auto& c : o->components())
        if (c->type().hooks & kHookDrag) {
          any = true;
          c->OnDrag(e);
        }
      if (!any) ScriptFault(a, "'" + a.name + "' cannot be dragged");
      for (auto& c : o->components())
        if (c->type().hooks & kHookDrag) c->OnDragEnd(e);
      break;
    }
    case ScriptAction::kBotOn: bot_on_ = true; break;
    case ScriptAction::kBotOff:
      bot_on_ = false;
      // The bot may have been switched off in mid-touch; without this the touch would stay down.
      Release();
      break;
    case ScriptAction::kReport:
      if (on_report) on_report(Report());
      break;
    case ScriptAction::kQuit: quit_ = true; break;
    case ScriptAction::kType: runtime_->text_input().Type(a.name); break;
    case ScriptAction::kKey:
      Key(a.name == "enter" ? TextKey::kEnter : a.name == "escape" ? TextKey::kEscape : TextKey::kBackspace);
      break;
    // Waits are handled in RunScript before it gets here, and the recorded frame lengths are read
    // through recorded_frames(), so neither has anything to do.
    case ScriptAction::kWaitGameover:
    case ScriptAction::kFrame: break;
  }
}

void Session::Frame(float dt_sec) {
  BotFrame();
  GameFrame(dt_sec);
}

// The bot touches through Hold and Release, which act at once, so its choice rests on the scene as
// the last frame left it.
void Session::BotFrame() {
  if (bot_on_ && !Watching()) bot_->Frame(runtime_->scene(), *this);
}

void Session::GameFrame(float dt_sec) {
  // Moved before the runtime's frame because RunScript reads it from inside that frame: an action
  // is due by the frame's end time, not its start.
  sim_seconds_ += dt_sec;
  ++frames_;
  ads_->Advance(dt_sec);  // the ad network's events due by now reach this frame
  const bool watching = Watching();
  // The watch plays frames of the replay's own lengths, so one call may run the runtime from zero
  // to four times.
  if (watching) watch_->Frames(dt_sec);
  else runtime_->Frame(dt_sec);
  if (auto* ev = EventsManager::Instance()) {
    // Counts the change to game over, not the frames spent there: screens 0, 1, 1, 0, 1 add two.
    // RunScript compares this count to end a wait.
    if (ev->CurrentScreen == 1 && last_screen_ != 1) ++gameover_switches_;
    last_screen_ = ev->CurrentScreen;
  }
  if (online_ && !watching) online_->AfterFrame(bot_on_);
  if (watch_) {
    // Without a window the simulated clock could outrun the server, so this blocks for a pending
    // answer. It comes before AfterFrame so that a replay that has just arrived can start in this
    // frame.
    if (options_.mode != Options::kWindow) watch_->AwaitAnswers();
    watch_->AfterFrame();
  }
  if (renaming_) AwaitRename();
}

namespace {
// Gives the conditional expressions in the report a JSON null that matches the type of their other
// branch.
nlohmann::json Null() { return nlohmann::json(); }
}  // namespace

// Parts that the scene lacks are reported as null rather than left out, so readers find the same
// top-level keys whatever is loaded.
nlohmann::json Session::Report() {
  using nlohmann::json;
  json r;
  Scene& scene = runtime_->scene();
  auto* ev = EventsManager::Instance();
  auto* data = Gamedata::Instance();
  r["screen"] = ev ? (ev->CurrentScreen == 1 ? "gameover" : "gameplay") : Null();
  GameObject* menu_holder = scene.Find("Menu Holder");
  Menu* menu = menu_holder ? menu_holder->GetComponent<Menu>() : nullptr;
  r["menu_open"] = menu ? json(menu->menuIsActive) : Null();
  r["score"] = data ? json(data->Score) : Null();
  r["best_score"] = data ? json(data->BestScore) : Null();
  r["gems"] = data ? json(data->Gems) : Null();
  r["games_played"] = data ? json(data->GamePlayedCount) : Null();
  auto* car = Controller::Instance();
  r["tail_count"] = car ? json(car->TailCount) : Null();
  auto heading = [](const Transform& t) {
    // Turns an angle of 0 to 360 into a signed one: 350 becomes -10, while 180 stays 180.
    float z = t.eulerAngles().z;
    return z > 180 ? z - 360 : z;
  };
  if (car) {
    Vector3 p = car->transform().position();
    r["car"] = {{"x", p.x}, {"y", p.y}, {"heading", heading(car->transform())}};
  } else {
    r["car"] = Null();
  }
  if (auto* sh = Shadow::Instance()) {
    Vector3 p = sh->transform().position();
    r["shadow"] = {{"x", p.x}, {"y", p.y}, {"visible", sh->gameObject().activeInHierarchy()}};
  } else {
    r["shadow"] = Null();
  }
  auto* cam = CameraFollow::Instance();
  r["camera_y"] = cam ? json(cam->transform().position().y) : Null();
  r["current_car"] = data ? json(std::string(data->CurrentCar())) : Null();
  auto* audio = AudioManager::Instance();
  r["music_on"] = audio ? json(audio->playingState() == 1) : Null();
  r["sounds_played"] = runtime_->sounds_played();
  auto* track = EndlessScroller::Instance();
  r["level_up"] = track ? json(track->levelUpThisRun()) : Null();
  r["patches_placed"] = track ? json(track->placements()) : Null();
  r["objects"] = scene.ObjectCount();
  r["ads"] = {{"banner_visible", ads_->bannerVisible()},
              {"interstitials_shown", ads_->stats().interstitials_shown},
              {"videos_shown", ads_->stats().videos_shown},
              {"rewards", ads_->stats().rewards}};
  r["leaderboard"] = {{"signed_in", games_->signedIn()}, {"submissions", games_->submissions()},
                      {"pending", online_ ? json(online_->client().pending()) : json(0)},
                      {"online_rank", online_ && online_->client().online_rank() ? json(*online_->client().online_rank()) : Null()}};
  const auto* panel = scene.FindComponent<BoardPanel>();
  const BoardPanel::Shown board = panel ? panel->shown() : BoardPanel::Shown{};
  r["leaderboard"]["screen"] = board.open ? json{{"tab", board.tab}, {"status", board.status}, {"top", board.top},
                                                 {"near", board.near}}
                                          : Null();
  r["watch"] = watch_ ? watch_->Report() : Null();
  r["frames"] = frames_;
  r["physics_steps"] = runtime_->total_steps;
  r["simulated_seconds"] = sim_seconds_;
  // Processor time of the whole process since the session was constructed, not time on the wall.
  r["cpu_seconds"] = static_cast<double>(std::clock() - cpu_start_) / CLOCKS_PER_SEC;
  const std::optional<long> peak = PeakMemoryKb();
  r["peak_memory_kb"] = peak ? json(*peak) : Null();
  r["log"] = runtime_->log();
  // Merges the hash entries into the top level of the report.
  r.update(StateHashes(*runtime_));
  return r;
}

}  // namespace zt

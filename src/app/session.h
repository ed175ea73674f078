#pragma once
// One run of the program: the runtime with the game's scene, the input script, the
// bot, and the report. The headless loop, the window and the screenshot share it.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/input_script.h"
#include "app/data_lock.h"
#include "app/options.h"
#include "engine/runtime.h"
#include "engine/ui_layout.h"

namespace zt {

class Bot;
class LocalAdNetwork;
class LocalGameServices;
class OnlineLink;
class PlayerNameField;
class TouchArea;
class Watch;

class Session {
 public:
  /// Builds the runtime and loads "main", heard through `audio` when there is one.
  /// Throws LoadError or ScriptError (exit 2).
  explicit Session(const Options& options, AudioOutput* audio = nullptr);
  ~Session();

  Runtime& runtime() { return *runtime_; }
  /// One frame of dt_sec: script actions that are due, the bot, the game.
  void Frame(float dt_sec);
  /// The two halves of a frame: the bot's decision (when it drives), then the game's
  /// frame with the script's actions. Benchmarks time the game's half alone.
  void BotFrame();
  void GameFrame(float dt_sec);
  bool done() const { return quit_ || runtime_->quitting(); }
  double simulated_seconds() const { return sim_seconds_; }
  uint64_t frames() const { return frames_; }

  /// The report line as it stands now.
  nlohmann::json Report();
  /// Where `report` actions and the last report go.
  std::function<void(const nlohmann::json&)> on_report;
  /// The screen's touch area as the player would use it (bot and keyboard too).
  void Hold();
  void Release();
  /// Fingers and the mouse: the front end pushes into it, the session hands it to the
  /// scene at the start of each frame, before the script's own taps, which go through
  /// it too. One hit test for the window, scripts and keys.
  PointerRouter& pointers() { return pointers_; }
  /// The canvas as the window shows it now. Without a window: the --size given, else
  /// the reference 1080 x 1920.
  void SetCanvasFrame(const CanvasFrame& frame) { window_frame_ = frame; has_window_frame_ = true; }
  CanvasFrame canvas_frame() const;
  /// "TAP TO PLAY" by key (Space, Enter): while the main menu is up, a tap at the centre
  /// of its Play button, so a panel over it keeps the key as it keeps a finger. Safe to
  /// call between frames: the tap is handed over with the next frame's input.
  void TapPlayOnMenu();
  /// Enter, Escape or Backspace from a keyboard or a script: the text field being
  /// edited takes it; else Enter on the menu plays, as Space does.
  void Key(TextKey key);
  /// A headless run is over: the program quit, or its length is reached. --seconds
  /// gives the length; without it the script's `quit` or a recording's last frame ends
  /// the run (a recording replays whole however long it is), else 60 s.
  bool headless_over() const;
  bool bot_active() const { return bot_on_; }
  /// The front end's input, handed to the scene at the start of the frame before the script.
  std::function<void()> extra_input;
  /// Told about every script action as it runs (the recorder writes them down).
  std::function<void(const ScriptAction&)> on_action;
  /// Told about every touch-down (true) and touch-up, whoever makes it (the bot too).
  std::function<void(bool down)> on_touch;
  /// The `frame DT` lengths of a recorded script, in order; empty for a written one.
  const std::vector<float>& recorded_frames() const { return recorded_frames_; }
  int gameover_switches() const { return gameover_switches_; }
  LocalAdNetwork& ads() { return *ads_; }
  LocalGameServices& gameServices() { return *games_; }
  OnlineLink* online() { return online_.get(); }

 private:
  void RunScript();
  bool Watching() const;
  TouchArea* Touch();
  void Execute(const ScriptAction& a);
  void Press(const ScriptAction& a);
  void Finger(const ScriptAction& a);  // tap, and hold or release
  Vector2 ScriptPoint(const ScriptAction& a) const;
  void DispatchPointers();
  void DispatchScriptPointers();
  void AwaitRename();
  [[noreturn]] void ScriptFault(const ScriptAction& a, const std::string& why);

  Options options_;
  // Held until everything that writes to the data folder has closed.
  std::unique_ptr<DataFolderLock> lock_;
  // The clients outlive every scene of the runtime.
  std::unique_ptr<LocalAdNetwork> ads_;
  std::unique_ptr<LocalGameServices> games_;
  std::unique_ptr<OnlineLink> online_;  // with --services or its setting
  std::unique_ptr<Watch> watch_;         // online: a run from the board played back
  std::unique_ptr<Runtime> runtime_;
  ScriptStream script_;
  std::vector<float> recorded_frames_;
  std::string script_name_;
  size_t next_ = 0;
  double base_time_ = 0;    // what a relative time counts from
  bool waiting_ = false;
  double wait_started_ = 0;
  int wait_switches_ = 0;
  double wait_max_ = 0;
  bool quit_ = false;
  bool bot_on_ = false;
  std::unique_ptr<Bot> bot_;
  double sim_seconds_ = 0;
  uint64_t frames_ = 0, steps_before_ = 0;
  int last_screen_ = 0;
  int gameover_switches_ = 0;
  std::clock_t cpu_start_;
  PointerRouter pointers_;
  CanvasFrame window_frame_;
  bool has_window_frame_ = false;
  bool script_finger_down_ = false;  // a `hold X Y` waiting for its release
  Vector2 script_finger_at_;
  uint64_t pointer_loads_ = 0;
  TouchArea* touch_ = nullptr;
  PlayerNameField* renaming_ = nullptr;  // a script's Enter sent the name: headless, the clock waits for the answer
  uint64_t renaming_loads_ = 0;          // in the scene of this load
  const Scene* touch_scene_ = nullptr;
  uint64_t touch_loads_ = 0;
};

/// Where the program's assets are when no --assets is given.
std::string DefaultAssetsDir(const char* argv0);
/// The player's data folder when no --data-dir is given.
std::string DefaultDataDir();

}  // namespace zt

#pragma once
// The runtime behind the platform: one scene at a time, the registry of component
// types, assets by name, stored settings, the log, random numbers and the sound output.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/scene.h"
#include "engine/text_input.h"
#include "platform/audio.h"
#include "platform/registry.h"
#include "platform/settings.h"

namespace zt {

namespace ads { class AdClient; }
namespace games { class GameServicesClient; }

/// A fault in scene data or other outside input; the program exits 2 with its text.
class SceneFileCache;

struct LoadError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

/// The game's own generator: small, fast and the same on every platform.
class Random {
 public:
  explicit Random(uint64_t seed = 1) { Seed(seed); }
  void Seed(uint64_t seed);
  // In the header: particles draw three numbers each.
  uint64_t Next() {
    auto rotl = [](uint64_t x, int k) { return (x << k) | (x >> (64 - k)); };
    uint64_t result = rotl(s_[1] * 5, 7) * 9;
    uint64_t t = s_[1] << 17;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = rotl(s_[3], 45);
    return result;
  }
  /// An integer in [lo, hi); lo when the range is empty.
  int Range(int lo, int hi);
  /// A float in [0, 1).
  float Unit() { return static_cast<float>(Next() >> 40) / static_cast<float>(1ull << 24); }

 private:
  uint64_t s_[4];
};

/// Where sources are heard; the front end supplies one, headless runs have none.
class AudioOutput {
 public:
  virtual ~AudioOutput() = default;
  virtual void Play(const AudioSource& source, std::string_view clip_path, float volume, bool loop) = 0;
  virtual void Stop(const AudioSource& source) = 0;
};

struct RuntimeOptions {
  std::string assets_dir = "assets";
  std::string data_dir;  // empty: stored settings in memory only
  uint64_t seed = 1;
  float step_sec = 0.02f;
  bool echo_log = false;  // also print log lines on stderr
  std::shared_ptr<SceneFileCache> scene_files;  // null: every load reads its files afresh
};

class Runtime {
 public:
  explicit Runtime(RuntimeOptions options, std::unique_ptr<Settings> settings = nullptr);
  ~Runtime();

  const RuntimeOptions& options() const { return options_; }
  Registry& registry() { return registry_; }

  /// Loads assets/scenes/NAME.json now, replacing the current scene. Throws LoadError.
  void LoadSceneNow(std::string_view name);
  /// Loads the scene at the end of the current frame.
  void RequestLoad(std::string_view name) { pending_load_ = std::string(name); }
  /// Installs a scene built in code (tests) and brings it to life.
  Scene& AdoptScene(std::unique_ptr<Scene> scene);
  Scene& scene() { return *scene_; }
  /// For a program about to end: the scene is left standing rather than taken apart
  /// object by object, since the system takes its memory back at once. The runtime
  /// itself (the settings store with its last commit) still closes as usual; a
  /// component's destructor stores nothing by rule.
  void LeaveSceneAtExit();

  /// One whole frame of dt_sec: Tick, end of frame, stored writes, a requested load.
  void Frame(float dt_sec);
  /// Called at the start of a frame, after posted work: the front end or the input
  /// script hands its events to the scene here.
  std::function<void()> on_input;
  /// Called right after Tick, before the end of the frame (the front end draws here).
  std::function<void()> on_draw;
  /// Work posted from other threads (ad client events), drained at the start of a frame.
  void Post(std::function<void()> fn);
  void DrainPosted();

  // ---- Services
  Random& random() { return random_; }
  Random& cosmetic() { return cosmetic_; }
  Settings& settings() { return *settings_; }
  /// Typed text for the text field being edited; the front ends and scripts type here.
  TextInput& text_input() { return text_input_; }
  void SetSettings(std::unique_ptr<Settings> s) { settings_ = std::move(s); }
  /// Puts `s` in place and hands back the store it replaces (a watched run plays on its own).
  std::unique_ptr<Settings> ExchangeSettings(std::unique_ptr<Settings> s) {
    settings_.swap(s);
    return s;
  }
  std::function<void()> end_frame_hook;  // the settings store commits here
  void Log(std::string_view line);
  const std::vector<std::string>& log() const { return log_; }
  void Quit() { quit_ = true; }
  bool quitting() const { return quit_; }
  void OpenURL(std::string_view address);
  std::function<void(std::string_view)> url_opener;  // the front end's browser
  std::vector<std::string> opened_urls;
  /// The service clients the program installed (they outlive the scenes); may be null.
  ads::AdClient* ad_client = nullptr;
  games::GameServicesClient* game_services = nullptr;
  /// Asked after input each frame: while it says true (a full-screen ad is up) the
  /// scene's clock stands; posted work, input and the end of the frame go on.
  std::function<bool()> hold_scene;

  // ---- Runs: each run seeds the game's generator as it is set up.
  /// The services' seed for the next run, taken (a headless run may wait for it here).
  std::function<std::optional<uint64_t>()> take_run_seed;
  /// Whether the services hold a seed for a run now.
  std::function<bool()> run_seed_ready;
  /// Told about every run set up, with its seed and whether the services gave it.
  std::function<void(uint64_t seed, bool online)> on_run_begin;
  /// Told about every touch-down (true) and touch-up the screen's touch area takes,
  /// whoever makes it: a finger through the hit test, a key, the script, the bot.
  std::function<void(bool down)> on_touch_area;
  void BeginRun();
  bool RunSeedWaiting() const { return !run_online_ && run_seed_ready && run_seed_ready(); }

  // ---- Assets by name
  Sprite FindSprite(std::string_view name) const;
  const std::string& SpriteName(Sprite s) const;
  std::string SpritePath(Sprite s) const;
  /// The sprite's file starts as a PNG does (signature and header chunk), looked at once
  /// per sprite: a scene never starts with a picture that cannot be drawn.
  bool SpriteLooksLikePng(Sprite s);
  AudioClip FindClip(std::string_view name) const;
  const std::string& ClipName(AudioClip c) const;
  std::string ClipPath(AudioClip c) const;

  AudioOutput* audio = nullptr;
  /// Sounds started so far, across scene loads; a count, not a log, so a run of any
  /// length costs the same. Stops at the integer's limit rather than wrapping.
  uint64_t sounds_played() const { return sounds_played_; }
  void PlayAudio(const AudioSource& s);
  void StopAudio(const AudioSource& s);
  uint64_t scene_loads = 0;
  uint64_t total_steps = 0;  // physics steps across scene loads

 private:
  void ScanAssets();
  RuntimeOptions options_;
  Registry registry_;
  TextInput text_input_;  // before the scene: its fields sign off from it as they go
  std::unique_ptr<Settings> settings_;
  std::unique_ptr<Scene> scene_;
  std::string pending_load_;
  Random random_, cosmetic_;
  uint64_t next_local_seed_;
  bool run_online_ = false;
  std::vector<std::string> log_;
  bool quit_ = false;
  std::vector<std::string> sprite_names_, clip_names_;
  std::vector<int8_t> sprite_checked_;  // by sprite id: 0 not yet, 1 looks like a PNG, -1 not
  uint64_t sounds_played_ = 0;
  std::unordered_map<std::string, int, StringHash, std::equal_to<>> sprite_ids_, clip_ids_;
  std::vector<std::function<void()>> posted_, draining_;
  struct PostLock;
  std::unique_ptr<PostLock> post_lock_;
};

/// Stored settings that live in memory only.
std::unique_ptr<Settings> MakeMemorySettings();

/// Registers the engine's own component types.
void RegisterEngineComponents(Registry& registry);
/// Reads a scene file into `scene` (dormant). Throws LoadError naming file, object, field.
void LoadSceneFile(Scene& scene, const std::string& path);
/// The same for a scene held in memory under the name `path`; templates still come from files.
void LoadSceneText(Scene& scene, const std::string& path, std::string text);

}  // namespace zt

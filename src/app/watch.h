#pragma once
// Watching a run from the board: its seed and replay, downloaded by the board's WATCH
// button, drive the game as a fresh launch on that seed would be driven, frame for
// frame, while the player's own touches steer nothing (a tap ends the watch). The run
// plays on a store of its own and with no ad network or services of the player's, so
// it changes nothing of theirs and is never sent; at its crash the board comes back.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "app/watch_replay.h"
#include "clients/online_game_services.h"

namespace zt {

class Runtime;
class Settings;
class SettingsStore;
class LocalGameServices;
class BoardPanel;
class TouchArea;
namespace ads { class AdClient; }
namespace games { class GameServicesClient; }

class Watch {
 public:
  Watch(Runtime& runtime, OnlineGameServices& client);
  /// Ends a watch under way: the player's store and clients are back before they close.
  ~Watch();
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;

  bool active() const { return active_; }
  /// In place of the runtime's frame while watching: the watched frames, of the lengths
  /// the run was replayed with, that `dt_sec` of the player's time holds.
  void Frames(float dt_sec);
  /// At the input of each watched frame: the replay's actions due by then.
  void Input();
  /// Between frames: a downloaded run starts; an ended one gives the board back.
  void AfterFrame();
  /// Headless, where the clock is virtual: waits (up to the requests' timeout) for the
  /// board or the run the screen asked for, so that a scripted run is the same every time.
  void AwaitAnswers();
  /// The player tapped the screen: the watch ends at the end of the frame.
  void Stop();
  nlohmann::json Report() const;

 private:
  void Begin(const OnlineGameServices::ReplayDownload& download, WatchReplay replay);
  void Finish();
  BoardPanel* Panel();
  TouchArea* Touch();

  Runtime& runtime_;
  OnlineGameServices& client_;
  std::unique_ptr<LocalGameServices> stand_in_;  // the watched scene's services: in memory, never sent

  // The player's, kept aside while watching.
  /// The player's store, clients and hooks back in the runtime.
  void GiveBack();
  struct Kept {
    std::unique_ptr<Settings> settings;
    games::GameServicesClient* services = nullptr;
    ads::AdClient* ads = nullptr;
    std::function<std::optional<uint64_t>()> take_run_seed;
    std::function<bool()> run_seed_ready;
    std::function<void(uint64_t, bool)> on_run_begin;
    std::function<void(bool)> on_touch_area;
  } kept_;
  SettingsStore* store_ = nullptr;  // the watch's own

  bool active_ = false;
  WatchReplay replay_;
  size_t next_action_ = 0, next_frame_ = 0;
  double clock_ = 0;   // seconds since the watched launch
  double owed_ = 0;    // the player's time not yet played as watched frames
  int last_screen_ = 0;
  std::optional<double> crashed_at_;
  bool stop_ = false;

  // The last watch, for the report.
  std::string run_id_, ended_, driver_;
  uint64_t seed_ = 0;
  int64_t board_score_ = 0;
  std::optional<int> score_;
  int watched_ = 0, refused_ = 0;
  BoardKind board_kind_ = BoardKind::kAllTime;
  uint64_t waited_board_ = ~0ull, waited_run_ = ~0ull;  // headless: answers already waited for

  BoardPanel* panel_ = nullptr;
  uint64_t panel_loads_ = ~0ull;
  TouchArea* touch_ = nullptr;
  uint64_t touch_loads_ = ~0ull;
};

}  // namespace zt

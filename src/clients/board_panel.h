#pragma once
// The leaderboard screen (assets/ui/ads.json): the online board when a server answers,
// all time or this week, the top ten with a WATCH button each and the player's own
// place with its neighbours below them; this device's scores, marked offline, when it
// does not. A WATCH tap downloads that run; the program takes it from here to play it.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "clients/online_game_services.h"
#include "platform/component.h"

namespace zt {

class LocalGameServices;

class BoardPanel : public Component {
 public:
  GameObject* Board = nullptr;  // the whole screen with its backdrop, shown while the board is open
  GameObject* Status = nullptr;  // a TextLabel: offline, loading, or what went wrong
  GameObject* Gap = nullptr;     // a TextLabel between the top ten and the player's place
  GameObject* AllTimeTab = nullptr;
  GameObject* WeeklyTab = nullptr;
  // Each row holds rank, name and score labels, then (top rows) its WATCH button or
  // (the player's place) a label for its mark.
  std::vector<GameObject*> Rows;      // the top ten
  std::vector<GameObject*> NearRows;  // the player's place and neighbours beyond them
  GameObject* WatchBanner = nullptr;  // over a watched run; its first child a TextLabel

  void OnCreate() override;
  void OnFrame() override;
  void CloseLeaderboard();
  void ShowAllTime() { ShowKind(BoardKind::kAllTime); }
  void ShowWeekly() { ShowKind(BoardKind::kWeekly); }
  void Watch(size_t row);
  /// A WATCH tap's download is under way.
  bool downloading() const { return !waiting_for_.empty(); }
  /// A run downloaded for watching, handed over once.
  std::optional<OnlineGameServices::ReplayDownload> TakeWatch();
  /// Who drove the run last asked for.
  const std::string& watch_driver() const { return watch_driver_; }
  /// The banner over a watched run: whose it is, and how to stop watching.
  void ShowWatching(std::string_view driver);
  /// Says what became of a watch in the status line (the program refused the run).
  void SetNotice(std::string text);
  /// What the screen shows, for the program's report: each shown row's texts joined by
  /// " | " (with "WATCH" where its button is), the top ten then the player's place.
  struct Shown {
    bool open = false;
    std::string tab;  // "all_time", "weekly", or "local" for this device's scores
    std::string status;
    std::vector<std::string> top, near;
  };
  Shown shown() const;
  static void Describe(TypeBuilder<BoardPanel>& t);

 private:
  LocalGameServices* Services();
  void ShowKind(BoardKind kind);
  void PollWatch();
  void Refill();
  void FillOnline(const OnlineGameServices::Board& board);
  void FillLocal(bool offline);
  void SetStatus(std::string_view text, bool warning);

  const void* seen_services_ = nullptr;
  LocalGameServices* services_ = nullptr;
  OnlineGameServices* online_ = nullptr;
  bool open_ = false;
  uint64_t local_version_ = ~0ull, online_version_ = ~0ull;
  std::vector<std::string> row_runs_;  // the run behind each top row, empty where none
  std::vector<std::string> row_names_;
  std::string waiting_for_;            // the run being downloaded
  std::string watch_driver_;
  std::optional<OnlineGameServices::ReplayDownload> ready_;
  std::string notice_;
  std::string tab_;
  float status_y_ = 0;  // where the status line stands under the tabs
};

}  // namespace zt

#pragma once
// The local game-services provider: sign-in and a high-score leaderboard kept in its
// own SQLite file, leaderboard.db, beside the game's settings.db (which holds only the
// game's own settings). Its leaderboard screen is scene UI drawn by HouseAds.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/game_services.h"

struct sqlite3;

namespace zt {

struct LocalGameServicesSettings {
  bool sign_in_succeeds = true;
  std::string data_dir;  // empty: scores kept in memory only
  int board_rows = 8;    // how many best scores the leaderboard screen lists
};

class LocalGameServices : public games::GameServicesClient, public games::SocialPlatform {
 public:
  using PostFn = std::function<void(std::function<void()>)>;
  using LogFn = std::function<void(std::string_view)>;
  /// `post` hands callbacks to the frame thread; `log` reports a file that cannot be used.
  LocalGameServices(LocalGameServicesSettings settings, PostFn post, LogFn log = {});
  ~LocalGameServices() override;
  LocalGameServices(const LocalGameServices&) = delete;
  LocalGameServices& operator=(const LocalGameServices&) = delete;

  void InitializeInstance(const games::ClientConfiguration& config) override;
  void Activate() override;
  void Authenticate(std::function<void(bool success)> done) override;
  /// Stored only for a signed-in player, as a real provider does.
  void ReportScore(int64_t score, std::string_view leaderboard_id, std::function<void(bool success)> done) override;
  void ShowLeaderboardUI() override;

  struct Entry {
    int64_t score;
    std::string date;  // YYYY-MM-DD, when it was reported
  };
  /// The best stored scores, highest first.
  std::vector<Entry> Best() const;

  bool signedIn() const { return signed_in_; }
  /// Every score reported in this launch, in order, stored or not.
  const std::vector<int64_t>& submissions() const { return submissions_; }
  int initializations() const { return initializations_; }
  const games::ClientConfiguration& configuration() const { return config_; }
  bool boardOpen() const { return board_open_; }
  void CloseBoard() { board_open_ = false; }
  /// Grows when what the board shows may have changed.
  uint64_t boardVersion() const { return board_version_; }

 private:
  bool OpenDb();
  void Say(const std::string& line);
  LocalGameServicesSettings settings_;
  PostFn post_;
  LogFn log_;
  sqlite3* db_ = nullptr;
  bool db_tried_ = false;
  bool initialized_ = false;
  int initializations_ = 0;
  games::ClientConfiguration config_;
  bool signed_in_ = false;
  bool board_open_ = false;
  uint64_t board_version_ = 0;
  std::vector<int64_t> submissions_;
  bool write_failed_ = false;    // said once in the log
  std::vector<Entry> unstored_;  // scores the file refused, still shown this launch
};

}  // namespace zt

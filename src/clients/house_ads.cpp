#include "clients/house_ads.h"

#include <cmath>
#include <string>

#include "clients/local_ad_network.h"
#include "clients/local_game_services.h"
#include "clients/online_game_services.h"
#include "clients/player_name_field.h"
#include "platform/registry.h"
#include "platform/ui.h"

namespace zt {

void RegisterClientComponents(Registry& registry) {
  registry.Add<HouseAds>("HouseAds");
  registry.Add<PlayerNameField>("PlayerNameField");
}

void HouseAds::Describe(TypeBuilder<HouseAds>& t) {
  t.Field("Banner", &HouseAds::Banner)
      .Field("Interstitial", &HouseAds::Interstitial)
      .Field("Video", &HouseAds::Video)
      .Field("VideoCountdown", &HouseAds::VideoCountdown)
      .Field("Leaderboard", &HouseAds::Leaderboard)
      .Field("LeaderboardRows", &HouseAds::LeaderboardRows)
      .Operation("CloseAd", &HouseAds::CloseAd)
      .Operation("CloseVideo", &HouseAds::CloseVideo)
      .Operation("ClickBanner", &HouseAds::ClickBanner)
      .Operation("CloseLeaderboard", &HouseAds::CloseLeaderboard);
}

namespace {
void Show(GameObject* o, bool on) {
  if (o && o->activeSelf() != on) o->SetActive(on);
}
}  // namespace

LocalAdNetwork* HouseAds::Network() {
  if (adClient() != seen_ads_) {
    seen_ads_ = adClient();
    network_ = dynamic_cast<LocalAdNetwork*>(adClient());
  }
  return network_;
}

LocalGameServices* HouseAds::Services() {
  if (gameServices() != seen_services_) {
    seen_services_ = gameServices();
    services_ = dynamic_cast<LocalGameServices*>(gameServices());
    online_ = dynamic_cast<OnlineGameServices*>(gameServices());
    if (online_) services_ = &online_->local();
  }
  return services_;
}

void HouseAds::Mirror() {
  if (auto* net = Network()) {
    using FS = LocalAdNetwork::FullScreen;
    Show(Banner, net->bannerVisible());
    Show(Interstitial, net->fullScreen() == FS::kInterstitial);
    Show(Video, net->fullScreen() == FS::kVideo);
    if (VideoCountdown && net->fullScreen() == FS::kVideo)
      if (auto* label = VideoCountdown->GetComponent<TextLabel>())
        label->SetNumber(static_cast<int>(std::ceil(net->videoSecondsLeft() - 1e-9)));
  }
  if (auto* services = Services()) {
    Show(Leaderboard, services->boardOpen());
    if (!services->boardOpen()) return;
    if (online_) {
      OnlineGameServices::Board board = online_->board();
      if (board.version == online_version_ && services->boardVersion() == board_version_) return;
      online_version_ = board.version;
      board_version_ = services->boardVersion();
      if (board.status != OnlineGameServices::Board::kOnline) {
        FillLocal(board.status == OnlineGameServices::Board::kOffline);
        return;
      }
      for (size_t i = 0; i < LeaderboardRows.size(); ++i) {
        auto* label = LeaderboardRows[i] ? LeaderboardRows[i]->GetComponent<TextLabel>() : nullptr;
        if (!label) continue;
        if (i < board.rows.size()) {
          const auto& r = board.rows[i];
          label->SetText(std::string(r.mine ? "> " : "") + std::to_string(r.rank) + ".  " + r.name + "   " +
                         std::to_string(r.score));
        } else {
          label->SetText(i == 0 ? "No scores yet" : "");
        }
      }
    } else if (services->boardVersion() != board_version_) {
      board_version_ = services->boardVersion();
      FillLocal(false);
    }
  }
}

void HouseAds::FillLocal(bool offline) {
  // Offline, the first row says so and this device's own scores follow.
  auto best = services_->Best();
  const size_t first = offline ? 1 : 0;
  for (size_t i = 0; i < LeaderboardRows.size(); ++i) {
    auto* label = LeaderboardRows[i] ? LeaderboardRows[i]->GetComponent<TextLabel>() : nullptr;
    if (!label) continue;
    if (offline && i == 0) {
      label->SetText("OFFLINE - this device's scores");
      continue;
    }
    const size_t k = i - first;
    if (k < best.size())
      label->SetText(std::to_string(k + 1) + ".   " + std::to_string(best[k].score) + "   " + best[k].date);
    else
      label->SetText(k == 0 ? "No scores yet" : "");
  }
}

void HouseAds::CloseAd() {
  if (auto* net = Network()) net->CloseFullScreen();
  Mirror();
}

void HouseAds::CloseVideo() { CloseAd(); }

void HouseAds::ClickBanner() {
  if (auto* net = Network()) net->ClickBanner();
}

void HouseAds::CloseLeaderboard() {
  if (auto* services = Services()) services->CloseBoard();
  Mirror();
}

}  // namespace zt

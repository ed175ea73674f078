#include "clients/house_ads.h"

#include <cmath>
#include <string>

#include "clients/local_ad_network.h"
#include "clients/local_game_services.h"
#include "platform/registry.h"
#include "platform/ui.h"

namespace zt {

void RegisterClientComponents(Registry& registry) { registry.Add<HouseAds>("HouseAds"); }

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
    if (services->boardOpen() && services->boardVersion() != board_version_) {
      board_version_ = services->boardVersion();
      auto best = services->Best();
      for (size_t i = 0; i < LeaderboardRows.size(); ++i) {
        auto* label = LeaderboardRows[i] ? LeaderboardRows[i]->GetComponent<TextLabel>() : nullptr;
        if (!label) continue;
        if (i < best.size())
          label->SetText(std::to_string(i + 1) + ".   " + std::to_string(best[i].score) + "   " + best[i].date);
        else
          label->SetText(i == 0 ? "No scores yet" : "");
      }
    }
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

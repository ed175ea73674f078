/*
 * Copies the local ad network's state onto scene objects and passes taps on its screens back to
 * it. The calls that use the network get it through Network(), and do nothing when the runtime's
 * ad client is of another type. Visibility is recomputed from the network on each mirror pass, so
 * no state of its own can drift from it.
 */
#include "clients/house_ads.h"

#include <cmath>

#include "clients/board_panel.h"
#include "clients/local_ad_network.h"
#include "clients/player_name_field.h"
#include "platform/registry.h"
#include "platform/ui.h"

namespace zt {

void RegisterClientComponents(Registry& registry) {
  registry.Add<HouseAds>("HouseAds");
  registry.Add<BoardPanel>("BoardPanel");
  registry.Add<PlayerNameField>("PlayerNameField");
}

void HouseAds::Describe(TypeBuilder<HouseAds>& t) {
  t.Field("Banner", &HouseAds::Banner)
      .Field("Interstitial", &HouseAds::Interstitial)
      .Field("Video", &HouseAds::Video)
      .Field("VideoCountdown", &HouseAds::VideoCountdown)
      .Operation("CloseAd", &HouseAds::CloseAd)
      .Operation("CloseVideo", &HouseAds::CloseVideo)
      .Operation("ClickBanner", &HouseAds::ClickBanner);
}

namespace {
void Show(GameObject* o, bool on) {
  if (o && o->activeSelf() != on) o->SetActive(on);
}
}  // namespace

LocalAdNetwork* HouseAds::Network() {
  // The cast result is cached even when null, so a foreign client costs one cast, not one per
  // frame.
  if (adClient() != seen_ads_) {
    seen_ads_ = adClient();
    network_ = dynamic_cast<LocalAdNetwork*>(adClient());
  }
  return network_;
}

void HouseAds::MirrorAds() {
  if (auto* net = Network()) {
    using FS = LocalAdNetwork::FullScreen;
    Show(Banner, net->bannerVisible());
    Show(Interstitial, net->fullScreen() == FS::kInterstitial);
    Show(Video, net->fullScreen() == FS::kVideo);
    // Rounds up, so 4.2 s left reads 5; the tiny subtraction keeps 4.0000000001 from reading 5 as
    // well.
    if (VideoCountdown && net->fullScreen() == FS::kVideo)
      if (auto* label = VideoCountdown->GetComponent<TextLabel>())
        label->SetNumber(static_cast<int>(std::ceil(net->videoSecondsLeft() - 1e-9)));
  }
}

void HouseAds::Mirror() {
  MirrorAds();
  // The board beside the ads, kept in step while the scene stands too.
  if (auto* board = gameObject().GetComponent<BoardPanel>()) board->OnFrame();
}

void HouseAds::CloseAd() {
  if (auto* net = Network()) net->CloseFullScreen();
  // Hides the closed screen at once instead of at the next mirror pass.
  MirrorAds();
}

void HouseAds::CloseVideo() { CloseAd(); }

void HouseAds::ClickBanner() {
  if (auto* net = Network()) net->ClickBanner();
}

}  // namespace zt

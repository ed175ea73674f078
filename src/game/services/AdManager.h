#pragma once
// Banner, interstitial and rewarded-video adverts. For now the smallest piece the
// screens need: it keeps the banner's requested visibility; the ad client arrives later.
#include "platform/component.h"

namespace zt {

class AdManager : public Component {
 public:
  GameObject* GameData = nullptr;
  GameObject* WatchVideoButton = nullptr;
  GameObject* Events = nullptr;

  void RequestBanner();
  void RequestInerstitial();
  void RequestVideoAd();
  void Display_Banner();
  void Hide_Banner();
  void Display_Interstitial();
  void Display_Reward_Video();

  bool bannerVisible() const { return banner_visible_; }
  int interstitialsOffered() const { return interstitials_offered_; }
  static void Describe(TypeBuilder<AdManager>& t);

 private:
  bool banner_visible_ = false;
  int interstitials_offered_ = 0;
};

}  // namespace zt

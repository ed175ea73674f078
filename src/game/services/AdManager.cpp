#include "game/services/AdManager.h"

namespace zt {

void AdManager::Describe(TypeBuilder<AdManager>& t) {
  t.Field("GameData", &AdManager::GameData)
      .Field("WatchVideoButton", &AdManager::WatchVideoButton)
      .Field("Events", &AdManager::Events)
      .Operation("RequestBanner", &AdManager::RequestBanner)
      .Operation("RequestInerstitial", &AdManager::RequestInerstitial)
      .Operation("RequestVideoAd", &AdManager::RequestVideoAd)
      .Operation("Display_Banner", &AdManager::Display_Banner)
      .Operation("Hide_Banner", &AdManager::Hide_Banner)
      .Operation("Display_Interstitial", &AdManager::Display_Interstitial)
      .Operation("Display_Reward_Video", &AdManager::Display_Reward_Video);
}

void AdManager::RequestBanner() {}
void AdManager::RequestInerstitial() {}
void AdManager::RequestVideoAd() {}
void AdManager::Display_Banner() { banner_visible_ = true; }
void AdManager::Hide_Banner() { banner_visible_ = false; }
void AdManager::Display_Interstitial() { ++interstitials_offered_; }
void AdManager::Display_Reward_Video() {}

}  // namespace zt

#pragma once
// Banner, interstitial and rewarded-video adverts through the advertising client:
// keeps one of each loaded, shows and hides them for the screens, and turns a watched
// rewarded video into a score bonus (game-over screen up) or a gems bonus (elsewhere).
#include <memory>

#include "platform/ads.h"
#include "platform/component.h"

namespace zt {

class AdManager : public Component {
 public:
  GameObject* GameData = nullptr;
  GameObject* WatchVideoButton = nullptr;
  GameObject* Events = nullptr;

  /// The shared rewarded-video object outlives the scene: its handlers for this
  /// manager go with it, so none ever runs on a manager that no longer exists.
  ~AdManager() override;
  void OnStart() override;
  void OnFrame() override;

  void RequestBanner();
  void RequestInerstitial();
  void RequestVideoAd();
  void Display_Banner();
  void Hide_Banner();
  void Display_Interstitial();
  void Display_Reward_Video();

  // The client's events; sender and data are ignored.
  void HandleOnAdLoaded(const void* sender, const ads::AdEventArgs& args);
  void HandleOnAdFailedToLoad(const void* sender, const ads::AdEventArgs& args);
  void HandleOnAdOpened(const void* sender, const ads::AdEventArgs& args);
  void HandleOnAdClosed(const void* sender, const ads::AdEventArgs& args);
  void HandleOnAdLeavingApplication(const void* sender, const ads::AdEventArgs& args);
  void HandleRewardBasedVideoLoaded(const void* sender, const ads::AdEventArgs& args);
  void HandleRewardBasedVideoFailedToLoad(const void* sender, const ads::AdEventArgs& args);
  void HandleRewardBasedVideoOpened(const void* sender, const ads::AdEventArgs& args);
  void HandleRewardBasedVideoStarted(const void* sender, const ads::AdEventArgs& args);
  void HandleRewardBasedVideoClosed(const void* sender, const ads::AdEventArgs& args);
  void HandleRewardBasedVideoRewarded(const void* sender, const ads::AdEventArgs& args);
  void HandleRewardBasedVideoLeftApplication(const void* sender, const ads::AdEventArgs& args);

  /// What the screens asked of the banner last.
  bool bannerVisible() const { return banner_visible_; }
  int interstitialsOffered() const { return interstitials_offered_; }
  static void Describe(TypeBuilder<AdManager>& t);

 private:
  void HandleBannerADEvents();
  void ReloadVideo();

  std::shared_ptr<ads::BannerView> bannerAd;
  std::shared_ptr<ads::InterstitialAd> interstitialAd;
  ads::RewardBasedVideoAd* rewardVideoAd = nullptr;
  bool gameOver = false;
  std::weak_ptr<ads::BannerView> first_banner_;  // the one with handlers, while it lives
  bool banner_visible_ = false;
  int interstitials_offered_ = 0;
};

}  // namespace zt

/*
 * Requests a banner, an interstitial and a rewarded video at start, then answers the client's
 * events and the screens' show and hide calls. The order in OnStart matters, as the banner's
 * handlers go on the object that RequestBanner made. The rewarded video is one object shared
 * through the client, so each new request reuses it and ReloadVideo keeps its handlers from piling
 * up. OnFrame copies the game-over flag that later decides which bonus a watched video earns.
 */
#include "game/services/AdManager.h"

#include "game/data/Gamedata.h"
#include "game/screens/EventsManager.h"

namespace zt {

void AdManager::Describe(TypeBuilder<AdManager>& t) {
  t.Field("GameData", &AdManager::GameData)
      .Needs<Gamedata>()
      .Field("WatchVideoButton", &AdManager::WatchVideoButton)
      .Required()
      .Field("Events", &AdManager::Events)
      .Needs<EventsManager>()
      .Operation("RequestBanner", &AdManager::RequestBanner)
      .Operation("RequestInerstitial", &AdManager::RequestInerstitial)
      .Operation("RequestVideoAd", &AdManager::RequestVideoAd)
      .Operation("Display_Banner", &AdManager::Display_Banner)
      .Operation("Hide_Banner", &AdManager::Hide_Banner)
      .Operation("Display_Interstitial", &AdManager::Display_Interstitial)
      .Operation("Display_Reward_Video", &AdManager::Display_Reward_Video);
}

AdManager::~AdManager() {
  // Null when no client was there to hand out the shared video object.
  if (rewardVideoAd) {
    for (ads::AdEvent* e : {&rewardVideoAd->OnAdLoaded, &rewardVideoAd->OnAdFailedToLoad, &rewardVideoAd->OnAdOpening,
                            &rewardVideoAd->OnAdStarted, &rewardVideoAd->OnAdRewarded, &rewardVideoAd->OnAdClosed,
                            &rewardVideoAd->OnAdLeavingApplication})
      e->UnsubscribeAll(this);
  }
  // The client may still hold the first banner (a vendor's client can keep one alive).
  if (auto b = first_banner_.lock()) {
    for (ads::AdEvent* e : {&b->OnAdLoaded, &b->OnAdFailedToLoad, &b->OnAdOpening, &b->OnAdClosed,
                            &b->OnAdLeavingApplication})
      e->UnsubscribeAll(this);
  }
}

// Without a client (a scene built for another part's test) the manager stays idle.
void AdManager::OnStart() {
  ads::AdClient* client = adClient();
  if (!client) return;
  client->Initialize([] {});
  RequestBanner();
  RequestInerstitial();
  RequestVideoAd();
  // Must follow RequestBanner, since it dereferences bannerAd without a check.
  HandleBannerADEvents();
}

// Kept as a copy so that the reward handler can choose the bonus without looking the screen state
// up; it is as fresh as the last frame.
void AdManager::OnFrame() { gameOver = Events->GetComponent<EventsManager>()->gameover; }

void AdManager::RequestBanner() {
  // Checked again here, since this is also a registered operation and a load-failure answer, and
  // neither passes through the check in OnStart.
  ads::AdClient* client = adClient();
  if (!client) return;
  // Replaces the manager's reference to any earlier banner. A replacement gets no handlers here;
  // those are subscribed once, in HandleBannerADEvents.
  bannerAd = client->CreateBanner(SceneSetting("ad_banner_unit"), ads::AdSize::kSmartBanner, ads::AdPosition::kBottom);
  bannerAd->LoadAd(ads::AdRequest{});
}

void AdManager::RequestInerstitial() {
  ads::AdClient* client = adClient();
  if (!client) return;
  interstitialAd = client->CreateInterstitial(SceneSetting("ad_interstitial_unit"));
  interstitialAd->LoadAd(ads::AdRequest{});
}

void AdManager::RequestVideoAd() {
  ads::AdClient* client = adClient();
  if (!client) return;
  // A plain pointer to the client's own object, not owned here. That is why the destructor must
  // take the handlers off rather than rely on the object's end.
  rewardVideoAd = &client->RewardedVideo();
  rewardVideoAd->LoadAd(ads::AdRequest{}, SceneSetting("ad_rewarded_unit"));
  ads::RewardBasedVideoAd& v = *rewardVideoAd;
  v.OnAdLoaded.Subscribe<&AdManager::HandleRewardBasedVideoLoaded>(this);
  v.OnAdFailedToLoad.Subscribe<&AdManager::HandleRewardBasedVideoFailedToLoad>(this);
  v.OnAdOpening.Subscribe<&AdManager::HandleRewardBasedVideoOpened>(this);
  v.OnAdStarted.Subscribe<&AdManager::HandleRewardBasedVideoStarted>(this);
  v.OnAdRewarded.Subscribe<&AdManager::HandleRewardBasedVideoRewarded>(this);
  v.OnAdClosed.Subscribe<&AdManager::HandleRewardBasedVideoClosed>(this);
  v.OnAdLeavingApplication.Subscribe<&AdManager::HandleRewardBasedVideoLeftApplication>(this);
}

// A new load request; RequestVideoAd subscribed everything a second time, so each
// handler is taken off once and stays subscribed exactly once.
void AdManager::ReloadVideo() {
  RequestVideoAd();
  if (!rewardVideoAd) return;
  ads::RewardBasedVideoAd& v = *rewardVideoAd;
  // These calls mirror the subscriptions in RequestVideoAd one for one: each handler goes from one
  // to two and back to one. A handler added there but not here would gain a copy with every
  // reload.
  v.OnAdLoaded.Unsubscribe<&AdManager::HandleRewardBasedVideoLoaded>(this);
  v.OnAdFailedToLoad.Unsubscribe<&AdManager::HandleRewardBasedVideoFailedToLoad>(this);
  v.OnAdOpening.Unsubscribe<&AdManager::HandleRewardBasedVideoOpened>(this);
  v.OnAdStarted.Unsubscribe<&AdManager::HandleRewardBasedVideoStarted>(this);
  v.OnAdRewarded.Unsubscribe<&AdManager::HandleRewardBasedVideoRewarded>(this);
  v.OnAdClosed.Unsubscribe<&AdManager::HandleRewardBasedVideoClosed>(this);
  v.OnAdLeavingApplication.Unsubscribe<&AdManager::HandleRewardBasedVideoLeftApplication>(this);
}

void AdManager::HandleBannerADEvents() {
  // A weak reference, so that remembering the banner for the destructor does not keep it alive
  // after bannerAd moves on to another.
  first_banner_ = bannerAd;
  ads::BannerView& b = *bannerAd;
  b.OnAdLoaded.Subscribe<&AdManager::HandleOnAdLoaded>(this);
  b.OnAdFailedToLoad.Subscribe<&AdManager::HandleOnAdFailedToLoad>(this);
  b.OnAdOpening.Subscribe<&AdManager::HandleOnAdOpened>(this);
  b.OnAdClosed.Subscribe<&AdManager::HandleOnAdClosed>(this);
  b.OnAdLeavingApplication.Subscribe<&AdManager::HandleOnAdLeavingApplication>(this);
}

void AdManager::Display_Banner() {
  // Recorded even when no banner exists, so bannerVisible() tells what was asked for and not what
  // is on the screen.
  banner_visible_ = true;
  if (bannerAd) bannerAd->Show();
}

void AdManager::Hide_Banner() {
  banner_visible_ = false;
  if (bannerAd) bannerAd->Hide();
}

void AdManager::Display_Interstitial() {
  // Counted before the readiness test: an offer made while nothing is loaded still counts, though
  // it shows nothing and is not queued for later.
  ++interstitials_offered_;
  if (interstitialAd && interstitialAd->IsLoaded()) interstitialAd->Show();
}

void AdManager::Display_Reward_Video() {
  if (rewardVideoAd && rewardVideoAd->IsLoaded()) rewardVideoAd->Show();
}

// Shows the banner whatever screen is up; with the menu active, Menu::OnFrame hides it again.
void AdManager::HandleOnAdLoaded(const void*, const ads::AdEventArgs&) { Display_Banner(); }
void AdManager::HandleOnAdFailedToLoad(const void*, const ads::AdEventArgs&) { RequestBanner(); }
void AdManager::HandleOnAdOpened(const void*, const ads::AdEventArgs&) { Log("HandleAdOpened event received"); }
void AdManager::HandleOnAdClosed(const void*, const ads::AdEventArgs&) { Log("HandleAdClosed event received"); }
void AdManager::HandleOnAdLeavingApplication(const void*, const ads::AdEventArgs&) {
  Log("HandleAdLeavingApplication event received");
}

void AdManager::HandleRewardBasedVideoLoaded(const void*, const ads::AdEventArgs&) {
  Log("HandleRewardBasedVideoLoaded event received");
}
void AdManager::HandleRewardBasedVideoFailedToLoad(const void*, const ads::AdEventArgs&) { ReloadVideo(); }
void AdManager::HandleRewardBasedVideoOpened(const void*, const ads::AdEventArgs&) {
  Log("HandleRewardBasedVideoOpened event received");
}
void AdManager::HandleRewardBasedVideoStarted(const void*, const ads::AdEventArgs&) { ReloadVideo(); }
void AdManager::HandleRewardBasedVideoClosed(const void*, const ads::AdEventArgs&) { ReloadVideo(); }

void AdManager::HandleRewardBasedVideoRewarded(const void*, const ads::AdEventArgs&) {
  Gamedata& data = *GameData->GetComponent<Gamedata>();
  // The flag was copied in the last OnFrame: true earns the score bonus, false the gems bonus.
  if (gameOver) data.Score_Bonus();
  else data.Gems_Bonus();
  // Takes the offer off the screen once it has paid out, until other code activates the button
  // again.
  WatchVideoButton->SetActive(false);
  ReloadVideo();
}

void AdManager::HandleRewardBasedVideoLeftApplication(const void*, const ads::AdEventArgs&) {
  Log("HandleRewardBasedVideoLeftApplication event received");
}

}  // namespace zt

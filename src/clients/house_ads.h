#pragma once
// The local ad network's own screens as scene UI (assets/ui/ads.json): the banner strip,
// the full-screen interstitial and rewarded video (the leaderboard is BoardPanel's).
// Mirrors the network's state onto those objects; its buttons talk to it.
#include "platform/component.h"

namespace zt {

class Registry;
class LocalAdNetwork;

class HouseAds : public Component {
 public:
  GameObject* Banner = nullptr;
  GameObject* Interstitial = nullptr;
  GameObject* Video = nullptr;
  GameObject* VideoCountdown = nullptr;  // a TextLabel: seconds left

  void OnFrame() override { MirrorAds(); }
  void MirrorAds();
  /// The ads and the board beside them: called while a full-screen ad holds the scene,
  /// when no OnFrame runs.
  void Mirror();

  void CloseAd();
  void CloseVideo();
  void ClickBanner();
  static void Describe(TypeBuilder<HouseAds>& t);

 private:
  // The client as the local one, looked up again only when the runtime's client
  // changes: the mirror runs every frame.
  LocalAdNetwork* Network();
  const void* seen_ads_ = nullptr;
  LocalAdNetwork* network_ = nullptr;
};

/// Registers the clients' scene components.
void RegisterClientComponents(Registry& registry);

}  // namespace zt

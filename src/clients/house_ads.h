#pragma once
// The local clients' own screens as scene UI (assets/ui/ads.json): the banner strip,
// the full-screen interstitial and rewarded video, and the provider's leaderboard.
// Mirrors the clients' state onto those objects; its buttons talk to the clients.
#include <cstdint>
#include <vector>

#include "platform/component.h"

namespace zt {

class Registry;
class LocalAdNetwork;
class LocalGameServices;
class OnlineGameServices;

class HouseAds : public Component {
 public:
  GameObject* Banner = nullptr;
  GameObject* Interstitial = nullptr;
  GameObject* Video = nullptr;
  GameObject* VideoCountdown = nullptr;  // a TextLabel: seconds left
  GameObject* Leaderboard = nullptr;
  std::vector<GameObject*> LeaderboardRows;  // TextLabels, best first

  void OnFrame() override { Mirror(); }
  /// Also called while a full-screen ad holds the scene, when OnFrame does not run.
  void Mirror();

  void CloseAd();
  void CloseVideo();
  void ClickBanner();
  void CloseLeaderboard();
  static void Describe(TypeBuilder<HouseAds>& t);

 private:
  // The clients as local ones, looked up again only when the runtime's clients change:
  // the mirror runs every frame.
  LocalAdNetwork* Network();
  LocalGameServices* Services();
  uint64_t board_version_ = ~0ull;
  const void* seen_ads_ = nullptr;
  const void* seen_services_ = nullptr;
  LocalAdNetwork* network_ = nullptr;
  LocalGameServices* services_ = nullptr;
  OnlineGameServices* online_ = nullptr;  // with a server: its board, else the local one marked offline
  uint64_t online_version_ = ~0ull;
  void FillLocal(bool offline);
};

/// Registers the clients' scene components.
void RegisterClientComponents(Registry& registry);

}  // namespace zt

#pragma once
// The advertising client as the game sees it: banners, interstitials and the one
// shared rewarded-video object. A phone build puts the vendor's client behind these
// classes; the desktop and the tests use the local ad network (src/clients).
//
// Threads: a client may produce its events on any thread, but it must raise them on
// the frame thread (the engine's posted-work queue), because handlers change scene
// objects and stored settings.
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zt::ads {

/// Ad requests carry nothing: no keywords, test devices, targeting or extras.
struct AdRequest {};

/// As wide as the screen; the client picks the height for the device.
enum class AdSize { kSmartBanner };
enum class AdPosition { kBottom };

/// What an event reports. The game's handlers ignore it.
struct AdEventArgs {
  std::string message;       // failures: why
  std::string reward_type;   // rewarded: the reward's kind
  double reward_amount = 0;  // rewarded: how much
};

/// A subscribable event. A handler is a member function bound to its owner; one owner
/// may subscribe the same handler more than once, and Unsubscribe removes one of those.
/// Raised on the frame thread only, so it takes no lock.
class AdEvent {
 public:
  template <auto Method, class T> void Subscribe(T* owner) {
    handlers_.push_back({owner, &Call<Method, T>});
  }
  /// Removes one subscription of Method for owner; none left: nothing happens.
  template <auto Method, class T> void Unsubscribe(T* owner) {
    auto it = std::find(handlers_.begin(), handlers_.end(), Handler{owner, &Call<Method, T>});
    if (it != handlers_.end()) handlers_.erase(it);
  }
  /// Removes every subscription of owner (an owner that goes away calls this).
  void UnsubscribeAll(const void* owner) {
    std::erase_if(handlers_, [owner](const Handler& h) { return h.owner == owner; });
  }
  template <auto Method, class T> int Count(const T* owner) const {
    return static_cast<int>(std::count(handlers_.begin(), handlers_.end(),
                                       Handler{const_cast<T*>(owner), &Call<Method, T>}));
  }
  int size() const { return static_cast<int>(handlers_.size()); }

  /// Calls every handler subscribed when the raise began, in subscription order.
  /// A handler removed by an earlier one during the raise is skipped.
  void Raise(const void* sender, const AdEventArgs& args) {
    std::vector<Handler> now = handlers_;
    for (const Handler& h : now)
      if (std::find(handlers_.begin(), handlers_.end(), h) != handlers_.end()) h.fn(h.owner, sender, args);
  }

 private:
  using Fn = void (*)(void* owner, const void* sender, const AdEventArgs& args);
  struct Handler {
    void* owner;
    Fn fn;
    friend bool operator==(const Handler&, const Handler&) = default;
  };
  template <auto Method, class T> static void Call(void* owner, const void* sender, const AdEventArgs& args) {
    (static_cast<T*>(owner)->*Method)(sender, args);
  }
  std::vector<Handler> handlers_;
};

class BannerView {
 public:
  virtual ~BannerView() = default;
  virtual void LoadAd(const AdRequest& request) = 0;
  /// Shows a loaded banner; one that has not loaded stays hidden.
  virtual void Show() = 0;
  virtual void Hide() = 0;
  AdEvent OnAdLoaded, OnAdFailedToLoad, OnAdOpening, OnAdClosed, OnAdLeavingApplication;
};

class InterstitialAd {
 public:
  virtual ~InterstitialAd() = default;
  virtual void LoadAd(const AdRequest& request) = 0;
  virtual bool IsLoaded() const = 0;
  /// Full screen until the player closes it; does nothing when not loaded.
  virtual void Show() = 0;
};

/// The client's single rewarded-video object: every request gets the same one, and it
/// outlives the scenes.
class RewardBasedVideoAd {
 public:
  virtual ~RewardBasedVideoAd() = default;
  virtual void LoadAd(const AdRequest& request, std::string_view ad_unit_id) = 0;
  virtual bool IsLoaded() const = 0;
  /// Full screen; does nothing when not loaded.
  virtual void Show() = 0;
  AdEvent OnAdLoaded, OnAdFailedToLoad, OnAdOpening, OnAdStarted, OnAdRewarded, OnAdClosed,
      OnAdLeavingApplication;
};

class AdClient {
 public:
  virtual ~AdClient() = default;
  /// The application identifier is the client's own configuration; `done` runs on the
  /// frame thread once the client is ready. Ads may be requested before that.
  virtual void Initialize(std::function<void()> done) = 0;
  virtual std::shared_ptr<BannerView> CreateBanner(std::string_view ad_unit_id, AdSize size, AdPosition position) = 0;
  virtual std::shared_ptr<InterstitialAd> CreateInterstitial(std::string_view ad_unit_id) = 0;
  virtual RewardBasedVideoAd& RewardedVideo() = 0;
};

}  // namespace zt::ads

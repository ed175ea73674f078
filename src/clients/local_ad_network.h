#pragma once
// The local ad network: house ads behind the advertising client's interface, for the
// desktop and the tests, where no real network can be reached.
//
// Timing: the network has its own clock, moved on by the frame thread (Advance) with
// the session's time, virtual headless and real in the window. A worker thread, as a
// phone's client has, finds what has fallen due and hands it over with `post`, which
// queues it for the frame thread; Advance waits until the worker has handed over
// everything due by then, so a headless run is exact and repeatable. State changes
// and events happen only inside those handed-over jobs, on the frame thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ads.h"

namespace zt {

/// The network's settings; the defaults are these and nowhere else.
struct LocalAdSettings {
  double latency_sec = 0.3;  // from a load request to its loaded or failed event
  double fill_rate = 1.0;    // share of loads that fill, 0..1
  double video_sec = 5.0;    // length of a rewarded video
  double reward_amount = 10;
  uint64_t seed = 1;         // draws for the fill rate
};

enum class AdKind { kBanner = 0, kInterstitial = 1, kRewarded = 2 };

class LocalAdNetwork : public ads::AdClient {
 public:
  using PostFn = std::function<void(std::function<void()>)>;
  LocalAdNetwork(LocalAdSettings settings, PostFn post);
  ~LocalAdNetwork() override;
  LocalAdNetwork(const LocalAdNetwork&) = delete;
  LocalAdNetwork& operator=(const LocalAdNetwork&) = delete;

  void Initialize(std::function<void()> done) override;
  std::shared_ptr<ads::BannerView> CreateBanner(std::string_view ad_unit_id, ads::AdSize size,
                                                ads::AdPosition position) override;
  std::shared_ptr<ads::InterstitialAd> CreateInterstitial(std::string_view ad_unit_id) override;
  ads::RewardBasedVideoAd& RewardedVideo() override;

  /// Frame thread: moves the network's clock on by dt_sec and returns once every job
  /// due by then is queued with `post`.
  void Advance(double dt_sec);
  double now_sec() const { return now_sec_; }
  /// Ends the worker; later jobs are dropped. The destructor calls it.
  void Stop();

  /// Tests: the next `count` loads of `kind` fail, whatever the fill rate.
  void FailNextLoads(AdKind kind, int count);

  // ---- What the player sees, for the house-ad overlay and the report (frame thread).
  enum class FullScreen { kNone, kInterstitial, kVideo };
  FullScreen fullScreen() const { return full_screen_; }
  bool bannerVisible() const;
  /// Seconds until the video shown pays its reward; 0 when none plays.
  double videoSecondsLeft() const;
  /// The close button: an interstitial goes away; a video stops without its reward.
  void CloseFullScreen();
  /// The player taps the banner: it opens and closes again (house ads stay in the game).
  void ClickBanner();

  struct Stats {
    int interstitials_shown = 0;
    int videos_shown = 0;
    int rewards = 0;
    int loads[3] = {0, 0, 0};  // load requests by AdKind
    bool initialized = false;
  };
  const Stats& stats() const { return stats_; }

 private:
  class Banner;
  class Interstitial;
  class Video;
  class Worker;
  friend class Banner;
  friend class Interstitial;
  friend class Video;

  /// Queues `job` to run on the frame thread once the clock passes now + delay_sec.
  void Schedule(double delay_sec, std::function<void()> job);
  /// Whether a load of `kind` requested now will fill; counts the request.
  bool Fills(AdKind kind);

  LocalAdSettings settings_;
  std::unique_ptr<Worker> worker_;
  double now_sec_ = 0;  // the frame thread's copy of the clock
  uint64_t rng_;
  int fail_next_[3] = {0, 0, 0};
  Stats stats_;
  FullScreen full_screen_ = FullScreen::kNone;
  std::vector<std::weak_ptr<Banner>> banners_;
  // Banners on screen, kept by the banners themselves: the overlay asks every frame.
  // Shared, so a banner that outlives the network still has it to count down.
  std::shared_ptr<int> banners_shown_ = std::make_shared<int>(0);
  std::unique_ptr<Video> video_;
};

}  // namespace zt

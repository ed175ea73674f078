// AdManager on the real scene with the local ad network: requests, the banner's
// handlers, the rewarded video's reload step and bonus, the interstitial's rhythm.
#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "ads/game_fixture.h"
#include "platform/threads.h"

namespace zt::test {
namespace {

using FS = LocalAdNetwork::FullScreen;

int Subscriptions(ads::RewardBasedVideoAd& v, const AdManager* m, int counts[7]) {
  counts[0] = v.OnAdLoaded.Count<&AdManager::HandleRewardBasedVideoLoaded>(m);
  counts[1] = v.OnAdFailedToLoad.Count<&AdManager::HandleRewardBasedVideoFailedToLoad>(m);
  counts[2] = v.OnAdOpening.Count<&AdManager::HandleRewardBasedVideoOpened>(m);
  counts[3] = v.OnAdStarted.Count<&AdManager::HandleRewardBasedVideoStarted>(m);
  counts[4] = v.OnAdRewarded.Count<&AdManager::HandleRewardBasedVideoRewarded>(m);
  counts[5] = v.OnAdClosed.Count<&AdManager::HandleRewardBasedVideoClosed>(m);
  counts[6] = v.OnAdLeavingApplication.Count<&AdManager::HandleRewardBasedVideoLeftApplication>(m);
  return v.OnAdLoaded.size() + v.OnAdFailedToLoad.size() + v.OnAdOpening.size() + v.OnAdStarted.size() +
         v.OnAdRewarded.size() + v.OnAdClosed.size() + v.OnAdLeavingApplication.size();
}

void ExpectEachHandlerOnce(Game& g) {
  int counts[7];
  EXPECT_EQ(Subscriptions(g.ads->RewardedVideo(), &g.manager(), counts), 7);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(counts[i], 1) << "handler " << i;
}

TEST(AdManagerStart, RequestsOneOfEachAndLoadsThemAfterTheLatency) {
  Game g;
  EXPECT_EQ(g.ads->stats().loads[0], 1);
  EXPECT_EQ(g.ads->stats().loads[1], 1);
  EXPECT_EQ(g.ads->stats().loads[2], 1);
  ExpectEachHandlerOnce(g);
  g.Run(0.25);
  EXPECT_EQ(g.LogCount("HandleRewardBasedVideoLoaded event received"), 0);
  g.Run(0.1);
  EXPECT_EQ(g.LogCount("HandleRewardBasedVideoLoaded event received"), 1);
  EXPECT_TRUE(g.ads->RewardedVideo().IsLoaded());
}

// The first banner gets the handlers: one failure is retried once with a banner that
// has none, so a second failure ends it until the next game over.
TEST(AdManagerBanner, AFailedFirstBannerIsReplacedExactlyOnce) {
  struct Case {
    int failures;
    int loads_after;
  } cases[] = {{0, 1}, {1, 2}, {2, 2}};
  for (const Case& c : cases) {
    GameOptions o;
    o.fail_banners = c.failures;
    Game g(o);
    g.Run(2);
    EXPECT_EQ(g.ads->stats().loads[0], c.loads_after) << c.failures << " failures";
    // The menu hides the banner every frame it is up; play shows it.
    g.Press("PlayGame");
    g.Run(1.5);
    EXPECT_EQ(g.ads->bannerVisible(), c.failures < 2) << c.failures << " failures";
  }
}

TEST(AdManagerVideo, ReloadStepLeavesEachHandlerSubscribedOnce) {
  Game g;
  g.Run(0.5);
  g.GameOver();
  g.PressWatchVideo();
  EXPECT_EQ(g.ads->fullScreen(), FS::kVideo);
  g.Run(6);
  EXPECT_EQ(g.ads->fullScreen(), FS::kNone);
  // started, rewarded and closed each made a request
  EXPECT_EQ(g.ads->stats().loads[2], 4);
  ExpectEachHandlerOnce(g);
}

TEST(AdManagerVideo, RewardIsAScoreBonusOnTheGameOverScreenElseGems) {
  for (bool on_gameover : {true, false}) {
    Game g;
    g.Run(0.5);
    g.data().Score = 7;
    if (on_gameover) {
      g.GameOver();
      g.Run(0.1);
      g.PressWatchVideo();
    } else {
      g.Press("openCarShop");
      g.Run(0.5);
      g.Press("CarShopPanel/Display_Reward_Video");
    }
    int score = g.data().Score, gems = g.data().Gems, best = g.data().BestScore;
    g.Run(4.9);
    EXPECT_EQ(g.data().Score, score) << "no bonus before the video ends";
    g.Run(0.3);
    EXPECT_EQ(g.ads->stats().rewards, 1);
    EXPECT_EQ(g.data().Score, on_gameover ? score + 10 : score);
    EXPECT_EQ(g.data().Gems, on_gameover ? gems : gems + 10);
    EXPECT_EQ(g.runtime->settings().GetInt("Gems"), g.data().Gems);
    EXPECT_EQ(g.data().BestScore, best) << "the bonus comes after the best was compared";
    EXPECT_FALSE(g.manager().WatchVideoButton->activeSelf());
    if (on_gameover) EXPECT_EQ(g.services->submissions(), std::vector<int64_t>{7}) << "the best before the bonus";
  }
}

TEST(AdManagerVideo, ClosedEarlyPaysNothingAndReloadsAtStartAndClose) {
  Game g;
  g.Run(0.5);
  g.GameOver();
  g.PressWatchVideo();
  g.Run(2);
  ASSERT_EQ(g.ads->fullScreen(), FS::kVideo);
  int loads = g.ads->stats().loads[2];
  EXPECT_EQ(loads, 2) << "one request when playback started";
  g.Press("CloseVideo");
  g.Run(6);
  EXPECT_EQ(g.ads->stats().rewards, 0);
  EXPECT_EQ(g.data().Score, 0);
  EXPECT_TRUE(g.manager().WatchVideoButton->activeSelf());
  EXPECT_EQ(g.ads->stats().loads[2], loads + 1) << "and one when it closed";
  ExpectEachHandlerOnce(g);
}

TEST(AdManagerVideo, WatchPressedBeforeAnyVideoLoadedDoesNothing) {
  GameOptions o;
  o.ads.latency_sec = 3;
  Game g(o);
  g.Run(0.1);
  g.GameOver();
  g.PressWatchVideo();
  EXPECT_EQ(g.ads->fullScreen(), FS::kNone);
  EXPECT_EQ(g.ads->stats().videos_shown, 0);
  EXPECT_TRUE(g.manager().WatchVideoButton->activeSelf());
}

TEST(AdManagerVideo, AFailedLoadIsRetriedAtOnceUntilOneFills) {
  GameOptions o;
  o.fail_videos = 3;
  Game g(o);
  g.Run(0.35 * 4 + 0.1);
  EXPECT_EQ(g.ads->stats().loads[2], 4);
  EXPECT_TRUE(g.ads->RewardedVideo().IsLoaded());
  ExpectEachHandlerOnce(g);
}

// A video starts playing; the load the game asks for then must not end that video or
// take its reward.
TEST(LocalAdNetwork, ALoadDuringAShowKeepsTheShowAndItsReward) {
  Game g;
  g.Run(0.5);
  g.GameOver();
  g.PressWatchVideo();
  g.Run(1);
  EXPECT_TRUE(g.ads->RewardedVideo().IsLoaded()) << "the next video is ready while this one plays";
  EXPECT_EQ(g.ads->fullScreen(), FS::kVideo);
  g.Run(4.2);
  EXPECT_EQ(g.ads->stats().rewards, 1);
}

// The network keeps a count of the banners on screen; it must follow every banner
// through showing twice, hiding twice, and being let go of while shown.
TEST(LocalAdNetwork, BannerVisibleFollowsEveryBannerShownHiddenOrReleased) {
  std::mutex mu;
  std::vector<std::function<void()>> posted;
  LocalAdNetwork net({}, [&](std::function<void()> job) {
    std::lock_guard lk(mu);
    posted.push_back(std::move(job));
  });
  auto run_posted = [&] {
    std::vector<std::function<void()>> jobs;
    {
      std::lock_guard lk(mu);
      jobs.swap(posted);
    }
    for (auto& j : jobs) j();
  };
  auto a = net.CreateBanner("a", ads::AdSize::kSmartBanner, ads::AdPosition::kBottom);
  auto b = net.CreateBanner("b", ads::AdSize::kSmartBanner, ads::AdPosition::kBottom);
  a->Show();  // not loaded yet: stays hidden
  EXPECT_FALSE(net.bannerVisible());
  a->LoadAd({});
  b->LoadAd({});
  for (int i = 0; i < 19; ++i) net.Advance(1.0 / 60);  // past the 0.3 s latency
  run_posted();
  EXPECT_FALSE(net.bannerVisible());
  a->Show();
  a->Show();
  b->Show();
  a->Hide();
  EXPECT_TRUE(net.bannerVisible()) << "b is still shown";
  b->Hide();
  b->Hide();
  EXPECT_FALSE(net.bannerVisible());
  a->Show();
  EXPECT_TRUE(net.bannerVisible());
  a.reset();
  EXPECT_FALSE(net.bannerVisible()) << "a banner let go of leaves the screen";
}

TEST(AdManagerInterstitial, EveryThirdGameOverCountingAcrossRestartButNotHome) {
  Game g;
  auto over_and_restart = [&] {
    g.GameOver();
    g.Run(0.1);
    if (g.ads->fullScreen() == FS::kInterstitial) g.Press("CloseAd");
    g.Press("Restart");
    g.Run(1);
  };
  g.Run(0.5);
  over_and_restart();
  g.GameOver();
  EXPECT_EQ(g.ads->stats().interstitials_shown, 0);
  g.Press("Home");
  g.Run(1);
  over_and_restart();
  over_and_restart();
  EXPECT_EQ(g.ads->stats().interstitials_shown, 0) << "Home starts the count again";
  g.GameOver();
  g.Run(0.1);
  EXPECT_EQ(g.ads->stats().interstitials_shown, 1);
  EXPECT_EQ(g.ads->fullScreen(), FS::kInterstitial);
  EXPECT_EQ(g.ads->stats().loads[1], 3) << "a new interstitial right after the show: start, Home, third";
}

// While a full-screen ad is up the scene stands; the ad's countdown runs on.
TEST(AdManagerInterstitial, HoldsTheSceneUntilClosed) {
  Game g;
  g.Run(0.5);
  for (int i = 0; i < 2; ++i) {
    g.GameOver();
    g.Press("Restart");
    g.Run(1);
  }
  g.GameOver();
  g.Run(0.05);
  ASSERT_EQ(g.ads->fullScreen(), FS::kInterstitial);
  EXPECT_TRUE(g.Active("CloseAd"));
  double t = g.scene().clock.time;
  g.Run(3);
  EXPECT_EQ(g.scene().clock.time, t);
  g.Press("CloseAd");
  g.Run(0.5);
  EXPECT_GT(g.scene().clock.time, t);
  EXPECT_FALSE(g.Active("CloseAd"));
}

TEST(AdManagerLifetime, AfterHomeOnlyTheNewManagerIsSubscribed) {
  Game g;
  g.Run(0.5);
  g.GameOver();
  g.PressWatchVideo();
  g.Run(0.1);  // playback started: a load is in flight for the old manager
  g.Press("CloseVideo");
  g.Press("Home");
  g.Run(1.5);
  ExpectEachHandlerOnce(g);
  EXPECT_TRUE(g.ads->RewardedVideo().IsLoaded());
}

}  // namespace
}  // namespace zt::test

namespace zt::test {
namespace {

// The web build has no worker thread: the network then hands its jobs over inside
// Advance itself. Either way each job must be posted on the same frame, in the same order.
struct FrameLog {
  std::vector<std::string> seen;
  int frame = 0;
  void Banner(const void*, const ads::AdEventArgs&) { seen.push_back("banner@" + std::to_string(frame)); }
  void Video(const void*, const ads::AdEventArgs&) { seen.push_back("video@" + std::to_string(frame)); }
};

TEST(LocalAdNetwork, SingleThreadedPostsTheSameJobsOnTheSameFrames) {
  auto run = [](bool single) {
    const bool was = single_threaded;
    single_threaded = single;
    std::mutex mu;
    std::vector<std::function<void()>> posted;
    FrameLog log;
    {
      LocalAdNetwork net({}, [&](std::function<void()> job) {
        std::lock_guard lk(mu);
        posted.push_back(std::move(job));
      });
      net.Initialize([&] { log.seen.push_back("init@" + std::to_string(log.frame)); });
      auto banner = net.CreateBanner("b", ads::AdSize::kSmartBanner, ads::AdPosition::kBottom);
      banner->OnAdLoaded.Subscribe<&FrameLog::Banner>(&log);
      banner->LoadAd({});
      net.RewardedVideo().OnAdLoaded.Subscribe<&FrameLog::Video>(&log);
      for (; log.frame < 60; ++log.frame) {
        std::vector<std::function<void()>> jobs;
        {
          std::lock_guard lk(mu);
          jobs.swap(posted);
        }
        for (auto& j : jobs) j();
        if (log.frame == 5) net.RewardedVideo().LoadAd({}, "v");
        net.Advance(1.0 / 60);
      }
      net.RewardedVideo().OnAdLoaded.UnsubscribeAll(&log);
    }
    single_threaded = was;
    return log.seen;
  };
  std::vector<std::string> threaded = run(false), single = run(true);
  EXPECT_EQ(single, threaded);
  EXPECT_EQ(threaded, (std::vector<std::string>{"init@18", "banner@18", "video@23"}));
}

}  // namespace
}  // namespace zt::test

// Built by tests/ads/tsan.sh with -fsanitize=thread (a .cc file, so the test program
// of tests/ads does not take it in). The network finds due events on its worker
// thread while the frame thread schedules more: the sanitizer checks that hand-over.
// Advance waits for the worker, which orders memory even for a handler run on the
// wrong thread, so each handler also checks that it runs on the frame thread.
#include <cstdio>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "clients/local_ad_network.h"

namespace {

// Runtime::Post and DrainPosted in small.
struct FrameQueue {
  std::mutex mu;
  std::deque<std::function<void()>> jobs;
  void Post(std::function<void()> fn) {
    std::lock_guard lk(mu);
    jobs.push_back(std::move(fn));
  }
  void Drain() {
    std::deque<std::function<void()>> now;
    {
      std::lock_guard lk(mu);
      now.swap(jobs);
    }
    for (auto& fn : now) fn();
  }
};

std::thread::id frame_thread;
int off_thread = 0;
void OnFrameThread() { off_thread += std::this_thread::get_id() != frame_thread; }

struct Manager {
  int loaded = 0, failed = 0, rewards = 0, closed = 0, banners = 0;
  zt::ads::RewardBasedVideoAd* video = nullptr;
  void Loaded(const void*, const zt::ads::AdEventArgs&) {
    OnFrameThread();
    ++loaded;
  }
  void Failed(const void*, const zt::ads::AdEventArgs&) {
    OnFrameThread();
    ++failed;
    video->LoadAd({}, "unit");
  }
  void Rewarded(const void*, const zt::ads::AdEventArgs&) {
    OnFrameThread();
    ++rewards;
  }
  void Closed(const void*, const zt::ads::AdEventArgs&) {
    OnFrameThread();
    ++closed;
    video->LoadAd({}, "unit");
  }
  void Banner(const void*, const zt::ads::AdEventArgs&) {
    OnFrameThread();
    ++banners;
  }
};

}  // namespace

int main() {
  frame_thread = std::this_thread::get_id();
  FrameQueue queue;
  zt::LocalAdSettings s;
  s.latency_sec = 0.05;
  s.fill_rate = 0.5;
  s.video_sec = 0.2;
  zt::LocalAdNetwork net(s, [&](std::function<void()> fn) { queue.Post(std::move(fn)); });
  Manager m;
  m.video = &net.RewardedVideo();
  m.video->OnAdLoaded.Subscribe<&Manager::Loaded>(&m);
  m.video->OnAdFailedToLoad.Subscribe<&Manager::Failed>(&m);
  m.video->OnAdRewarded.Subscribe<&Manager::Rewarded>(&m);
  m.video->OnAdClosed.Subscribe<&Manager::Closed>(&m);
  m.video->LoadAd({}, "unit");
  auto banner = net.CreateBanner("b", zt::ads::AdSize::kSmartBanner, zt::ads::AdPosition::kBottom);
  banner->OnAdLoaded.Subscribe<&Manager::Banner>(&m);
  banner->OnAdFailedToLoad.Subscribe<&Manager::Banner>(&m);
  for (int frame = 0; frame < 3000; ++frame) {
    net.Advance(1.0 / 60);
    queue.Drain();
    if (m.video->IsLoaded()) m.video->Show();
    if (frame % 30 == 0) {
      banner = net.CreateBanner("b", zt::ads::AdSize::kSmartBanner, zt::ads::AdPosition::kBottom);
      banner->OnAdLoaded.Subscribe<&Manager::Banner>(&m);
      banner->LoadAd({});
    }
  }
  net.Stop();
  std::printf("loaded %d failed %d rewards %d closed %d banners %d, off the frame thread %d\n", m.loaded, m.failed,
              m.rewards, m.closed, m.banners, off_thread);
  return m.rewards > 0 && m.banners > 0 && off_thread == 0 ? 0 : 1;
}

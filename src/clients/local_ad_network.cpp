#include "clients/local_ad_network.h"

#include <algorithm>
#include <condition_variable>
#include <limits>
#include <map>
#include <mutex>
#include <thread>

#include "platform/threads.h"

namespace zt {

// ---- The delivery thread: owns the timeline of due jobs and nothing else.

class LocalAdNetwork::Worker {
 public:
  explicit Worker(PostFn post) : post_(std::move(post)) {
    if (!single_threaded) thread_ = std::thread([this] { Run(); });
  }
  ~Worker() { Stop(); }

  // Schedule, Advance and Stop run on the frame thread, and the worker touches the
  // timeline only while Advance waits for it: the frame thread may read its own
  // writes without the lock.
  void Schedule(double delay_sec, std::function<void()> job) {
    std::lock_guard lk(mu_);
    if (stopped_) return;
    const double due = now_ + std::max(0.0, delay_sec);
    jobs_.emplace(Key{due, seq_++}, std::move(job));
    next_due_ = std::min(next_due_, due);
  }

  void Advance(double dt_sec) {
    if (stopped_) return;
    // Nothing due by the new time: the thread would only say it caught up. Saying it
    // here spares the frame two thread switches, and the lock.
    if (next_due_ > now_ + dt_sec + 1e-9) {
      now_ += dt_sec;
      return;
    }
    std::unique_lock lk(mu_);
    now_ += dt_sec;
    const uint64_t ticket = ++requested_;
    if (!thread_.joinable()) {
      // No thread: hand over here what it would have, in the same order.
      HandDue(lk, ticket);
    } else {
      wake_.notify_one();
      caught_up_.wait(lk, [&] { return handed_ >= ticket || stopped_; });
    }
    next_due_ = jobs_.empty() ? kNever : jobs_.begin()->first.due;
  }

  double now() const {
    std::lock_guard lk(mu_);
    return now_;
  }

  void Stop() {
    {
      std::lock_guard lk(mu_);
      if (stopped_) return;
      stopped_ = true;
      jobs_.clear();
      next_due_ = kNever;
    }
    wake_.notify_one();
    caught_up_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

 private:
  struct Key {
    double due;
    uint64_t seq;
    bool operator<(const Key& o) const { return due != o.due ? due < o.due : seq < o.seq; }
  };

  void Run() {
    std::unique_lock lk(mu_);
    for (;;) {
      wake_.wait(lk, [&] { return stopped_ || requested_ > handed_; });
      if (stopped_) return;
      if (!HandDue(lk, requested_)) return;
      caught_up_.notify_all();
    }
  }

  // Posts every job due by now, with the lock held between jobs; false once stopped.
  bool HandDue(std::unique_lock<std::mutex>& lk, uint64_t ticket) {
    // A hair of tolerance: a job due at 0.3 s is due after 18 frames of 1/60 s.
    while (!jobs_.empty() && jobs_.begin()->first.due <= now_ + 1e-9) {
      auto node = jobs_.extract(jobs_.begin());
      lk.unlock();
      post_(std::move(node.mapped()));
      lk.lock();
      if (stopped_) return false;
    }
    handed_ = ticket;
    return true;
  }

  PostFn post_;
  mutable std::mutex mu_;
  std::condition_variable wake_, caught_up_;
  static constexpr double kNever = std::numeric_limits<double>::infinity();
  std::map<Key, std::function<void()>> jobs_;
  double next_due_ = kNever;  // the first job's due time, kept by the frame thread
  double now_ = 0;
  uint64_t seq_ = 0, requested_ = 0, handed_ = 0;
  bool stopped_ = false;
  std::thread thread_;  // last: starts once the rest is built; none when single-threaded
};

// ---- The ads. Every field below is touched on the frame thread only.

class LocalAdNetwork::Banner : public ads::BannerView, public std::enable_shared_from_this<Banner> {
 public:
  Banner(LocalAdNetwork& net, std::shared_ptr<int> shown) : net_(net), shown_(std::move(shown)) {}
  ~Banner() override {
    if (visible_) --*shown_;
  }

  void LoadAd(const ads::AdRequest&) override {
    const uint64_t gen = ++load_gen_;
    const bool fill = net_.Fills(AdKind::kBanner);
    std::weak_ptr<Banner> self = weak_from_this();
    // A banner its owner let go of is gone, with its pending events.
    net_.Schedule(net_.settings_.latency_sec, [self, gen, fill] {
      auto b = self.lock();
      if (!b || b->load_gen_ != gen) return;
      if (fill) {
        b->loaded_ = true;
        b->OnAdLoaded.Raise(b.get(), {});
      } else {
        b->OnAdFailedToLoad.Raise(b.get(), {"no fill", "", 0});
      }
    });
  }
  void Show() override {
    if (!loaded_ || visible_) return;
    visible_ = true;
    ++*shown_;
  }
  void Hide() override {
    if (!visible_) return;
    visible_ = false;
    --*shown_;
  }

  bool visible() const { return visible_; }

 private:
  LocalAdNetwork& net_;
  std::shared_ptr<int> shown_;  // the network's count of banners on screen
  uint64_t load_gen_ = 0;
  bool loaded_ = false;
  bool visible_ = false;
};

class LocalAdNetwork::Interstitial : public ads::InterstitialAd, public std::enable_shared_from_this<Interstitial> {
 public:
  explicit Interstitial(LocalAdNetwork& net) : net_(net) {}

  void LoadAd(const ads::AdRequest&) override {
    const uint64_t gen = ++load_gen_;
    const bool fill = net_.Fills(AdKind::kInterstitial);
    std::weak_ptr<Interstitial> self = weak_from_this();
    net_.Schedule(net_.settings_.latency_sec, [self, gen, fill] {
      auto i = self.lock();
      if (i && i->load_gen_ == gen && fill) i->loaded_ = true;
    });
  }
  bool IsLoaded() const override { return loaded_; }
  void Show() override {
    if (!loaded_ || net_.full_screen_ != FullScreen::kNone) return;
    loaded_ = false;  // an interstitial is seen once
    net_.full_screen_ = FullScreen::kInterstitial;
    ++net_.stats_.interstitials_shown;
  }

 private:
  LocalAdNetwork& net_;
  uint64_t load_gen_ = 0;
  bool loaded_ = false;
};

// One object for the whole launch. `loaded_` is the next video; the one playing is
// kept apart, so a load requested while it plays (the game reloads when playback
// starts) leaves it and its reward alone.
class LocalAdNetwork::Video : public ads::RewardBasedVideoAd {
 public:
  explicit Video(LocalAdNetwork& net) : net_(net) {}

  void LoadAd(const ads::AdRequest&, std::string_view) override {
    const uint64_t gen = ++load_gen_;  // a newer request replaces one in flight
    const bool fill = net_.Fills(AdKind::kRewarded);
    net_.Schedule(net_.settings_.latency_sec, [this, gen, fill] {
      if (load_gen_ != gen) return;
      if (fill) {
        loaded_ = true;
        OnAdLoaded.Raise(this, {});
      } else {
        OnAdFailedToLoad.Raise(this, {"no fill", "", 0});
      }
    });
  }
  bool IsLoaded() const override { return loaded_; }

  void Show() override {
    if (!loaded_ || net_.full_screen_ != FullScreen::kNone) return;
    loaded_ = false;
    const uint64_t gen = ++show_gen_;
    playing_ = true;
    ends_at_ = net_.now_sec_ + net_.settings_.video_sec;
    net_.full_screen_ = FullScreen::kVideo;
    ++net_.stats_.videos_shown;
    net_.Schedule(0, [this, gen] {
      if (show_gen_ != gen) return;
      OnAdOpening.Raise(this, {});
      if (show_gen_ == gen) OnAdStarted.Raise(this, {});
    });
    net_.Schedule(net_.settings_.video_sec, [this, gen] {
      if (show_gen_ != gen || !playing_) return;
      ++net_.stats_.rewards;
      OnAdRewarded.Raise(this, {"", "gems", net_.settings_.reward_amount});
    });
    // Closes itself right after paying.
    net_.Schedule(net_.settings_.video_sec, [this, gen] {
      if (show_gen_ == gen && playing_) Close();
    });
  }

  void Close() {
    ++show_gen_;  // drops whatever of this show is still due
    playing_ = false;
    net_.full_screen_ = FullScreen::kNone;
    net_.Schedule(0, [this] { OnAdClosed.Raise(this, {}); });
  }

  double secondsLeft() const { return playing_ ? std::max(0.0, ends_at_ - net_.now_sec_) : 0.0; }

 private:
  LocalAdNetwork& net_;
  uint64_t load_gen_ = 0, show_gen_ = 0;
  bool loaded_ = false;
  bool playing_ = false;
  double ends_at_ = 0;
};

// ---- The network.

LocalAdNetwork::LocalAdNetwork(LocalAdSettings settings, PostFn post)
    : settings_(settings),
      worker_(std::make_unique<Worker>(std::move(post))),
      rng_(settings.seed * 0x9e3779b97f4a7c15ull + 1),
      video_(std::make_unique<Video>(*this)) {}

LocalAdNetwork::~LocalAdNetwork() { Stop(); }

void LocalAdNetwork::Stop() { worker_->Stop(); }

void LocalAdNetwork::Initialize(std::function<void()> done) {
  Schedule(settings_.latency_sec, [this, done = std::move(done)] {
    stats_.initialized = true;
    if (done) done();
  });
}

std::shared_ptr<ads::BannerView> LocalAdNetwork::CreateBanner(std::string_view, ads::AdSize, ads::AdPosition) {
  auto b = std::make_shared<Banner>(*this, banners_shown_);
  std::erase_if(banners_, [](const std::weak_ptr<Banner>& w) { return w.expired(); });
  banners_.push_back(b);
  return b;
}

std::shared_ptr<ads::InterstitialAd> LocalAdNetwork::CreateInterstitial(std::string_view) {
  return std::make_shared<Interstitial>(*this);
}

ads::RewardBasedVideoAd& LocalAdNetwork::RewardedVideo() { return *video_; }

void LocalAdNetwork::Advance(double dt_sec) {
  now_sec_ += dt_sec;
  worker_->Advance(dt_sec);
}

void LocalAdNetwork::Schedule(double delay_sec, std::function<void()> job) {
  worker_->Schedule(delay_sec, std::move(job));
}

bool LocalAdNetwork::Fills(AdKind kind) {
  const int k = static_cast<int>(kind);
  ++stats_.loads[k];
  if (fail_next_[k] > 0) {
    --fail_next_[k];
    return false;
  }
  if (settings_.fill_rate >= 1) return true;
  // splitmix64: a draw per request, from the seed, so a run repeats.
  uint64_t z = (rng_ += 0x9e3779b97f4a7c15ull);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  z ^= z >> 31;
  return static_cast<double>(z >> 11) / static_cast<double>(1ull << 53) < settings_.fill_rate;
}

void LocalAdNetwork::FailNextLoads(AdKind kind, int count) { fail_next_[static_cast<int>(kind)] += count; }

bool LocalAdNetwork::bannerVisible() const { return *banners_shown_ > 0; }

double LocalAdNetwork::videoSecondsLeft() const { return video_->secondsLeft(); }

void LocalAdNetwork::CloseFullScreen() {
  if (full_screen_ == FullScreen::kInterstitial) full_screen_ = FullScreen::kNone;
  else if (full_screen_ == FullScreen::kVideo) video_->Close();
}

void LocalAdNetwork::ClickBanner() {
  for (auto& w : banners_) {
    auto b = w.lock();
    if (!b || !b->visible()) continue;
    Schedule(0, [w] {
      if (auto b = w.lock()) {
        b->OnAdOpening.Raise(b.get(), {});
        b->OnAdClosed.Raise(b.get(), {});
      }
    });
  }
}

}  // namespace zt

#include "engine/runtime.h"

#include "engine/settings_store.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <atomic>
#include <mutex>

namespace zt {

// ---- Random: xoshiro256** seeded through splitmix64.

void Random::Seed(uint64_t seed) {
  uint64_t z = seed;
  for (auto& s : s_) {
    z += 0x9e3779b97f4a7c15ull;
    uint64_t x = z;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    s = x ^ (x >> 31);
  }
}

int Random::Range(int lo, int hi) {
  if (hi <= lo) return lo;
  uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(hi) - lo);
  return static_cast<int>(lo + static_cast<int64_t>(Next() % span));
}

// Settings kept in memory (tests, and the fallback when no file can be used) are the
// store's own, without a file.
std::unique_ptr<Settings> MakeMemorySettings() { return SettingsStore::InMemory(); }

struct Runtime::PostLock {
  std::mutex mutex;
  // Set under the lock with every post, so a frame with nothing posted takes no lock.
  std::atomic<bool> pending{false};
};

Runtime::Runtime(RuntimeOptions options, std::unique_ptr<Settings> settings)
    : options_(std::move(options)),
      settings_(settings ? std::move(settings) : MakeMemorySettings()),
      random_(options_.seed),
      cosmetic_(options_.seed ^ 0x5bd1e995u),
      next_local_seed_(options_.seed),
      post_lock_(std::make_unique<PostLock>()) {
  RegisterEngineComponents(registry_);
  ScanAssets();
}

Runtime::~Runtime() {
  scene_.reset();
  // The settings store's last commit may have something to say: close it while the log
  // it says it into is still here.
  settings_.reset();
}

void Runtime::LeaveSceneAtExit() {
  // Held from a static that is never destroyed: reachable, so a leak checker does
  // not take it for a lost scene, and not taken apart at exit either.
  static auto* left = new std::vector<std::unique_ptr<Scene>>();
  left->push_back(std::move(scene_));
}

void Runtime::ScanAssets() {
  auto scan = [&](const char* dir, const char* ext, std::vector<std::string>& names,
                  std::unordered_map<std::string, int, StringHash, std::equal_to<>>& ids) {
    std::vector<std::string> found;
    // readdir rather than std::filesystem's iterator, which builds a path (a few
    // allocations) for every entry of the folder.
    const std::string path = options_.assets_dir + "/" + dir;
    const std::string_view suffix = ext;
    if (DIR* d = ::opendir(path.c_str())) {
      while (const dirent* e = ::readdir(d)) {
        std::string_view name = e->d_name;
        if (name.size() > suffix.size() && name.substr(name.size() - suffix.size()) == suffix)
          found.emplace_back(name.substr(0, name.size() - suffix.size()));
      }
      ::closedir(d);
    }
    std::sort(found.begin(), found.end());
    ids.reserve(found.size());
    names.reserve(found.size());
    for (auto& n : found) {
      ids[n] = static_cast<int>(names.size());
      names.push_back(n);
    }
  };
  scan("sprites", ".png", sprite_names_, sprite_ids_);
  scan("sounds", ".wav", clip_names_, clip_ids_);
}

Sprite Runtime::FindSprite(std::string_view name) const {
  auto it = sprite_ids_.find(name);
  return it == sprite_ids_.end() ? Sprite{} : Sprite{it->second};
}
const std::string& Runtime::SpriteName(Sprite s) const {
  static const std::string none;
  return s.id >= 0 && s.id < static_cast<int>(sprite_names_.size()) ? sprite_names_[static_cast<size_t>(s.id)] : none;
}
std::string Runtime::SpritePath(Sprite s) const { return options_.assets_dir + "/sprites/" + SpriteName(s) + ".png"; }

bool Runtime::SpriteLooksLikePng(Sprite s) {
  const size_t id = static_cast<size_t>(s.id);
  if (id >= sprite_checked_.size()) sprite_checked_.resize(sprite_names_.size() + 1, 0);
  if (id >= sprite_checked_.size()) return false;
  if (sprite_checked_[id] == 0) {
    // The 8-byte signature, then the IHDR chunk of 13 bytes with a width and height.
    static constexpr unsigned char kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    unsigned char head[24] = {};
    bool ok = false;
    // One open, one read of the 24 bytes and one close: a scene names some fifty pictures.
    int fd = ::open(SpritePath(s).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd >= 0) {
      ok = ::read(fd, head, sizeof head) == static_cast<ssize_t>(sizeof head) &&
           std::memcmp(head, kSignature, sizeof kSignature) == 0 && (head[16] | head[17] | head[18] | head[19]) != 0 &&
           (head[20] | head[21] | head[22] | head[23]) != 0;
      ::close(fd);
    }
    sprite_checked_[id] = ok ? 1 : -1;
  }
  return sprite_checked_[id] == 1;
}
AudioClip Runtime::FindClip(std::string_view name) const {
  auto it = clip_ids_.find(name);
  return it == clip_ids_.end() ? AudioClip{} : AudioClip{it->second};
}
const std::string& Runtime::ClipName(AudioClip c) const {
  static const std::string none;
  return c.id >= 0 && c.id < static_cast<int>(clip_names_.size()) ? clip_names_[static_cast<size_t>(c.id)] : none;
}
std::string Runtime::ClipPath(AudioClip c) const { return options_.assets_dir + "/sounds/" + ClipName(c) + ".wav"; }

void Runtime::LoadSceneNow(std::string_view name) {
  // Build the new scene whole before the old one goes, so a bad file leaves nothing half made.
  auto next = std::make_unique<Scene>(*this, std::string(name));
  LoadSceneFile(*next, "scenes/" + std::string(name) + ".json");
  scene_.reset();
  AdoptScene(std::move(next));
}

Scene& Runtime::AdoptScene(std::unique_ptr<Scene> scene) {
  scene_.reset();
  scene_ = std::move(scene);
  ++scene_loads;
  scene_->Awake();
  return *scene_;
}

void Runtime::Frame(float dt_sec) {
  DrainPosted();
  if (on_input) on_input();
  if (!hold_scene || !hold_scene()) scene_->Tick(dt_sec);
  if (on_draw) on_draw();
  scene_->EndOfFrame();
  if (end_frame_hook) end_frame_hook();
  if (!pending_load_.empty()) {
    std::string name = std::move(pending_load_);
    pending_load_.clear();
    LoadSceneNow(name);
  }
}

void Runtime::BeginRun() {
  std::optional<uint64_t> online = take_run_seed ? take_run_seed() : std::nullopt;
  uint64_t seed;
  if (online) {
    seed = *online;
  } else {
    // The first run plays on the program's seed; the later ones follow from it (splitmix64).
    seed = next_local_seed_;
    uint64_t z = (next_local_seed_ += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    next_local_seed_ = z ^ (z >> 31);
  }
  run_online_ = online.has_value();
  random_.Seed(seed);
  if (on_run_begin) on_run_begin(seed, run_online_);
}

void Runtime::Post(std::function<void()> fn) {
  std::lock_guard lock(post_lock_->mutex);
  posted_.push_back(std::move(fn));
  post_lock_->pending.store(true, std::memory_order_release);
}

void Runtime::DrainPosted() {
  if (!post_lock_->pending.load(std::memory_order_acquire)) return;
  {
    std::lock_guard lock(post_lock_->mutex);
    post_lock_->pending.store(false, std::memory_order_relaxed);
    draining_.swap(posted_);
  }
  for (auto& fn : draining_) fn();
  draining_.clear();
}

void Runtime::Log(std::string_view line) {
  if (log_.size() < 10000) log_.emplace_back(line);
  if (options_.echo_log) std::fprintf(stderr, "zigtail: %.*s\n", static_cast<int>(line.size()), line.data());
}

void Runtime::OpenURL(std::string_view address) {
  opened_urls.emplace_back(address);
  if (url_opener) url_opener(address);
}

void Runtime::PlayAudio(const AudioSource& s) {
  if (sounds_played_ != UINT64_MAX) ++sounds_played_;
  if (audio && s.clip) audio->Play(s, ClipPath(s.clip), s.volume, s.loop);
}

void Runtime::StopAudio(const AudioSource& s) {
  if (audio) audio->Stop(s);
}

}  // namespace zt

#pragma once
// The sound output on SDL2_mixer: effects on free channels, a looping source (the
// music) on a channel of its own until it is stopped. The device opens on a thread of
// its own, so a slow or missing one never holds up the first frame; what loops before
// it is open starts as soon as it is.
#include <SDL_mixer.h>

#include <atomic>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>

#include "engine/runtime.h"

namespace zt {

class MixerAudio : public AudioOutput {
 public:
  /// Starts opening the device. `log` hears one plain line if there is none (frame thread).
  explicit MixerAudio(std::function<void(std::string_view)> log);
  ~MixerAudio() override;
  MixerAudio(const MixerAudio&) = delete;
  MixerAudio& operator=(const MixerAudio&) = delete;

  void Play(const AudioSource& source, std::string_view clip_path, float volume, bool loop) override;
  void Stop(const AudioSource& source) override;
  /// Everything stands while the game is paused.
  void SetPaused(bool paused);
  /// On the frame thread each frame: takes up the device once it is open.
  void Poll();

 private:
  enum State { kOpening, kOpen, kNone };
  void OpenDevice();
  void Start(const AudioSource& source, const std::string& path, float volume, bool loop);
  Mix_Chunk* Chunk(const std::string& path);

  std::function<void(std::string_view)> log_;
  std::thread opener_;
  std::atomic<State> state_{kOpening};
  std::string failure_;  // written by the opener before it says kNone
  bool taken_up_ = false;  // kOpen or kNone seen on the frame thread
  bool paused_ = false;
  struct Waiting {
    std::string path;
    float volume;
  };
  std::unordered_map<const AudioSource*, Waiting> waiting_;  // loops asked for before the device opened
  std::unordered_map<std::string, Mix_Chunk*> chunks_;
  struct Playing {
    int channel;
    Mix_Chunk* chunk;
  };
  std::unordered_map<const AudioSource*, Playing> channels_;  // the last play of each source
};

}  // namespace zt

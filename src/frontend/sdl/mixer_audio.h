#pragma once
// The sound output on SDL2_mixer: effects on free channels, a looping source (the
// music) on a channel of its own until it is stopped.
#include <SDL_mixer.h>

#include <memory>
#include <string>
#include <unordered_map>

#include "engine/runtime.h"

namespace zt {

class MixerAudio : public AudioOutput {
 public:
  /// Opens the audio device; null (and one log line) when there is none: play silent.
  static std::unique_ptr<MixerAudio> Open(Runtime& runtime);
  ~MixerAudio() override;

  void Play(const AudioSource& source, std::string_view clip_path, float volume, bool loop) override;
  void Stop(const AudioSource& source) override;
  /// Everything stands while the game is in the background.
  void Pause();
  void Resume();

 private:
  explicit MixerAudio(Runtime& runtime) : runtime_(runtime) {}
  Mix_Chunk* Chunk(const std::string& path);

  Runtime& runtime_;
  std::unordered_map<std::string, Mix_Chunk*> chunks_;
  struct Playing {
    int channel;
    Mix_Chunk* chunk;
  };
  std::unordered_map<const AudioSource*, Playing> channels_;  // the last play of each source
};

}  // namespace zt

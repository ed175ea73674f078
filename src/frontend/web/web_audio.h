#pragma once
// Sound through Web Audio: the page decoded every clip before the start and unlocks the
// audio context at the player's first touch, click or key, as browsers require.
#include "engine/runtime.h"

namespace zt {

class WebAudio final : public AudioOutput {
 public:
  void Play(const AudioSource& source, std::string_view clip_path, float volume, bool loop) override;
  void Stop(const AudioSource& source) override;
  /// Hidden page: every sound stands, and goes on where it was when the page is back.
  void SetPaused(bool paused);
};

}  // namespace zt

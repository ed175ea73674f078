#pragma once
// Audio sources: play and stop a clip. The engine hands them to the sound output of
// the front end and records every play so tests can read what was heard.
#include <cstdint>

#include "platform/component.h"

namespace zt {

class AudioSource : public Component {
 public:
  AudioClip clip;
  float volume = 1;
  bool loop = false;

  void Play();
  void Stop();
  bool isPlaying() const { return playing_; }
  uint32_t playCount() const { return plays_; }
  static void Describe(TypeBuilder<AudioSource>& t);

 private:
  bool playing_ = false;
  uint32_t plays_ = 0;
};

}  // namespace zt

// A sound source: playing and stopping go to the runtime, which hands them to the
// front end.
#include "engine/runtime.h"
#include "engine/scene.h"
#include "platform/audio.h"

namespace zt {

void AudioSource::Describe(TypeBuilder<AudioSource>& t) {
  t.Field("clip", &AudioSource::clip).Field("volume", &AudioSource::volume).Range(0, 1).Field("loop", &AudioSource::loop);
}

void AudioSource::Play() {
  playing_ = true;
  if (plays_ != UINT32_MAX) ++plays_;  // stops at the limit rather than wrapping to 0
  gameObject().scene().runtime().PlayAudio(*this);
}

void AudioSource::Stop() {
  if (!playing_) return;
  playing_ = false;
  gameObject().scene().runtime().StopAudio(*this);
}

}  // namespace zt

/*
 * Forwards playback to the page, identifying a sound by its source's address.
 */
#include "frontend/web/web_audio.h"

#include <string>

#include "frontend/web/page.h"

namespace zt {

void WebAudio::Play(const AudioSource& source, std::string_view clip_path, float volume, bool loop) {
  // The copy adds the terminating null a view may lack.
  zt_web_audio_play(&source, std::string(clip_path).c_str(), volume, loop ? 1 : 0);
}

void WebAudio::Stop(const AudioSource& source) { zt_web_audio_stop(&source); }

void WebAudio::SetPaused(bool paused) { zt_web_audio_pause(paused ? 1 : 0); }

}  // namespace zt

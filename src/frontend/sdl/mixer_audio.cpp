#include "frontend/sdl/mixer_audio.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "platform/audio.h"

namespace zt {

std::unique_ptr<MixerAudio> MixerAudio::Open(Runtime& runtime) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    runtime.Log(std::string("audio: no sound device (") + SDL_GetError() + "), playing silent");
    return nullptr;
  }
  if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
    runtime.Log(std::string("audio: cannot open the sound device (") + Mix_GetError() + "), playing silent");
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  Mix_AllocateChannels(24);
  return std::unique_ptr<MixerAudio>(new MixerAudio(runtime));
}

MixerAudio::~MixerAudio() {
  Mix_HaltChannel(-1);
  for (auto& [_, c] : chunks_) Mix_FreeChunk(c);
  Mix_CloseAudio();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

Mix_Chunk* MixerAudio::Chunk(const std::string& path) {
  auto it = chunks_.find(path);
  if (it != chunks_.end()) return it->second;
  Mix_Chunk* c = Mix_LoadWAV(path.c_str());
  if (!c) runtime_.Log("audio: cannot load " + path + ": " + Mix_GetError());
  chunks_[path] = c;  // a failure is remembered too: logged once
  return c;
}

void MixerAudio::Play(const AudioSource& source, std::string_view clip_path, float volume, bool loop) {
  Mix_Chunk* chunk = Chunk(std::string(clip_path));
  if (!chunk) return;
  if (loop) Stop(source);  // one music at a time per source
  int ch = Mix_PlayChannel(-1, chunk, loop ? -1 : 0);
  if (ch < 0) return;  // every channel busy: this effect is skipped
  Mix_Volume(ch, static_cast<int>(std::lround(std::clamp(volume, 0.0f, 1.0f) * MIX_MAX_VOLUME)));
  channels_[&source] = {ch, chunk};
}

void MixerAudio::Stop(const AudioSource& source) {
  auto it = channels_.find(&source);
  if (it == channels_.end()) return;
  // Only if the channel still plays this source's sound, not a later effect's.
  if (Mix_Playing(it->second.channel) && Mix_GetChunk(it->second.channel) == it->second.chunk)
    Mix_HaltChannel(it->second.channel);
  channels_.erase(it);
}

void MixerAudio::Pause() {
  Mix_Pause(-1);
  Mix_PauseMusic();
}

void MixerAudio::Resume() {
  Mix_Resume(-1);
  Mix_ResumeMusic();
}

}  // namespace zt

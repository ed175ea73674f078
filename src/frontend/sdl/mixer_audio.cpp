#include "frontend/sdl/mixer_audio.h"

#include <SDL.h>

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/audio.h"

namespace zt {

namespace {

void Quiet(const char*, int, const char*, int, const char*, ...) {}

// ALSA writes every step of a failed open to stderr itself, eight lines where one says it
// all: give it a handler that keeps quiet before SDL loads it (the same library then).
void QuietenAlsa() {
#ifdef __linux__
  const char* driver = SDL_getenv("SDL_AUDIODRIVER");
  if (driver && std::strcmp(driver, "alsa") != 0) return;
  void* lib = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
  if (!lib) return;
  using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
  using SetHandler = int (*)(Handler);
  if (auto set = reinterpret_cast<SetHandler>(dlsym(lib, "snd_lib_error_set_handler"))) set(&Quiet);
  // Left loaded: SDL uses this very copy, with the handler in it.
#endif
}

}  // namespace

MixerAudio::MixerAudio(std::function<void(std::string_view)> log) : log_(std::move(log)) {
  opener_ = std::thread([this] { OpenDevice(); });
}

void MixerAudio::OpenDevice() {
  QuietenAlsa();
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    failure_ = SDL_GetError();
    state_ = kNone;
    return;
  }
  if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
    failure_ = Mix_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    state_ = kNone;
    return;
  }
  Mix_AllocateChannels(24);
  state_ = kOpen;
}

MixerAudio::~MixerAudio() {
  opener_.join();
  if (state_ != kOpen) return;
  Mix_HaltChannel(-1);
  for (auto& [_, c] : chunks_) Mix_FreeChunk(c);
  Mix_CloseAudio();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void MixerAudio::Poll() {
  if (taken_up_) return;
  const State s = state_;
  if (s == kOpening) return;
  taken_up_ = true;
  if (s == kNone) {
    waiting_.clear();
    if (log_) log_("no sound device (" + failure_ + "): playing silent");
    return;
  }
  for (auto& [source, w] : waiting_) Start(*source, w.path, w.volume, true);
  waiting_.clear();
  if (paused_) Mix_Pause(-1);
}

Mix_Chunk* MixerAudio::Chunk(const std::string& path) {
  auto it = chunks_.find(path);
  if (it != chunks_.end()) return it->second;
  Mix_Chunk* c = Mix_LoadWAV(path.c_str());
  if (!c && log_) log_("cannot load " + path + ": " + Mix_GetError());
  chunks_[path] = c;  // a failure is remembered too: said once
  return c;
}

void MixerAudio::Play(const AudioSource& source, std::string_view clip_path, float volume, bool loop) {
  Poll();
  if (!taken_up_) {
    // An effect from before the device opened is over by then; a loop is still playing.
    if (loop) waiting_[&source] = {std::string(clip_path), volume};
    return;
  }
  if (state_ == kOpen) Start(source, std::string(clip_path), volume, loop);
}

void MixerAudio::Start(const AudioSource& source, const std::string& path, float volume, bool loop) {
  Mix_Chunk* chunk = Chunk(path);
  if (!chunk) return;
  if (loop) Stop(source);  // one music at a time per source
  int ch = Mix_PlayChannel(-1, chunk, loop ? -1 : 0);
  if (ch < 0) return;  // every channel busy: this effect is skipped
  Mix_Volume(ch, static_cast<int>(std::lround(std::clamp(volume, 0.0f, 1.0f) * MIX_MAX_VOLUME)));
  channels_[&source] = {ch, chunk};
}

void MixerAudio::Stop(const AudioSource& source) {
  waiting_.erase(&source);
  auto it = channels_.find(&source);
  if (it == channels_.end()) return;
  // Only if the channel still plays this source's sound, not a later effect's.
  if (Mix_Playing(it->second.channel) && Mix_GetChunk(it->second.channel) == it->second.chunk)
    Mix_HaltChannel(it->second.channel);
  channels_.erase(it);
}

void MixerAudio::SetPaused(bool paused) {
  paused_ = paused;
  if (state_ != kOpen || !taken_up_) return;
  paused ? Mix_Pause(-1) : Mix_Resume(-1);
}

}  // namespace zt

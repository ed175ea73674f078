/*
 * Plays the game's sounds through one shared instance, each behind the same switch. The stored
 * setting is loaded into `playing` in OnCreate, and OnFrame derives musicIsAllowed and the icon
 * from it. StopMusic flips the switch and saves it.
 */
#include "game/sound/AudioManager.h"

#include <optional>

#include "platform/settings.h"

namespace zt {

AudioManager* AudioManager::instance = nullptr;

AudioManager::~AudioManager() {
  // Cleared only if it still points here, so a newer manager that has taken the place over keeps
  // it.
  if (instance == this) instance = nullptr;
}

void AudioManager::Describe(TypeBuilder<AudioManager>& t) {
  t.Field("Collectible", &AudioManager::Collectible)
      .Required()
      .Field("Gem", &AudioManager::Gem)
      .Required()
      .Field("Gameover", &AudioManager::Gameover)
      .Required()
      .Field("Button", &AudioManager::Button)
      .Required()
      .Field("BackgroundMusic", &AudioManager::BackgroundMusic)
      .Required()
      .Field("renderHolder", &AudioManager::renderHolder)
      .Needs<Image>()
      .Field("sound", &AudioManager::sound)
      .Field("nosound", &AudioManager::nosound)
      .Operation("PlayCollectible", &AudioManager::PlayCollectible)
      .Operation("PlayGem", &AudioManager::PlayGem)
      .Operation("PlayGameover", &AudioManager::PlayGameover)
      .Operation("PlayButton", &AudioManager::PlayButton)
      .Operation("Init", &AudioManager::Init)
      .Operation("StopMusic", &AudioManager::StopMusic);
}

void AudioManager::OnCreate() {
  instance = this;
  icon = renderHolder->GetComponent<Image>();
  if (std::optional<int> stored = settings().FindInt("playing_music")) {
    playing = *stored;
    // Brings isPlaying into line with the stored 0, so the first StopMusic call turns the music
    // on.
    if (playing == 0) isPlaying = false;
  } else {
    // The key exists but gave no integer: the entry is dropped before the default of 1 is written.
    if (settings().HasKey("playing_music")) settings().Discard("playing_music");
    playing = 1;
    settings().SetInt("playing_music", 1);
  }
}

void AudioManager::OnFrame() {
  if (playing == 0) {
    musicIsAllowed = false;
    icon->sprite = nosound;
  } else if (playing == 1) {
    musicIsAllowed = true;
    icon->sprite = sound;
  }
}

void AudioManager::PlayCollectible() {
  if (musicIsAllowed) Collectible->Play();
}

void AudioManager::PlayGem() {
  if (musicIsAllowed) Gem->Play();
}

void AudioManager::PlayGameover() {
  if (!musicIsAllowed) return;
  // The music stays off after this sound until Init or StopMusic starts it again.
  BackgroundMusic->Stop();
  Gameover->Play();
}

void AudioManager::PlayButton() {
  if (musicIsAllowed) Button->Play();
}

void AudioManager::Init() {
  Gameover->Stop();
  // `playing` is tested too because musicIsAllowed starts out true and follows a stored 0 only
  // from the first OnFrame.
  if (musicIsAllowed && playing == 1) BackgroundMusic->Play();
}

void AudioManager::StopMusic() {
  // Works as a toggle: music on goes off, off goes on. The allowed flag and the icon are set here
  // as well, so they change at once and not at the next OnFrame.
  if (isPlaying) {
    BackgroundMusic->Stop();
    playing = 0;
    musicIsAllowed = false;
    isPlaying = false;
    settings().SetInt("playing_music", 0);
    icon->sprite = nosound;
  } else {
    BackgroundMusic->Play();
    playing = 1;
    musicIsAllowed = true;
    isPlaying = true;
    settings().SetInt("playing_music", 1);
    icon->sprite = sound;
  }
}

}  // namespace zt

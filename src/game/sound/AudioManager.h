#pragma once
// Every sound of the game and the music switch that turns all of them on or off,
// kept across launches under "playing_music".
#include "platform/audio.h"
#include "platform/component.h"
#include "platform/ui.h"

namespace zt {

class AudioManager : public Component {
 public:
  AudioSource* Collectible = nullptr;
  AudioSource* Gem = nullptr;
  AudioSource* Gameover = nullptr;
  AudioSource* Button = nullptr;
  AudioSource* BackgroundMusic = nullptr;
  GameObject* renderHolder = nullptr;
  Sprite sound;
  Sprite nosound;

  static AudioManager* instance;
  static AudioManager* Instance() { return instance; }
  ~AudioManager() override;

  void OnCreate() override;
  void OnFrame() override;

  void PlayCollectible();
  void PlayGem();
  void PlayGameover();
  void PlayButton();
  void Init();
  void StopMusic();

  bool musicAllowed() const { return musicIsAllowed; }
  int playingState() const { return playing; }
  static void Describe(TypeBuilder<AudioManager>& t);

 private:
  Image* icon = nullptr;
  bool musicIsAllowed = true;
  bool isPlaying = true;
  int playing = 0;
};

}  // namespace zt

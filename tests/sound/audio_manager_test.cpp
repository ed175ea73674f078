// AudioManager on a small scene: the music switch from each stored state, and what
// each effect does with the music on and off.
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "engine/runtime.h"
#include "game/register.h"
#include "game/sound/AudioManager.h"

namespace zt {
namespace {

class Audio {
 public:
  /// stored: the "playing_music" value found at launch, or none (first launch).
  explicit Audio(std::optional<int> stored) {
    RuntimeOptions o;
    o.assets_dir = ZT_SOURCE_DIR "/assets";
    rt = std::make_unique<Runtime>(o);
    RegisterGameComponents(rt->registry());
    if (stored) rt->settings().SetInt("playing_music", *stored);
    auto scene = std::make_unique<Scene>(*rt, "sound");
    GameObject& holder = scene->CreateObject("AudioManager");
    am = &holder.AddComponent<AudioManager>();
    auto source = [&](const char* clip) {
      AudioSource& s = scene->CreateObject(clip, &holder.transform()).AddComponent<AudioSource>();
      s.clip = rt->FindClip(clip);
      return &s;
    };
    am->Collectible = source("collectible");
    am->Gem = source("gem");
    am->Gameover = source("crash");
    am->Button = source("button");
    am->BackgroundMusic = source("music");
    GameObject& icon_obj = scene->CreateObject("music_icon");
    icon = &icon_obj.AddComponent<Image>();
    icon->sprite = scene_sprite = rt->FindSprite("icon_settings");
    am->renderHolder = &icon_obj;
    am->sound = rt->FindSprite("icon_music_on");
    am->nosound = rt->FindSprite("icon_music_off");
    rt->AdoptScene(std::move(scene));
  }
  void Frame() { rt->Frame(1.0f / 60.0f); }
  void Effects() {
    am->PlayCollectible();
    am->PlayGem();
    am->PlayButton();
  }
  uint32_t EffectPlays() const {
    return am->Collectible->playCount() + am->Gem->playCount() + am->Button->playCount();
  }
  int Stored() const { return rt->settings().GetInt("playing_music", -1); }

  std::unique_ptr<Runtime> rt;
  AudioManager* am = nullptr;
  Image* icon = nullptr;
  Sprite scene_sprite;
};

struct LaunchCase {
  const char* name;
  std::optional<int> stored;
  int stored_after;
  bool music_at_start;  // the Init that sets up the first run, before the first frame
  bool effects;
  const char* icon;     // after the first frame; null: the scene's own picture
};

class MusicSwitchAtLaunch : public ::testing::TestWithParam<LaunchCase> {};

TEST_P(MusicSwitchAtLaunch, FollowsTheStoredState) {
  const LaunchCase c = GetParam();
  Audio a(c.stored);
  EXPECT_EQ(a.Stored(), c.stored_after);
  EXPECT_TRUE(a.am->musicAllowed());  // until the first frame, whatever is stored
  a.am->Init();
  EXPECT_EQ(a.am->BackgroundMusic->isPlaying(), c.music_at_start);
  a.Frame();
  EXPECT_EQ(a.icon->sprite, c.icon ? a.rt->FindSprite(c.icon) : a.scene_sprite);
  a.Effects();
  EXPECT_EQ(a.EffectPlays(), c.effects ? 3u : 0u);
  a.am->Init();  // a later run
  EXPECT_EQ(a.am->BackgroundMusic->isPlaying(), c.music_at_start);
  EXPECT_EQ(a.Stored(), c.stored_after);
}

INSTANTIATE_TEST_SUITE_P(
    Audio, MusicSwitchAtLaunch,
    ::testing::Values(LaunchCase{"FirstLaunch", std::nullopt, 1, true, true, "icon_music_on"},
                      LaunchCase{"StoredOn", 1, 1, true, true, "icon_music_on"},
                      LaunchCase{"StoredOff", 0, 0, false, false, "icon_music_off"},
                      // Not written by the game: effects play, the music never starts.
                      LaunchCase{"StoredOther", 7, 7, false, true, nullptr},
                      LaunchCase{"StoredNegative", -1, -1, false, true, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Audio, OneSwitchPressFromOffStartsTheMusicAndStoresOn) {
  Audio a(0);
  a.am->Init();
  a.Frame();
  a.am->StopMusic();
  EXPECT_TRUE(a.am->BackgroundMusic->isPlaying());
  EXPECT_EQ(a.Stored(), 1);
  EXPECT_EQ(a.icon->sprite, a.am->sound);
  a.Frame();
  a.Effects();
  EXPECT_EQ(a.EffectPlays(), 3u);
}

TEST(Audio, SwitchedOffDuringARunSilencesEverythingAtOnce) {
  Audio a(1);
  a.am->Init();
  a.Frame();
  a.am->StopMusic();
  EXPECT_FALSE(a.am->BackgroundMusic->isPlaying());
  EXPECT_EQ(a.Stored(), 0);
  EXPECT_EQ(a.icon->sprite, a.am->nosound);
  a.Frame();
  a.Effects();
  a.am->PlayGameover();
  EXPECT_EQ(a.EffectPlays(), 0u);
  EXPECT_EQ(a.am->Gameover->playCount(), 0u);
  a.am->Init();  // with the music off only the crash sound is stopped
  EXPECT_FALSE(a.am->BackgroundMusic->isPlaying());
}

TEST(Audio, ACrashReplacesTheMusicUntilTheNextRunOrTheSwitch) {
  Audio a(1);
  a.am->Init();
  a.Frame();
  a.am->PlayGameover();
  EXPECT_FALSE(a.am->BackgroundMusic->isPlaying());
  EXPECT_TRUE(a.am->Gameover->isPlaying());
  a.Frame();
  EXPECT_FALSE(a.am->BackgroundMusic->isPlaying());
  a.am->Init();
  EXPECT_FALSE(a.am->Gameover->isPlaying());
  EXPECT_TRUE(a.am->BackgroundMusic->isPlaying());
  EXPECT_EQ(a.am->BackgroundMusic->playCount(), 2u);
}

TEST(Audio, SwitchedOnDuringTheCrashSoundLeavesItPlaying) {
  Audio a(1);
  a.am->Init();
  a.Frame();
  a.am->StopMusic();  // off
  a.am->StopMusic();  // on again
  a.am->PlayGameover();
  a.am->StopMusic();  // off
  a.am->StopMusic();  // on, while the crash sound plays
  EXPECT_TRUE(a.am->Gameover->isPlaying());
  EXPECT_TRUE(a.am->BackgroundMusic->isPlaying());
}

}  // namespace
}  // namespace zt

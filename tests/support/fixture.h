/*
 * Builds a scene in two phases: objects are made and wired first, then the scene is handed to the
 * runtime and stepped frame by frame. Construction creates the runtime, registers the components
 * and opens an empty scene, which `GameWorld` fills with objects whose components already point at
 * each other. `Start()` marks the change of phase, and `scene()` follows it, so the same helpers
 * add objects before and after. The settings object is moved into the runtime, so a test that
 * wants to read its recorded writes must keep a raw pointer to it beforehand.
 */
#pragma once
// Small scenes built in code on the real engine: a fixed 0.02 s step, a fixed seed,
// in-memory settings. `Harness` is the bare engine; `GameWorld` adds the minimal but
// complete set of objects the game's components reach (single instances, the
// "Menu Holder", labels, animators, sounds, four patch slots), so a test tweaks the
// fields it cares about before `Start()` brings the scene to life.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "clients/house_ads.h"
#include "engine/runtime.h"
#include "engine/scene.h"
#include "engine/settings_store.h"
#include "game/data/Gamedata.h"
#include "game/driving/CameraFollow.h"
#include "game/driving/Controller.h"
#include "game/driving/Shadow.h"
#include "game/driving/Tail.h"
#include "game/register.h"
#include "game/screens/EventsManager.h"
#include "game/screens/Menu.h"
#include "game/services/AdManager.h"
#include "game/sound/AudioManager.h"
#include "game/track/EndlessScroller.h"
#include "platform/animation.h"
#include "platform/audio.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/settings.h"
#include "platform/ui.h"

namespace zt::test {

// Serves as both the runtime's step and the default frame length of `Frames` and `Run`, so the two
// agree unless a test passes another `dt`.
constexpr float kStep = 0.02f;

/// Settings in memory that remember every write, so a test can tell "wrote nothing".
/// The store behind them is the game's own.
class RecordingSettings : public Settings {
 public:
  bool HasKey(std::string_view key) const override { return inner_->HasKey(key); }
  int GetInt(std::string_view key, int fallback) const override { return inner_->GetInt(key, fallback); }
  std::optional<int> FindInt(std::string_view key) const override { return inner_->FindInt(key); }
  void Discard(std::string_view key) override { inner_->Discard(key); }
  std::string_view GetString(std::string_view key) const override { return inner_->GetString(key); }
  // The key is noted before the store gets the value, so writing an unchanged value still counts
  // as a write.
  void SetInt(std::string_view key, int value) override {
    writes.emplace_back(key);
    inner_->SetInt(key, value);
  }
  void SetString(std::string_view key, std::string_view value) override {
    writes.emplace_back(key);
    inner_->SetString(key, value);
  }
  int WritesOf(std::string_view key) const {
    int n = 0;
    for (auto& w : writes) n += w == key;
    return n;
  }
  // Keys in call order, ints and strings together, repeats kept. `Discard` adds nothing here.
  std::vector<std::string> writes;

 private:
  std::unique_ptr<SettingsStore> inner_ = SettingsStore::InMemory();
};

inline RuntimeOptions TestOptions(std::string assets = std::string(ZT_SOURCE_DIR) + "/assets") {
  RuntimeOptions o;
  o.assets_dir = std::move(assets);
  o.seed = 12345;
  o.step_sec = kStep;
  return o;
}

/// The engine with the game's components registered and one scene being built.
struct Harness {
  explicit Harness(std::unique_ptr<Settings> settings = nullptr, RuntimeOptions options = TestOptions())
      : runtime(std::make_unique<Runtime>(std::move(options), std::move(settings))) {
    RegisterGameComponents(runtime->registry());
    RegisterClientComponents(runtime->registry());  // the real scene "main" names them
    // Comes last because the scene is built on the runtime, which must exist by then.
    building = std::make_unique<Scene>(*runtime, "test");
  }

  // Without a parent the object is made at the top level of the scene.
  GameObject& Make(std::string name, GameObject* parent = nullptr) {
    return scene().CreateObject(std::move(name), parent ? &parent->transform() : nullptr);
  }
  /// Runs creation and start hooks.
  Scene& Start() {
    // Call this once per harness: `building` is given away here, and from now on `scene()` returns
    // the live scene.
    live = &runtime->AdoptScene(std::move(building));
    return *live;
  }
  Scene& scene() { return live ? *live : *building; }
  void Frames(int n, float dt = kStep) {
    for (int i = 0; i < n; ++i) runtime->Frame(dt);
  }
  // Adding 0.5 rounds to the nearest frame instead of cutting down. One second at `1.0f / 60`
  // divides to about 59.999997, which would otherwise run 59 frames instead of 60.
  void Run(double seconds, float dt = kStep) { Frames(static_cast<int>(seconds / dt + 0.5), dt); }

  // Declared before `building` so that it is destroyed after it: a scene that was never started
  // still refers to this runtime.
  std::unique_ptr<Runtime> runtime;
  std::unique_ptr<Scene> building;
  // Not owned; null until `Start()`, which is how `scene()` tells the two phases apart.
  Scene* live = nullptr;
};

inline Animator& AddAnimator(GameObject& o, std::initializer_list<const char*> states,
                             AnimTriggers triggers = {}) {
  auto& a = o.AddComponent<Animator>();
  for (const char* s : states) a.states.push_back(AnimState{s, 0.3f, {}});
  a.triggers = std::move(triggers);
  return a;
}

/// One patch slot: `variants` children, each with "Collectibles" (2 pickups) and "Gems" (1).
struct Slot {
  GameObject* slot = nullptr;
  std::vector<GameObject*> variants;
};

/// Every object the game's components reach, built small. Fields are public so a test
/// sets designer values (speeds, pool size, palette) before Start().
struct GameWorld : Harness {
  // `Build()` runs in the constructor's body, after the base has made the scene and after the
  // pointers below have taken their null defaults, so what it stores in them stays.
  explicit GameWorld(std::unique_ptr<Settings> settings = nullptr, RuntimeOptions options = TestOptions())
      : Harness(std::move(settings), std::move(options)) {
    Build();
  }

  // Single instances and their objects.
  Gamedata* data = nullptr;
  AudioManager* audio = nullptr;
  AdManager* ads = nullptr;
  Menu* menu = nullptr;
  EventsManager* events = nullptr;
  Controller* car = nullptr;
  Shadow* shadow = nullptr;
  CameraFollow* camera = nullptr;
  EndlessScroller* scroller = nullptr;

  // These pointers are shortcuts into the scene, not owners. Many of them hold the same address as
  // a field of a component, so replacing a component's field does not change the shortcut.
  GameObject* menuHolder = nullptr;
  GameObject *settingsPanel = nullptr, *carShop = nullptr, *scoreText = nullptr;
  GameObject *gameplay = nullptr, *gameoverPanel = nullptr, *watchVideo = nullptr;
  TextLabel *scoreLabel = nullptr, *bestLabel = nullptr, *gemsLabel = nullptr, *runLabel = nullptr;
  Animator *scoreAnim = nullptr, *gameoverAnim = nullptr, *settingsAnim = nullptr, *shopAnim = nullptr;
  AudioSource *sfxCollectible = nullptr, *sfxGem = nullptr, *sfxGameover = nullptr, *music = nullptr;
  GameObject *tutorial = nullptr, *tymParticles = nullptr, *body = nullptr, *levelUp = nullptr;
  Material* wall = nullptr;
  // In the order Normal1, Normal2, Circle1, Circle2, the same index as the scroller's `Patch`.
  Slot slots[4];

  /// Opens the start gate at once (as if Play's delay had run out) during a run.
  void OpenGate() { menu->start = 1; menu->menuIsActive = false; }

  /// An object with `tag`, carrying a collider, to hand to OnTriggerEntry.
  Collider& Thing(const std::string& tag, Vector3 at = {}) {
    // The tag doubles as the object's name. Going through `scene()` lets a test add things in the
    // middle of a run as well.
    GameObject& o = scene().CreateObject(tag);
    o.SetTag(tag);
    o.transform().SetPosition(at);
    return o.AddComponent<BoxCollider>();
  }

 private:
  void Build() {
    GameObject& dataObj = Make("Gamedata");
    data = &dataObj.AddComponent<Gamedata>();

    GameObject& audioObj = Make("AudioManager");
    audio = &audioObj.AddComponent<AudioManager>();
    // Each source sits on its own child of the audio object. The returned address goes both to the
    // component's field and, where there is one, to the fixture's shortcut.
    auto source = [&](const char* name) { return &Make(name, &audioObj).AddComponent<AudioSource>(); };
    sfxCollectible = audio->Collectible = source("Collectible");
    sfxGem = audio->Gem = source("Gem");
    sfxGameover = audio->Gameover = source("Gameover");
    audio->Button = source("Button");
    music = audio->BackgroundMusic = source("Music");
    GameObject& icon = Make("MusicIcon");
    icon.AddComponent<Image>();
    audio->renderHolder = &icon;

    GameObject& adsObj = Make("AdManager");
    ads = &adsObj.AddComponent<AdManager>();

    menuHolder = &Make("Menu Holder");
    menu = &menuHolder->AddComponent<Menu>();
    GameObject& panel = Make("MenuPanel");
    AddAnimator(panel, {"mainmenu", "closemenu"});
    GameObject& shopPanel = Make("CarShopPanel");
    shopAnim = &AddAnimator(shopPanel, {"CarShopOpen", "CarShopClose"});
    settingsPanel = &Make("SettingsPanel");
    settingsAnim = &AddAnimator(*settingsPanel, {"settings_open", "settings_close"});
    scoreText = &Make("ScoreText");
    carShop = &Make("CarShop");
    menu->MenuPanel = &panel;
    menu->CarShopPanel = &shopPanel;
    menu->SettingsPanel = settingsPanel;
    menu->scoreText = scoreText;
    menu->carShop = carShop;
    menu->MainMenu = &Make("MainMenu");
    // The menu, the events manager and the car all get this same object.
    menu->AdManager = &adsObj;
    menu->carStartTime = 1.0f;

    GameObject& eventsObj = Make("EventsManager");
    events = &eventsObj.AddComponent<EventsManager>();
    gameplay = &Make("Gameplay");
    gameoverPanel = &Make("Gameover");
    gameoverAnim = &AddAnimator(*gameoverPanel, {"gameOverMenu", "gameOverClose"});
    // These labels are children of the game over panel, while the run score made below belongs
    // under `gameplay`.
    auto label = [&](const char* name) { return &Make(name, gameoverPanel).AddComponent<TextLabel>(); };
    scoreLabel = events->Score = label("Score");
    bestLabel = events->BestScore = label("BestScore");
    gemsLabel = events->TotalGems = label("TotalGems");
    watchVideo = events->WatchVideoButton = &Make("WatchVideo");
    GameObject& runScore = Make("RunScore", gameplay);
    runLabel = events->gameplayScore = &runScore.AddComponent<TextLabel>();
    // In the trigger pair the trigger's name comes first, then the state: "Scale" leads to
    // "pulse", the one state this animator has.
    scoreAnim = events->ScoreAnim = &AddAnimator(runScore, {"pulse"}, {{"Scale", "pulse"}});
    events->Gameplay = gameplay;
    events->Gameover = gameoverPanel;
    events->AdManager = &adsObj;

    // Wired only now because the ad manager was made before the events object and the video button
    // it refers to.
    ads->GameData = &dataObj;
    ads->WatchVideoButton = watchVideo;
    ads->Events = &eventsObj;

    GameObject& carObj = Make("Car");
    carObj.SetTag("Player");
    car = &carObj.AddComponent<Controller>();
    auto& trigger = carObj.AddComponent<BoxCollider>();
    trigger.isTrigger = true;
    trigger.moving = true;
    trigger.size = {0.5f, 0.5f};
    // A child of the car, like the particles below, so it moves along with it.
    body = &Make("Body", &carObj);
    body->AddComponent<SpriteRenderer>();
    tymParticles = &Make("Tym", &carObj);
    tutorial = &Make("Tutorial");
    GameObject& burst = Make("Burst");
    GameObject& collectFx = Make("CollectFx");
    GameObject& gemFx = Make("GemFx");
    GameObject& segment = Make("Segment");
    segment.AddComponent<Tail>();
    // `building` can be used directly because all of `Build()` happens before `Start()` gives the
    // scene away.
    building->MakeTemplate(collectFx);
    building->MakeTemplate(gemFx);
    building->MakeTemplate(segment);
    car->AngleInDegrees = 45;
    car->ForwardSpeed = 10;
    car->TheParticlesss = &burst;
    car->CollectableParticle = &collectFx;
    car->GemParticle = &gemFx;
    car->AdManager = &adsObj;
    car->The_car = body;
    car->MenuHolder = menuHolder;
    car->Tym_particles = tymParticles;
    car->TutorialText = tutorial;
    car->tailPrefab = &segment;
    car->tailHolder = &Make("TailHolder").transform();
    car->TailPoolCount = 3;
    car->Dead_color = {0.3f, 0.3f, 0.3f, 1};
    car->Right_color = {1, 1, 1, 1};

    GameObject& shadowObj = Make("Shadow");
    shadow = &shadowObj.AddComponent<Shadow>();
    // Angle and speed repeat the car's values. A test that changes them on one and wants the two
    // to keep matching must change the other too.
    shadow->AngleInDegrees = 45;
    shadow->ForwardSpeed = 10;
    auto& shadowTrigger = shadowObj.AddComponent<BoxCollider>();
    shadowTrigger.isTrigger = true;
    shadowTrigger.moving = true;
    shadowTrigger.size = {0.5f, 0.5f};

    GameObject& camObj = Make("Camera");
    camObj.transform().SetPosition({3, 0, -10});
    camera = &camObj.AddComponent<CameraFollow>();
    camera->Player = &carObj.transform();
    camera->Offset = 4;

    GameObject& trackObj = Make("Track");
    scroller = &trackObj.AddComponent<EndlessScroller>();
    // The scene keeps the material; the scroller and `wall` point to the same one, so a test can
    // look at `wall` to see what the scroller did to it.
    wall = &building->AddMaterial("wall");
    scroller->WallMaterial = wall;
    scroller->GradientColor = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
    scroller->ColorTransitioningInterval = 5;
    levelUp = &Make("LevelUp");
    // Off before the start, so finding it active later means something switched it on.
    levelUp->SetActive(false);
    scroller->LevelUpPanel = levelUp;
    const char* names[4] = {"Normal1", "Normal2", "Circle1", "Circle2"};
    // Entry `s` here belongs to `names[s]`, `slots[s]` and `Patch[s]`; a change of order in one
    // must be made in all of them.
    std::vector<GameObject*>* lists[4] = {&scroller->Patch1Prefabs, &scroller->Patch2Prefabs,
                                          &scroller->Patch1PrefabsCircle, &scroller->Patch2PrefabsCircle};
    for (int s = 0; s < 4; ++s) {
      Slot& slot = slots[s];
      slot.slot = &Make(names[s]);
      // The slots are spread 100 apart, far below the origin: -500, -600, -700 and -800. For `s` =
      // 2 that is -500 - 200 = -700.
      slot.slot->transform().SetPosition({0, -500.0f - 100.0f * s, 0});
      for (int v = 0; v < 3; ++v) {
        GameObject& variant = Make(std::string(names[s]) + "_v" + std::to_string(v), slot.slot);
        GameObject& collectibles = Make("Collectibles", &variant);
        for (int k = 0; k < 2; ++k) Make("Pickup", &collectibles).SetTag("Collectible");
        // The inner call makes the "Gems" group first, then the gem inside it; only the gem gets
        // the tag.
        Make("Gem", &Make("Gems", &variant)).SetTag("Gem");
        // Each variant starts switched off, children included, so no patch is in play until one is
        // activated.
        variant.SetActive(false);
        slot.variants.push_back(&variant);
      }
      // The slot object is shared, but the list on the next line gets a copy of the variants.
      // Adding to `slots[s].variants` later does not reach the scroller.
      scroller->Patch[static_cast<size_t>(s)] = slot.slot;
      *lists[s] = slot.variants;
    }
  }
};

}  // namespace zt::test

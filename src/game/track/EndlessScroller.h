#pragma once
// The endless track: four fixed patch slots moved ahead of the car, a random variant
// switched on at each placement with its pickups re-armed, the hand-over from the two
// normal slots to the two circle slots, and the wall colour cycling through a palette.
#include <vector>

#include "platform/component.h"
#include "platform/render.h"

namespace zt {

class EndlessScroller : public Component {
 public:
  GameObject* LevelUpPanel = nullptr;
  Material* WallMaterial = nullptr;
  std::vector<Color> GradientColor;
  float ColorTransitioningInterval = 0;
  std::vector<GameObject*> Patch = std::vector<GameObject*>(4, nullptr);
  std::vector<GameObject*> Patch1Prefabs;
  std::vector<GameObject*> Patch2Prefabs;
  std::vector<GameObject*> Patch1PrefabsCircle;
  std::vector<GameObject*> Patch2PrefabsCircle;
  int CurrentActivePatch = 1;
  int CurrentActivePatchCircle = 1;
  float CurrentPatchLocation = 0;

  static EndlessScroller* instance;
  static EndlessScroller* Instance() { return instance; }
  ~EndlessScroller() override;

  void OnCreate() override;
  void OnPhysicsStep() override;
  void Init();
  void SpawnNextPrefab();

  // Read by the report and tests.
  int patchesSpawnedCount() const { return patchesSpawned; }
  bool firstCircleHasSpawned() const { return firstCircleSpawned; }
  int decision() const { return Decision; }
  bool colorTransitioning() const { return isColorTransitioning; }
  int decideColor() const { return DecideColor; }
  /// Placements that moved a slot since the last Init.
  int placements() const { return placements_; }
  /// The level-up notice was switched on since the last Init.
  bool levelUpThisRun() const { return level_up_this_run_; }
  static void Describe(TypeBuilder<EndlessScroller>& t);

 private:
  void PreparePrefabs();
  void Place(GameObject* slot, const std::vector<GameObject*>& variants);
  void Rearm(GameObject& variant, std::string_view group);
  Routine FirstCircleSpawnTime();
  void TransitionColor();

  int patchesSpawned = 0;
  bool firstCircleSpawned = false;
  bool isColorTransitioning = false;
  int DecideColor = 0;
  int Decision = 0;
  int childCount = 0;
  GameObject* TheChild = nullptr;
  int placements_ = 0;
  bool level_up_this_run_ = false;
  int run_ = 0;  // counts Init calls, so a hand-over left over from an earlier run can tell
};

}  // namespace zt

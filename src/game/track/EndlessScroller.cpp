/*
 * Recycles four track slots along the y axis and fades the wall material between palette colours.
 * Init starts a run and places its first patch; each SpawnNextPrefab call then advances the shared
 * CurrentPatchLocation, and PreparePrefabs picks the slot that moves there. The switch to the
 * circle slots goes through a timed routine that calls PreparePrefabs again. Colour runs
 * separately: a delayed call picks a target, and the physics steps fade to it and book the next
 * call.
 */
#include "game/track/EndlessScroller.h"

namespace zt {

EndlessScroller* EndlessScroller::instance = nullptr;

EndlessScroller::~EndlessScroller() {
  // A later instance may have taken the pointer in its OnCreate; only the current holder may clear
  // it.
  if (instance == this) instance = nullptr;
}

void EndlessScroller::Describe(TypeBuilder<EndlessScroller>& t) {
  t.Field("LevelUpPanel", &EndlessScroller::LevelUpPanel)
      .Required()
      .Field("WallMaterial", &EndlessScroller::WallMaterial)
      .Required()
      .Field("GradientColor", &EndlessScroller::GradientColor)
      .Required()
      .Field("ColorTransitioningInterval", &EndlessScroller::ColorTransitioningInterval)
      .Range(0, 3600)
      .Field("Patch", &EndlessScroller::Patch)
      .Required()
      .Field("Patch1Prefabs", &EndlessScroller::Patch1Prefabs)
      .Required()
      .Field("Patch2Prefabs", &EndlessScroller::Patch2Prefabs)
      .Required()
      .Field("Patch1PrefabsCircle", &EndlessScroller::Patch1PrefabsCircle)
      .Required()
      .Field("Patch2PrefabsCircle", &EndlessScroller::Patch2PrefabsCircle)
      .Required()
      .Check([](EndlessScroller& e) -> std::string {
        // PreparePrefabs indexes slots 0 to 3 without a bounds check.
        if (e.Patch.size() != 4) return "Patch must list the four slots";
        for (auto* list : {&e.Patch1Prefabs, &e.Patch2Prefabs, &e.Patch1PrefabsCircle, &e.Patch2PrefabsCircle})
          for (GameObject* v : *list)
            for (const char* group : {"Collectibles", "Gems"})
              if (!v->transform().Find(group))
                return "variant '" + v->name() + "' has no pickup group '" + group + "'";
        return {};
      })
      .Field("CurrentActivePatch", &EndlessScroller::CurrentActivePatch)
      .Range(1, 2)
      .Field("CurrentActivePatchCircle", &EndlessScroller::CurrentActivePatchCircle)
      .Range(1, 2)
      .Field("CurrentPatchLocation", &EndlessScroller::CurrentPatchLocation)
      .Range(0, 1e7)
      .Operation("Init", &EndlessScroller::Init)
      .Operation("SpawnNextPrefab", &EndlessScroller::SpawnNextPrefab)
      .Operation("TransitionColor", &EndlessScroller::TransitionColor);
}

void EndlessScroller::OnCreate() {
  instance = this;
  // Books only the first colour change; OnPhysicsStep books each later one when a fade ends.
  CallLater("TransitionColor", ColorTransitioningInterval);
  firstCircleSpawned = false;
  CurrentActivePatch = 1;
  CurrentActivePatchCircle = 1;
  CurrentPatchLocation = 0;
  patchesSpawned = 0;
}

void EndlessScroller::Init() {
  ++run_;
  patchesSpawned = 0;
  firstCircleSpawned = false;
  CurrentActivePatch = 1;
  CurrentActivePatchCircle = 1;
  CurrentPatchLocation = 0;
  placements_ = 0;
  level_up_this_run_ = false;
  DecideColor = RandomRange(0, static_cast<int>(GradientColor.size()));
  WallMaterial->color = GradientColor[static_cast<size_t>(DecideColor)];
  PreparePrefabs();
}

void EndlessScroller::SpawnNextPrefab() {
  CurrentPatchLocation = CurrentPatchLocation + 50;
  PreparePrefabs();
}

void EndlessScroller::PreparePrefabs() {
  // From Init, y = 0, 50, 100 and 150 go to Patch[1], Patch[0], Patch[1] and Patch[0]. The fifth
  // call, at 200, starts the hand-over and moves no slot itself.
  if (patchesSpawned < 4) {
    if (CurrentActivePatch == 1) {
      Place(Patch[1], Patch2Prefabs);
      CurrentActivePatch = 2;
    } else if (CurrentActivePatch == 2) {
      Place(Patch[0], Patch1Prefabs);
      CurrentActivePatch = 1;
    }
  } else if (!firstCircleSpawned) {
    StartRoutine(FirstCircleSpawnTime());
  } else if (CurrentActivePatchCircle == 1) {
    Place(Patch[3], Patch2PrefabsCircle);
    CurrentActivePatchCircle = 2;
  } else if (CurrentActivePatchCircle == 2) {
    Place(Patch[2], Patch1PrefabsCircle);
    CurrentActivePatchCircle = 1;
  }
  // Counts calls, including the one that starts the hand-over, so it runs ahead of placements_
  // from then on.
  patchesSpawned = patchesSpawned + 1;
}

void EndlessScroller::Place(GameObject* slot, const std::vector<GameObject*>& variants) {
  // Decision is shared by all slots, so the variant last shown in this one is not known and all
  // are switched off.
  for (GameObject* v : variants) v->SetActive(false);
  Vector3 p = slot->transform().position();
  slot->transform().SetPosition({p.x, CurrentPatchLocation, p.z});
  // The index comes from [0, size), so variants must not be empty.
  Decision = RandomRange(0, static_cast<int>(variants.size()));
  GameObject& chosen = *variants[static_cast<size_t>(Decision)];
  Rearm(chosen, "Collectibles");
  Rearm(chosen, "Gems");
  chosen.SetActive(true);
  ++placements_;
}

void EndlessScroller::Rearm(GameObject& variant, std::string_view group) {
  Transform* found = variant.transform().Find(group);
  if (!found) {
    Log("track variant '" + variant.name() + "' has no pickup group '" + std::string(group) + "'");
    return;
  }
  TheChild = &found->gameObject();
  childCount = TheChild->transform().childCount();
  // Reaches direct children only; deeper objects keep their own active flag.
  for (int i = 0; i < childCount; ++i) TheChild->transform().GetChild(i)->gameObject().SetActive(true);
}

Routine EndlessScroller::FirstCircleSpawnTime() {
  // Set before the wait, so a PreparePrefabs call meanwhile takes a circle branch instead of
  // starting a second hand-over.
  firstCircleSpawned = true;
  // A hand-over whose run has ended and been restarted meanwhile stops here: placing
  // now would move the new run's first patch out from under the car.
  const int run = run_;
  co_await Seconds(2);
  if (run != run_) co_return;
  // With no other spawn during the wait, 200 becomes 220 and Patch[3] lands there.
  CurrentPatchLocation = CurrentPatchLocation + 20;
  PreparePrefabs();
  co_await Seconds(1);
  if (run != run_) co_return;
  LevelUpPanel->SetActive(true);
  level_up_this_run_ = true;
}

void EndlessScroller::OnPhysicsStep() {
  Color c = WallMaterial->color;
  Color t = GradientColor[static_cast<size_t>(DecideColor)];
  bool equal = c == t;
  if (!equal && isColorTransitioning) {
    // Each step covers a fraction of the remaining distance, 6% at a 0.02 s step, so the fade ends
    // through the tolerance in Color's equality.
    WallMaterial->color = mathf::Lerp(c, t, 3 * deltaTime());
  } else if (equal && isColorTransitioning) {
    // Also reached when the draw repeats the current colour, or when Init sets the wall to its new
    // target mid-fade.
    isColorTransitioning = false;
    CallLater("TransitionColor", ColorTransitioningInterval);
  }
}

void EndlessScroller::TransitionColor() {
  DecideColor = RandomRange(0, static_cast<int>(GradientColor.size()));
  isColorTransitioning = true;
}

}  // namespace zt

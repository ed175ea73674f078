/*
 * Reduces the running game to four separate hashes and folds them into one total for the report.
 * Values are fed in a fixed order, so adding, dropping or moving one can change the hashes of an
 * unchanged game.
 */
#include "app/state_report.h"

#include "engine/runtime.h"
#include "engine/settings_store.h"
#include "engine/state_hash.h"
#include "game/data/Gamedata.h"
#include "game/driving/Controller.h"
#include "game/screens/EventsManager.h"
#include "game/track/EndlessScroller.h"

namespace zt {

namespace {

uint64_t GameHash() {
  StateHasher h;
  auto* ev = EventsManager::Instance();
  h.I32(ev ? ev->CurrentScreen : -1);
  if (auto* data = Gamedata::Instance()) {
    // This byte tells a present object from an absent one, so data that is all zeros does not hash
    // like no data.
    h.Byte(1);
    h.I32(data->Score);
    h.I32(data->BestScore);
    h.I32(data->Gems);
    h.I32(data->GamePlayedCount);
    h.Str(data->CurrentCar());
  } else {
    h.Byte(0);
  }
  if (auto* car = Controller::Instance()) {
    h.Byte(1);
    h.Pose(car->transform());
    h.I32(car->TailCount);
    // The tail's order is its shape: segment by segment, from the car back.
    h.U64(car->tailParts.size());
    for (const Transform* t : car->tailParts) {
      // A null segment still feeds its flag, so a gap keeps its place in the tail.
      h.Bool(t != nullptr);
      if (t) h.Pose(*t);
    }
  } else {
    h.Byte(0);
  }
  return h.value();
}

uint64_t TrackHash() {
  StateHasher h;
  auto* track = EndlessScroller::Instance();
  // Without a track the result is the value of a hasher that was fed nothing, the same each time.
  if (!track) return h.value();
  h.I32(track->placements());
  h.I32(track->patchesSpawnedCount());
  h.I32(track->decision());
  h.I32(track->decideColor());
  h.Bool(track->firstCircleHasSpawned());
  h.Bool(track->levelUpThisRun());
  h.Bool(track->colorTransitioning());
  if (const Material* wall = track->WallMaterial) {
    for (float c : {wall->color.r, wall->color.g, wall->color.b, wall->color.a}) h.F32(c);
  }
  // The patches standing now, slot by slot: where each lies and which variant it shows.
  h.U64(track->Patch.size());
  for (const GameObject* p : track->Patch) {
    h.Bool(p != nullptr);
    if (!p) continue;
    h.Str(p->name());
    h.Bool(p->activeInHierarchy());
    h.Pose(p->transform());
    const Transform& slot = p->transform();
    for (int i = 0; i < slot.childCount(); ++i) {
      const GameObject& variant = slot.GetChild(i)->gameObject();
      // Only active variants are fed, by name and in child order; a hidden one leaves no mark.
      if (variant.activeSelf()) h.Str(variant.name());
    }
  }
  return h.value();
}

}  // namespace

nlohmann::json StateHashes(Runtime& runtime) {
  const uint64_t objects = HashSceneObjects(runtime.scene());
  const uint64_t game = GameHash();
  const uint64_t track = TrackHash();
  auto* store = dynamic_cast<SettingsStore*>(&runtime.settings());
  // Settings that are not a SettingsStore give 0 here rather than failing the report.
  const uint64_t settings = store ? HashSettings(*store) : 0;
  StateHasher total;
  for (uint64_t v : {objects, game, track, settings}) total.U64(v);
  return {{"state_hash", HashHex(total.value())},
          {"state_hashes",
           {{"objects", HashHex(objects)}, {"game", HashHex(game)}, {"track", HashHex(track)},
            {"settings", HashHex(settings)}}}};
}

}  // namespace zt

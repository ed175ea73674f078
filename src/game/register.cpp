/*
 * Maps name strings to component classes, one Add call per class, each string being spelled like
 * its class. The string is the key that scene data depends on, so renaming a class does not by
 * itself rename it for scenes, while changing a string means changing the scene files that use it.
 */
#include "game/register.h"

#include "platform/registry.h"
#include "game/data/Gamedata.h"
#include "game/driving/CameraFollow.h"
#include "game/driving/Controller.h"
#include "game/driving/Rotation.h"
#include "game/driving/Shadow.h"
#include "game/driving/Tail.h"
#include "game/screens/CarStore.h"
#include "game/screens/GiveWay.h"
#include "game/screens/PageDots.h"
#include "game/screens/EventsManager.h"
#include "game/screens/Menu.h"
#include "game/screens/swipePages.h"
#include "game/services/AdManager.h"
#include "game/services/PlayGamesScript.h"
#include "game/sound/AudioManager.h"
#include "game/track/EndlessScroller.h"

namespace zt {

void RegisterGameComponents(Registry& r) {
  // A new component type needs its own line in this list before a scene can refer to it.
  r.Add<Controller>("Controller");
  r.Add<Tail>("Tail");
  r.Add<Shadow>("Shadow");
  r.Add<CameraFollow>("CameraFollow");
  r.Add<Rotation>("Rotation");
  r.Add<EndlessScroller>("EndlessScroller");
  r.Add<EventsManager>("EventsManager");
  r.Add<Menu>("Menu");
  r.Add<swipePages>("swipePages");
  r.Add<CarStore>("CarStore");
  r.Add<PageDots>("PageDots");
  r.Add<GiveWay>("GiveWay");
  r.Add<Gamedata>("Gamedata");
  r.Add<AdManager>("AdManager");
  r.Add<PlayGamesScript>("PlayGamesScript");
  r.Add<AudioManager>("AudioManager");
}

}  // namespace zt

/*
 * Eases the camera toward Player's height plus Offset while screen 0 is up and the menu is closed.
 * With the menu open the height is pinned instead, and on another screen the camera stays where it
 * was. Init jumps straight to the follow height, so a new run does not begin with a long glide.
 */
#include "game/driving/CameraFollow.h"

#include "game/scene_checks.h"
#include "game/screens/EventsManager.h"
#include "game/screens/Menu.h"

namespace zt {

CameraFollow* CameraFollow::instance = nullptr;

CameraFollow::~CameraFollow() {
  if (instance == this) instance = nullptr;
}

void CameraFollow::Describe(TypeBuilder<CameraFollow>& t) {
  t.Field("Player", &CameraFollow::Player)
      .Required()
      .Field("Offset", &CameraFollow::Offset)
      .Range(-100, 100)
      .Operation("Init", &CameraFollow::Init)
      .Check([](CameraFollow& c) -> std::string {
        if (!c.SceneHasNamed("Menu Holder", TypeOf<Menu>())) return "the scene needs an object named 'Menu Holder' with a Menu";
        return MissingInstances(c, {{TypeOf<EventsManager>(), "an EventsManager"}});
      });
}

void CameraFollow::OnCreate() { instance = this; }

Vector3 CameraFollow::FollowPosition() const {
  Vector3 p = transform().position();
  return {p.x, Player->position().y + Offset, p.z};
}

void CameraFollow::Init() { transform().SetPosition(FollowPosition()); }

void CameraFollow::OnPhysicsStep() {
  menuActive = Find("Menu Holder")->GetComponent<Menu>()->menuIsActive;
  cameraFollowTime = 5;
  Vector3 p = transform().position();
  if (!menuActive && EventsManager::Instance()->CurrentScreen == 0) {
    // At a step of 0.02 s the factor is 0.02 * 5 = 0.1, so each step closes a tenth of the
    // remaining gap.
    transform().SetPosition(mathf::Lerp(p, FollowPosition(), deltaTime() * cameraFollowTime));
  } else if (menuActive) {
    // With time at 0 the blend yields its starting point, so y is -13 wherever Player is.
    transform().SetPosition(mathf::Lerp(Vector3{p.x, -13, p.z}, FollowPosition(), time));
  }
}

}  // namespace zt

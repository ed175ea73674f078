/*
 * Drives a second body with the same ramp and steering functions as the car, under the same start
 * and screen conditions. Both start with the same heading and speed, so they stay a fixed distance
 * apart as long as their speed and angle fields and their touches match. Init brings the object
 * back after Die has switched it off.
 */
#include "game/driving/Shadow.h"

#include "game/driving/Steering.h"

#include "game/scene_checks.h"
#include "game/screens/EventsManager.h"
#include "game/screens/Menu.h"
#include "game/sound/AudioManager.h"

namespace zt {

Shadow* Shadow::instance = nullptr;

Shadow::~Shadow() {
  if (instance == this) instance = nullptr;
}

void Shadow::Describe(TypeBuilder<Shadow>& t) {
  t.Field("AngleInDegrees", &Shadow::AngleInDegrees)
      .Range(1, 90)
      .Field("ForwardSpeed", &Shadow::ForwardSpeed)
      .Range(0, 1000)
      .Field("CurrentForwardSpeed", &Shadow::CurrentForwardSpeed)
      .Range(0, 1000)
      .Field("shadowOffset", &Shadow::shadowOffset)
      .Range(0, 100)
      .Check([](Shadow& s) -> std::string {
        // The step uses Find's result and its Menu without a null test, so both must be in the
        // scene from the start.
        if (!s.SceneHasNamed("Menu Holder", TypeOf<Menu>())) return "the scene needs an object named 'Menu Holder' with a Menu";
        return MissingInstances(s, {{TypeOf<EventsManager>(), "an EventsManager"}, {TypeOf<AudioManager>(), "an AudioManager"}});
      })
      .Operation("Init", &Shadow::Init)
      .Operation("OnClickTapDown", &Shadow::OnClickTapDown)
      .Operation("OnClickTapUp", &Shadow::OnClickTapUp)
      .Operation("Die", &Shadow::Die);
}

void Shadow::OnCreate() {
  instance = this;
  SpeedingEffect = ForwardSpeed / 1000.0f;
}

void Shadow::Init() {
  bool_tap = false;
  CurrentForwardSpeed = 1;
  // With the default shadowOffset of 0.15 this gives y -7.42.
  transform().SetPosition({-2, -7.27f - shadowOffset, 0});
  transform().SetEulerAngles({0, 0, static_cast<float>(-AngleInDegrees)});
  gameObject().SetActive(true);
}

void Shadow::OnClickTapDown() { bool_tap = true; }
void Shadow::OnClickTapUp() { bool_tap = false; }

void Shadow::OnPhysicsStep() {
  startGame = Find("Menu Holder")->GetComponent<Menu>()->start;
  if (EventsManager::Instance()->CurrentScreen != 0 || startGame < 1) return;
  CurrentForwardSpeed = steering::Ramp(CurrentForwardSpeed, ForwardSpeed, SpeedingEffect);
  steering::Step(transform(), CurrentForwardSpeed, bool_tap, AngleInDegrees, deltaTime());
}


float Shadow::FetchAngle(float Angle) const { return steering::FetchAngle(Angle, AngleInDegrees); }

void Shadow::OnTriggerEntry(Collider& other) {
  // Pickups are left to the car, so none is counted twice.
  if (!other.gameObject().CompareTag("Wall")) return;
  AudioManager::Instance()->PlayGameover();
  Die();
  // The car may touch a wall in the same run; whichever calls first ends it, and the later call
  // returns at once.
  EventsManager::Instance()->DisplayGameover();
}

void Shadow::Die() { gameObject().SetActive(false); }

}  // namespace zt

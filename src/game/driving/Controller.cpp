/*
 * Takes the car through a run: each physics step reads the menu's start gate and the current
 * screen, then hands speed and heading to the shared steering rules. Trigger contacts are sorted
 * by tag and pass points and gems to Gamedata, grow the tail, ask for more track or end the run
 * through EventsManager. OnCreate builds the whole tail pool once, hidden. Init has to come before
 * each run, since it puts position, speed, colour and tail back to their starting state.
 */
#include "game/driving/Controller.h"

#include "game/driving/Steering.h"
#include "game/driving/Tail.h"

#include "game/data/Gamedata.h"
#include "game/scene_checks.h"
#include "game/screens/EventsManager.h"
#include "game/screens/Menu.h"
#include "game/services/AdManager.h"
#include "game/sound/AudioManager.h"
#include "game/track/EndlessScroller.h"

namespace zt {

Controller* Controller::instance = nullptr;

// Clears the pointer only if it is still this object's, so a newer Controller that has already
// registered keeps its own.
Controller::~Controller() {
  if (instance == this) instance = nullptr;
}

void Controller::Describe(TypeBuilder<Controller>& t) {
  t.Field("AngleInDegrees", &Controller::AngleInDegrees)
      .Range(1, 90)
      .Field("ForwardSpeed", &Controller::ForwardSpeed)
      .Range(0, 1000)
      .Field("CurrentForwardSpeed", &Controller::CurrentForwardSpeed)
      .Range(0, 1000)
      .Field("TheParticlesss", &Controller::TheParticlesss)
      .Required()
      .Field("CollectableParticle", &Controller::CollectableParticle)
      .Required()
      .Field("GemParticle", &Controller::GemParticle)
      .Required()
      .Field("AdManager", &Controller::AdManager)
      .Needs<class AdManager>()
      .Field("The_car", &Controller::The_car)
      .Needs<SpriteRenderer>()
      .Field("MenuHolder", &Controller::MenuHolder)
      .Needs<Menu>()
      .Field("Dead_color", &Controller::Dead_color)
      .Field("Right_color", &Controller::Right_color)
      .Field("Tym_particles", &Controller::Tym_particles)
      .Required()
      .Field("TailPoolCount", &Controller::TailPoolCount)
      .Range(0, 10000)
      .Field("tailPrefab", &Controller::tailPrefab)
      .Field("tailHolder", &Controller::tailHolder)
      .Field("tailCars", &Controller::tailCars)
      .Field("tailColors", &Controller::tailColors)
      .Field("TutorialText", &Controller::TutorialText)
      .Required()
      .Check([](Controller& c) -> std::string {
        // InstantiateTail dereferences both when the pool is not empty; with a count of 0 neither
        // is touched.
        if (c.TailPoolCount > 0 && (!c.tailPrefab || !c.tailHolder)) return "a tail pool needs tailPrefab and tailHolder";
        // Tint reads tailColors with an index into tailCars, so a shorter colour list would be
        // read past its end.
        if (c.tailCars.size() != c.tailColors.size()) return "tailCars and tailColors need one colour for each car";
        return MissingInstances(c, {{TypeOf<EventsManager>(), "an EventsManager"}, {TypeOf<Gamedata>(), "a Gamedata"},
                                    {TypeOf<AudioManager>(), "an AudioManager"},
                                    {TypeOf<EndlessScroller>(), "an EndlessScroller"}});
      })
      .Operation("Init", &Controller::Init)
      .Operation("OnClickTapDown", &Controller::OnClickTapDown)
      .Operation("OnClickTapUp", &Controller::OnClickTapUp)
      .Operation("Die", &Controller::Die);
}

void Controller::OnCreate() {
  carDead = The_car->GetComponent<SpriteRenderer>();
  instance = this;
  // The ramp adds this much per step: with ForwardSpeed 10 it is 0.01, so going from 1 to 10 takes
  // about 900 steps.
  SpeedingEffect = ForwardSpeed / 1000.0f;
  if (TailPoolCount >= 1) {
    tailParts.reserve(static_cast<size_t>(TailPoolCount));
    for (int index = 0; index < TailPoolCount; ++index) {
      InstantiateTail();
      tailParts[static_cast<size_t>(index)]->gameObject().SetActive(false);
    }
  }
}

void Controller::InstantiateTail() {
  // The first segment is laid out from the car, each later one 5 units along x from the one
  // before.
  Transform& base = tailParts.empty() ? transform() : *tailParts.back();
  GameObject& clone = Instantiate(*tailPrefab, base.position() + Vector3{5, 0, 0}, {0, 0, 180});
  clone.transform().SetParent(tailHolder, true);
  // Taken before push_back, so the size is the index this segment is about to get.
  if (auto* segment = clone.GetComponent<Tail>()) segment->order = static_cast<int>(tailParts.size());
  tailParts.push_back(&clone.transform());
}

void Controller::AddTail() {
  // TailCount is both the number of segments handed out and the index of the next one. When the
  // pool is used up, pickups still score but the tail stops growing.
  if (TailCount >= TailPoolCount) return;
  Transform* segment = tailParts[static_cast<size_t>(TailCount)];
  Transform& anchor = TailCount > 0 ? *tailParts[static_cast<size_t>(TailCount - 1)] : transform();
  segment->SetPosition(anchor.position());
  Tint(*segment);
  segment->gameObject().SetActive(true);
  TailCount = TailCount + 1;
}

void Controller::Tint(Transform& segment) const {
  auto* sprite = segment.gameObject().GetComponent<SpriteRenderer>();
  if (!sprite) return;
  std::string_view car = Gamedata::Instance()->CurrentCar();
  // The loop does not stop at a match, so with a repeated id the last colour wins; with no match
  // the sprite keeps the colour it has.
  for (size_t i = 0; i < tailCars.size(); ++i)
    if (tailCars[i] == car) sprite->color = tailColors[i];
}

void Controller::Init() {
  TailCount = 0;
  CurrentForwardSpeed = 1;
  bool_tap = false;
  transform().SetPosition({-2, -7.27f, 0});
  // This is the heading a released car settles at, so an untouched car starts straight on without
  // a swing.
  transform().SetEulerAngles({0, 0, static_cast<float>(-AngleInDegrees)});
  gameObject().SetActive(true);
  Tym_particles->SetActive(true);
  carDead->color = Right_color;
  // A restart hides the tail the last run showed, so the new run starts without one.
  for (Transform* t : tailParts) t->gameObject().SetActive(false);
}

void Controller::OnClickTapDown() { bool_tap = true; }
void Controller::OnClickTapUp() { bool_tap = false; }

void Controller::OnPhysicsStep() {
  startGame = MenuHolder->GetComponent<Menu>()->start;
  if (EventsManager::Instance()->CurrentScreen == 0 && startGame > 0) {
    CurrentForwardSpeed = steering::Ramp(CurrentForwardSpeed, ForwardSpeed, SpeedingEffect);
    steering::Step(transform(), CurrentForwardSpeed, bool_tap, AngleInDegrees, deltaTime());
    // DisplayGameover adds 1 per run, so a player starting from 0 gets the hint in the first five
    // runs, at counts 0 to 4.
    if (Gamedata::Instance()->GamePlayedCount <= 4) TutorialText->SetActive(true);
  }
}


// With AngleInDegrees 45, 315 becomes -45, 30 stays 30 and 200 is clamped to 45.
float Controller::FetchAngle(float Angle) const { return steering::FetchAngle(Angle, AngleInDegrees); }

void Controller::OnTriggerEntry(Collider& other) {
  GameObject& o = other.gameObject();
  if (o.CompareTag("Collectible")) {
    // Switched off and moved before it is switched on, so it activates afresh at the pickup.
    TheParticlesss->SetActive(false);
    TheParticlesss->transform().SetPosition(other.transform().position());
    TheParticlesss->SetActive(true);
    CollectableParticle->transform().SetPosition(other.transform().position());
    Instantiate(*CollectableParticle, CollectableParticle->transform().position(),
                CollectableParticle->transform().eulerAngles());
    Gamedata::Instance()->AddScore(1);
    AddTail();
    AudioManager::Instance()->PlayCollectible();
    o.SetActive(false);
  } else if (o.CompareTag("Gem")) {
    GemParticle->transform().SetPosition(other.transform().position());
    Instantiate(*GemParticle, GemParticle->transform().position(), GemParticle->transform().eulerAngles());
    Gamedata::Instance()->AddGems(1);
    AudioManager::Instance()->PlayGem();
    o.SetActive(false);
  } else if (o.CompareTag("Wall")) {
    // OnPhysicsStep can switch the hint on again while screen 0 lasts; it stays hidden because
    // DisplayGameover below changes the screen.
    TutorialText->SetActive(false);
    AdManager->GetComponent<class AdManager>()->Hide_Banner();
    AudioManager::Instance()->PlayGameover();
    Die();
    EventsManager::Instance()->DisplayGameover();
  } else if (o.CompareTag("SpawnNew")) {
    EndlessScroller::Instance()->SpawnNextPrefab();
  }
}

// Changes only the look and leaves the car object active; the car stops because the screen
// changes. Init undoes both changes.
void Controller::Die() {
  Tym_particles->SetActive(false);
  carDead->color = Dead_color;
}

}  // namespace zt

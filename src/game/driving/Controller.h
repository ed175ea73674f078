#pragma once
// The player car: drives along its up direction once the start gate is open, ramps
// its speed per step, swings between two headings as the screen is held and released,
// and handles what enters its trigger (pickups, walls, spawn markers).
#include <string>
#include <vector>

#include "platform/component.h"
#include "platform/physics.h"
#include "platform/render.h"

namespace zt {

class Controller : public Component {
 public:
  int AngleInDegrees = 0;
  float ForwardSpeed = 0;
  float CurrentForwardSpeed = 1;
  float SpeedingEffect = 0;
  bool bool_tap = false;
  int TailCount = 0;
  GameObject* TheParticlesss = nullptr;
  GameObject* CollectableParticle = nullptr;
  GameObject* GemParticle = nullptr;
  GameObject* AdManager = nullptr;
  GameObject* The_car = nullptr;
  GameObject* MenuHolder = nullptr;
  SpriteRenderer* carDead = nullptr;
  Color Dead_color{};
  Color Right_color{};
  GameObject* Tym_particles = nullptr;
  std::vector<Transform*> tailParts;
  int TailPoolCount = 0;
  GameObject* tailPrefab = nullptr;
  Transform* tailHolder = nullptr;
  // The tail's tint for each car (car ids and colours side by side): the tail takes the
  // colour of the car being driven; a car without one keeps the segments' own colour.
  std::vector<std::string> tailCars;
  std::vector<Color> tailColors;
  int startGame = 0;
  GameObject* TutorialText = nullptr;

  static Controller* instance;
  static Controller* Instance() { return instance; }
  ~Controller() override;

  void OnCreate() override;
  void OnPhysicsStep() override;
  void OnTriggerEntry(Collider& other) override;

  void Init();
  /// Shows the next pooled tail segment at the tail's end, while the pool lasts.
  void AddTail();
  void OnClickTapDown();
  void OnClickTapUp();
  /// A z angle as the platform reports it, in [0, 360), as the signed steering angle.
  float FetchAngle(float Angle) const;
  void Die();

  static void Describe(TypeBuilder<Controller>& t);

 private:
  void InstantiateTail();
  /// Tints the segment as the tail of the current car.
  void Tint(Transform& segment) const;
};

}  // namespace zt

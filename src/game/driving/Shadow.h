#pragma once
// The car's shadow: a second object that runs the car's motion rules from a start
// point shadowOffset lower, on the same touches; a wall contact ends the run.
#include "platform/component.h"
#include "platform/physics.h"

namespace zt {

class Shadow : public Component {
 public:
  int AngleInDegrees = 0;
  float ForwardSpeed = 0;
  float CurrentForwardSpeed = 1;
  float SpeedingEffect = 0;
  bool bool_tap = false;
  float shadowOffset = 0.15f;
  int startGame = 0;

  static Shadow* instance;
  static Shadow* Instance() { return instance; }
  ~Shadow() override;

  void OnCreate() override;
  void OnPhysicsStep() override;
  void OnTriggerEntry(Collider& other) override;

  void Init();
  void OnClickTapDown();
  void OnClickTapUp();
  float FetchAngle(float Angle) const;
  void Die();
  static void Describe(TypeBuilder<Shadow>& t);

};

}  // namespace zt

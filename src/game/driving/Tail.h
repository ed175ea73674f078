#pragma once
// A tail segment: chases its leader (the car, or the segment before it) with a
// critically damped spring and faces it along its local +x axis.
#include "platform/component.h"

namespace zt {

class Controller;

class Tail : public Component {
 public:
  int order = 0;
  Transform* Head = nullptr;
  Vector3 movementVelocity{};
  float overTime = 0.2f;
  Vector3 lookPos{};
  Controller* TheHeadController = nullptr;

  void OnStart() override;
  void OnPhysicsStep() override;
  static void Describe(TypeBuilder<Tail>& t);

 private:
  Transform* leader_ = nullptr;  // Head, or the segment before this one
  mathf::SmoothDampRate rate_;  // the spring's constants for overTime and the step
};

}  // namespace zt

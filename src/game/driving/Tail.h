#pragma once
// A tail segment: chases its leader (the car, or the segment before it) with a
// critically damped spring and faces it along its local +x axis. A segment chases where
// the segment before it stood when the step began, so no segment waits on the one before
// it within a step (the first chases the car where it is). A segment that falls out of
// view below the camera is put away: the car only ever drives up the track, so it could
// never come back into view, and the tail's length costs nothing beyond what is seen.
#include "platform/component.h"

namespace zt {

class Camera;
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
  Tail* leader_tail_ = nullptr;  // the segment before this one, if any
  Vector3 stood_{};              // where this segment stood when its last step began
  Camera* camera_ = nullptr;     // the view it is put away below
  mathf::SmoothDampRate rate_;  // the spring's constants for overTime and the step
};

}  // namespace zt

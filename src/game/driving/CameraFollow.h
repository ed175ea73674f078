#pragma once
// Keeps the camera at a fixed y offset from the car during a run, holds the menu
// view while the main menu is open; never moves in x or z.
#include "platform/component.h"

namespace zt {

class CameraFollow : public Component {
 public:
  Transform* Player = nullptr;
  float Offset = 0;
  bool menuActive = false;
  float time = 0;  // blend from the menu view; nothing changes it, so the menu view holds
  float cameraFollowTime = 0;

  static CameraFollow* instance;
  static CameraFollow* Instance() { return instance; }
  ~CameraFollow() override;

  void OnCreate() override;
  void OnPhysicsStep() override;
  void Init();
  static void Describe(TypeBuilder<CameraFollow>& t);

 private:
  Vector3 FollowPosition() const;
};
}  // namespace zt

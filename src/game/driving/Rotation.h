#pragma once
// Spins its object about its own z axis at a constant rate.
#include "platform/component.h"

namespace zt {

class Rotation : public Component {
 public:
  float speed = 45;  // degrees per second; negative spins clockwise
  void OnFrame() override;
  static void Describe(TypeBuilder<Rotation>& t);
};

}  // namespace zt

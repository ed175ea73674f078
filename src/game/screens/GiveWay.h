#pragma once
// Fades its object's user interface out while another object is shown, and back in
// after: two notices never stand on top of each other (the tutorial hint gives way to
// the level-up banner). The object itself stays active; only its drawing fades.
#include "platform/component.h"

namespace zt {

class GiveWay : public Component {
 public:
  GameObject* to = nullptr;  // while this is shown, the object fades out
  float fadeSeconds = 0.2f;

  void OnFrame() override;
  static void Describe(TypeBuilder<GiveWay>& t);
};

}  // namespace zt

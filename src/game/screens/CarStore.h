#pragma once
// The car shop's gem counter: shows the purse every frame.
#include "platform/component.h"
#include "platform/ui.h"

namespace zt {

class CarStore : public Component {
 public:
  TextLabel* Gems = nullptr;

  void OnFrame() override;
  static void Describe(TypeBuilder<CarStore>& t);
};

}  // namespace zt

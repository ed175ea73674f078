#include "game/driving/Tail.h"

#include "game/driving/Controller.h"

namespace zt {

void Tail::Describe(TypeBuilder<Tail>& t) {
  t.Field("overTime", &Tail::overTime).Range(0, 1);
}

void Tail::OnStart() {
  Head = &FindWithTag("Player")->transform();
  TheHeadController = Head->gameObject().GetComponent<Controller>();
  auto& parts = TheHeadController->tailParts;
  for (size_t index = 0; index < parts.size(); ++index)
    if (&gameObject() == &parts[index]->gameObject()) order = static_cast<int>(index);
}

void Tail::OnPhysicsStep() {
  Transform& leader = order == 0 ? *Head : *TheHeadController->tailParts[static_cast<size_t>(order - 1)];
  Vector3 own = transform().position();
  Vector3 target = leader.position();
  lookPos = target - own;
  transform().SetEulerAngles({0, 0, mathf::Atan2(lookPos.y, lookPos.x) * (180.0f / 3.14159265f)});
  transform().SetPosition(mathf::SmoothDamp(own, target, movementVelocity, overTime, deltaTime()));
}

}  // namespace zt

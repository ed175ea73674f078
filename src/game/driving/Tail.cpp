#include "game/driving/Tail.h"

#include "game/driving/Controller.h"
#include "platform/render.h"

namespace zt {

void Tail::Describe(TypeBuilder<Tail>& t) {
  t.Field("overTime", &Tail::overTime)
      .Range(0, 1)
      .Check([](Tail& tail) -> std::string {
        if (!tail.SceneHasTagged("Player", TypeOf<Controller>()))
          return "the scene needs an object tagged 'Player' with a Controller, for the tail to follow";
        return {};
      });
}

void Tail::OnStart() {
  Head = &FindWithTag("Player")->transform();
  TheHeadController = Head->gameObject().GetComponent<Controller>();
  auto& parts = TheHeadController->tailParts;
  // The car numbers its segments as it makes them; one made otherwise finds its place.
  if (order < 0 || static_cast<size_t>(order) >= parts.size() || parts[static_cast<size_t>(order)] != &transform())
    for (size_t index = 0; index < parts.size(); ++index)
      if (&gameObject() == &parts[index]->gameObject()) {
        order = static_cast<int>(index);
        break;
      }
  // The car's list of segments is complete before any segment starts and only ever
  // grows, so the leader found now is the leader for good.
  leader_ = order == 0 ? Head : parts[static_cast<size_t>(order - 1)];
  leader_tail_ = order == 0 ? nullptr : leader_->gameObject().GetComponent<Tail>();
  stood_ = transform().position();
  if (GameObject* view = Find("Main Camera")) camera_ = view->GetComponent<Camera>();
}

void Tail::OnPhysicsStep() {
  rate_.Set(overTime, deltaTime());
  Vector3 own = transform().position();
  // A segment's half size beyond the view's bottom edge, so it goes unseen.
  if (camera_ && own.y < camera_->transform().position().y - camera_->size - 1) {
    gameObject().SetActive(false);
    return;
  }
  Vector3 target = leader_tail_ ? leader_tail_->stood_ : leader_->position();
  stood_ = own;
  lookPos = target - own;
  // Moved, and turned to face the leader, in one transform update.
  transform().SetWorldPoseFacing(mathf::SmoothDamp(own, target, movementVelocity, rate_), {lookPos.x, lookPos.y});
}

}  // namespace zt

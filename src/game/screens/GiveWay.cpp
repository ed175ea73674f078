/*
 * Moves the rect's alpha in even steps towards 0 while `to` is active in the hierarchy and towards
 * 1 otherwise.
 */
#include "game/screens/GiveWay.h"

#include <algorithm>

#include "platform/ui.h"

namespace zt {

void GiveWay::Describe(TypeBuilder<GiveWay>& t) {
  t.Field("to", &GiveWay::to).Required().Field("fadeSeconds", &GiveWay::fadeSeconds).Range(0.001, 60);
}

void GiveWay::OnFrame() {
  UIRect* rect = gameObject().GetComponent<UIRect>();
  if (!rect) return;
  const float target = to->activeInHierarchy() ? 0.0f : 1.0f;
  // With fadeSeconds 0.2, a 0.05 s frame moves alpha by 0.25; min and max stop it exactly at the
  // target.
  const float step = deltaTime() / fadeSeconds;
  rect->alpha = target < rect->alpha ? std::max(target, rect->alpha - step) : std::min(target, rect->alpha + step);
}

}  // namespace zt

/*
 * Moves the strip from a stored rest position during a drag, and stores a new one, within bounds,
 * when the drag ends.
 */
#include "game/screens/swipePages.h"

namespace zt {

void swipePages::Describe(TypeBuilder<swipePages>& t) { t.Field("minX", &swipePages::minX).Range(-1e5, 1e5).Field("maxX", &swipePages::maxX).Range(-1e5, 1e5); }

void swipePages::OnStart() { panelLocation = transform().localPosition(); }

void swipePages::OnDrag(const PointerEvent& e) {
  // Measured from the press, not the last event: pressed at 600 and now at 450, travel is 150 and
  // a strip resting at 0 goes to -150.
  float travel = e.press_position.x - e.position.x;
  transform().SetLocalPosition({panelLocation.x - travel, panelLocation.y, panelLocation.z});
}

void swipePages::OnDragEnd(const PointerEvent&) {
  Vector3 p = transform().localPosition();
  p.x = mathf::Clamp(p.x, minX, maxX);
  transform().SetLocalPosition(p);
  panelLocation = p;
}

void swipePages::OnFrame() {
  Vector3 p = transform().localPosition();
  float x = mathf::Clamp(p.x, minX, maxX);
  if (x != p.x) transform().SetLocalPosition({x, p.y, p.z});
}

}  // namespace zt

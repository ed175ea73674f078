#pragma once
// The car shop's strip of pages: follows the finger sideways while dragged and is
// held between minX and maxX every frame. No snapping, no inertia.
#include "platform/component.h"

namespace zt {

class swipePages : public Component {
 public:
  float minX = 0;
  float maxX = 0;

  /// Takes the strip's position as the rest position.
  void OnStart() override;
  /// position = rest - (press x - current x); vertical travel is ignored.
  void OnDrag(const PointerEvent& e) override;
  /// The position now, held within the bounds, becomes the rest position: an overshoot
  /// is dropped, so dragging back moves the strip at once.
  void OnDragEnd(const PointerEvent& e) override;
  /// Clamps x to [minX, maxX].
  void OnFrame() override;

  Vector3 restPosition() const { return panelLocation; }
  static void Describe(TypeBuilder<swipePages>& t);

 private:
  // Positions are taken in the strip's parent (the shop panel), not the world: the
  // panel slides in and out with an animation, and bounds fixed in the world would
  // shove the strip sideways while it moves. With the panel at rest the two agree.
  Vector3 panelLocation{};
};

}  // namespace zt

/*
 * Turns its object each frame by an angle scaled to frame time.
 */
#include "game/driving/Rotation.h"

namespace zt {

void Rotation::Describe(TypeBuilder<Rotation>& t) { t.Field("speed", &Rotation::speed).Range(-3600, 3600); }

void Rotation::OnFrame() { transform().Rotate(speed * deltaTime()); }

}  // namespace zt

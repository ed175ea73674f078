// Sprites and the camera: what the scene file may set on them.
#include "platform/render.h"

namespace zt {

void SpriteRenderer::Describe(TypeBuilder<SpriteRenderer>& t) {
  t.Field("sprite", &SpriteRenderer::sprite)
      .Field("color", &SpriteRenderer::color)
      .Field("material", &SpriteRenderer::material)
      .Field("size", &SpriteRenderer::size)
      .Field("order", &SpriteRenderer::order)
      .Range(-1000, 1000)
      .Field("tiled", &SpriteRenderer::tiled);
}

void Camera::Describe(TypeBuilder<Camera>& t) {
  t.Field("size", &Camera::size).Range(0.1, 1000).Field("background", &Camera::background)
      .Field("drawOffset", &Camera::drawOffset);
}

}  // namespace zt

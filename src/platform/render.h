#pragma once
// What the world camera draws: sprites with a renderer colour times a shared
// material colour, in an explicit order.
#include <string>

#include "platform/component.h"

namespace zt {

/// A colour shared by every renderer that names it (the walls share one).
class Material {
 public:
  std::string name;
  Color color{};
};

/// Draw orders of the layers, back to front.
enum DrawOrder : int {
  kOrderFloor = -100, kOrderTrack = 0, kOrderPickups = 10, kOrderTail = 20,
  kOrderShadow = 30, kOrderCar = 40, kOrderEffects = 50,
};

class SpriteRenderer : public Component {
 public:
  Sprite sprite;
  Color color{};
  Material* material = nullptr;
  Vector2 size{1, 1};  // world units before the transform's scale
  int order = kOrderTrack;
  bool tiled = false;  // repeat the picture at one world unit instead of stretching it

  Color finalColor() const { return material ? color * material->color : color; }
  static void Describe(TypeBuilder<SpriteRenderer>& t);
};

/// The world camera: orthographic, `size` world units from the centre to the top edge.
class Camera : public Component {
 public:
  float size = 10;
  Color background{0.08f, 0.09f, 0.2f, 1};
  /// Moves the drawn world by this much (world units) without moving the camera: a shake
  /// is only seen, never felt by the game.
  Vector2 drawOffset{};
  static void Describe(TypeBuilder<Camera>& t);
};

}  // namespace zt

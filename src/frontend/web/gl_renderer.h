#pragma once
// Draws a scene through WebGL by the rules the window's renderer follows: the world
// through its camera (sprites and particles in draw order, the floor tiled at whole
// pixels), the dimmed sides of a landscape page, then the user interface on its canvas
// (pictures, nine-slice panels, labels in the game's font). Quads go out in batches, one
// per run of the same texture.
#include <GLES2/gl2.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/ui_layout.h"
#include "frontend/world_view.h"
#include "platform/math.h"
#include "platform/reflect.h"

namespace zt {

class Runtime;
class Scene;
class TextLabel;
struct UIElement;

class GlRenderer {
 public:
  explicit GlRenderer(Runtime& runtime);
  ~GlRenderer();
  GlRenderer(const GlRenderer&) = delete;
  GlRenderer& operator=(const GlRenderer&) = delete;

  /// Draws the whole frame into the current WebGL framebuffer of w x h pixels.
  void Draw(Scene& scene, int w, int h);
  const CanvasFrame& frame() const { return frame_; }

  /// Whole pixels from the top-left corner.
  struct PixelRect {
    int x = 0, y = 0, w = 0, h = 0;
  };

 private:
  struct Tex {
    GLuint id = 0;
    int w = 0, h = 0;
  };
  struct Text {
    std::string text;
    uint32_t version = 0;
    int px = 0;
    Tex tex;
    uint64_t used = 0;
  };
  struct Vertex {
    float x, y, u, v;
    uint8_t r, g, b, a;
  };
  const Tex* SpriteTex(Sprite s);
  Text* TextFor(const TextLabel& label, int px);
  /// A quad from its four corners (top-left, top-right, bottom-right, bottom-left) and
  /// the picture's rectangle in texels.
  void Quad(const Tex* t, const Vector2 (&corners)[4], float u0, float v0, float u1, float v1, Color c);
  void Rect(const Tex* t, float x, float y, float w, float h, Color c) {
    const Vector2 q[4] = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
    Quad(t, q, 0, 0, t ? static_cast<float>(t->w) : 1, t ? static_cast<float>(t->h) : 1, c);
  }
  void Flush();
  void DrawWorld(Scene& scene, int w, int h);
  void DrawSides();
  void DrawUI(Scene& scene);
  void DrawSliced(const Tex& t, float x, float y, float w, float h, float px_per_unit, Color c);
  void DrawLabel(const TextLabel& label, const UIElement& e, float alpha);
  /// What follows is drawn only inside `r` (null: everywhere).
  void SetClip(const PixelRect* r);

  Runtime& runtime_;
  GLuint program_ = 0, buffer_ = 0, index_buffer_ = 0;
  GLint u_view_ = -1, u_tex_ = -1;
  Tex white_;
  const Tex* batch_tex_ = nullptr;
  std::vector<Vertex> vertices_;
  std::vector<Tex> sprites_;
  std::vector<bool> sprite_tried_;
  std::unordered_map<const TextLabel*, Text> texts_;
  uint64_t frame_no_ = 0;
  CanvasFrame frame_;
  UILayout layout_;
  std::vector<DrawItem> items_;  // this frame's, kept for its room
  std::vector<PixelRect> child_clips_;  // by element: the clip its children are drawn in
  PixelRect clip_;
  bool clipping_ = false;
};

}  // namespace zt

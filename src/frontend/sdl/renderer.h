#pragma once
// Draws a scene with an SDL_Renderer: the world through its camera, then the user
// interface on its canvas. The window and the screenshot (a software renderer on a
// surface) use the same code.
#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/ui_layout.h"
#include "frontend/sdl/picture.h"
#include "frontend/world_view.h"
#include "platform/math.h"
#include "platform/reflect.h"

namespace zt {

class Runtime;
class Scene;
class TextLabel;

/// The bundled font beside the assets folder, else the system one; empty if neither.
std::string FindFont(const std::string& assets_dir);

/// A surface for a software renderer to draw into, in the pixel order the pictures are
/// loaded in, so drawing copies pixels without converting them. Null on failure.
SDL_Surface* NewDrawingSurface(int w, int h);

class Renderer {
 public:
  /// `sdl` stays owned by the caller; the font may be missing (no text then, logged once).
  Renderer(SDL_Renderer* sdl, Runtime& runtime, std::string font_path);
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  /// Draws the whole frame at the renderer's output size; the caller presents it.
  /// `target`: the surface a software renderer draws into, where the caller knows it;
  /// baked pictures and labels are then blended into it by hand, which is faster.
  void Draw(Scene& scene, SDL_Surface* target = nullptr);
  /// The canvas mapping of the last frame drawn (input uses it).
  const CanvasFrame& frame() const { return frame_; }

 private:
  /// A clear target texture of w x h with `source` set to be copied onto it unblended;
  /// *before receives the target to return to.
  SDL_Texture* BeginBake(int w, int h, SDL_Texture* source, SDL_Texture** before);
  struct Tex {
    SDL_Texture* tex = nullptr;
    int w = 0, h = 0;
    bool opaque = false;  // every pixel fully covers what is under it
  };
  // A picture drawn once at its size on screen, turned and flipped, so later frames copy
  // it pixel for pixel: the software renderer scales and turns slowly.
  struct BakeKey {
    int sprite, w4, h4, angle100, flip, slice4;
    bool operator==(const BakeKey&) const = default;
  };
  struct BakeHash {
    size_t operator()(const BakeKey& k) const;
  };
  struct Baked {
    Picture picture;  // when frames are blended by hand (then tex is made only if SDL needs it)
    Tex tex;  // the bake target, for drawing through SDL
    std::vector<SDL_Rect> pieces;  // the parts that are not fully transparent
    uint64_t seen = 0;  // frame it was last asked for
    bool asked_before = false;
  };
  struct Text {
    std::string text;
    uint32_t version = 0;
    int px = 0;
    Picture picture;
    SDL_Texture* tex = nullptr;  // for drawing through SDL; made when first needed there
    uint64_t used = 0;
    // Drawn at another size (an animation, a rect too narrow): a scaled copy once the
    // same size is asked for in a later frame.
    Picture scaled;
    int asked_w = 0, asked_h = 0;
    uint64_t asked_frame = 0;
  };
  const Tex* SpriteTex(Sprite s);
  TTF_Font* Font(int px);
  Text* TextFor(const TextLabel& label, int px);
  /// The text's picture at w x h pixels, or null where it has to be scaled by SDL.
  const Picture* TextAt(Text& t, int w, int h);
  /// `picture` as a texture that blends, kept in *tex once made.
  SDL_Texture* TextureOf(const Picture& picture, SDL_Texture** tex);
  /// Blends `p` at `dst` straight into the target surface when SDL would copy it there
  /// pixel for pixel (unscaled, the default target); false when SDL has to draw it.
  bool BlendByHand(const Picture& p, const SDL_FRect& dst, Color c);
  void DrawWorld(Scene& scene, int w, int h);
  void DrawSides();
  void DrawUI(Scene& scene);
  void DrawSliced(const Tex& t, const SDL_FRect& dst, float px_per_unit);
  /// The tiles from world column `tx0` and row `ty_top` (its top edge at left_px, top_px),
  /// `cols` by `rows` of them, `k` pixels apart, from a laid-out copy; false if there is none.
  bool DrawFloor(const Tex& t, Sprite s, Color c, float k, int cols, int rows, float left_px, float top_px);
  /// A tiled sprite from the laid-out floor when it can be (or when nothing of it shows).
  bool DrawTiled(const SpriteRenderer& sr, const Tex& t, Color c, const WorldView& view);
  /// Draws `t` at `dst` (turned by `angle` degrees clockwise on screen) from a baked copy
  /// when one is ready; false when the caller should draw it the ordinary way.
  bool DrawBaked(Sprite s, const Tex& t, Color c, const SDL_FRect& dst, double angle, int flip, float slice_ppu);
  void SweepBaked();
  /// Clears to the camera's background unless that has happened this frame already.
  void ClearOnce();
  void DrawLabel(const TextLabel& label, const UIElement& e, float alpha);
  void Tint(SDL_Texture* t, Color c);
  /// Sets the clipping of what is drawn next: `r`, or the whole output when null.
  void SetClip(const SDL_Rect* r);
  static Uint8 Byte(float v);

  SDL_Renderer* sdl_;
  SDL_Surface* target_ = nullptr;  // this frame's, when pictures can be blended into it
  bool clipping_ = false;  // what is drawn now is cut to clip_
  SDL_Rect clip_{};
  std::vector<SDL_Rect> child_clips_;  // by UI element: what its children are cut to
  Runtime& runtime_;
  std::string font_path_;
  bool font_failed_ = false;
  bool software_ = false;
  bool clear_pending_ = false;
  SDL_Color clear_color_{0, 0, 0, 255};
  std::vector<Tex> sprites_;     // by sprite id, loaded on first use
  std::vector<bool> sprite_tried_;
  std::map<int, TTF_Font*> fonts_;  // by pixel size
  std::unordered_map<const TextLabel*, Text> texts_;
  uint64_t frame_no_ = 0;
  CanvasFrame frame_;
  UILayout layout_;
  std::vector<DrawItem> items_;  // this frame's, kept for its room
  std::unordered_map<BakeKey, Baked, BakeHash> baked_;
  // The floor's tiles laid out once for the current scale, copied in one piece each frame.
  struct FloorCache {
    Tex tex;
    int sprite = -1;
    float k = 0;
    int w = 0, h = 0;
  } floor_;
};

}  // namespace zt

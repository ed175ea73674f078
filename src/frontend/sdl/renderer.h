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
#include "platform/math.h"
#include "platform/reflect.h"

namespace zt {

class Runtime;
class Scene;
class TextLabel;

/// The bundled font beside the assets folder, else the system one; empty if neither.
std::string FindFont(const std::string& assets_dir);

class Renderer {
 public:
  /// `sdl` stays owned by the caller; the font may be missing (no text then, logged once).
  Renderer(SDL_Renderer* sdl, Runtime& runtime, std::string font_path);
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  /// Draws the whole frame at the renderer's output size; the caller presents it.
  void Draw(Scene& scene);
  /// The canvas mapping of the last frame drawn (input uses it).
  const CanvasFrame& frame() const { return frame_; }

 private:
  struct Tex {
    SDL_Texture* tex = nullptr;
    int w = 0, h = 0;
  };
  struct Text {
    std::string text;
    uint32_t version = 0;
    int px = 0;
    Tex tex;
    uint64_t used = 0;
  };
  const Tex* SpriteTex(Sprite s);
  TTF_Font* Font(int px);
  const Text* TextFor(const TextLabel& label, int px);
  void DrawWorld(Scene& scene, int w, int h);
  void DrawSides();
  void DrawUI(Scene& scene);
  void DrawSliced(const Tex& t, const SDL_FRect& dst, float px_per_unit);
  void DrawLabel(const TextLabel& label, const UIElement& e, float alpha);
  void Tint(SDL_Texture* t, Color c);

  SDL_Renderer* sdl_;
  Runtime& runtime_;
  std::string font_path_;
  bool font_failed_ = false;
  std::vector<Tex> sprites_;     // by sprite id, loaded on first use
  std::vector<bool> sprite_tried_;
  std::map<int, TTF_Font*> fonts_;  // by pixel size
  std::unordered_map<const TextLabel*, Text> texts_;
  uint64_t frame_no_ = 0;
  CanvasFrame frame_;
  UILayout layout_;
  struct Item {
    int order;
    uint32_t serial;
    const void* what;
    bool particles;
  };
  std::vector<Item> items_;
};

}  // namespace zt

#pragma once
// What the window shows over the scene while the game is paused: the scene dimmed, and
// a line that says how to carry on.
#include <SDL.h>
#include <SDL_ttf.h>

#include <string>

namespace zt {

class PauseOverlay {
 public:
  explicit PauseOverlay(std::string font_path) : font_path_(std::move(font_path)) {}
  ~PauseOverlay();
  PauseOverlay(const PauseOverlay&) = delete;
  PauseOverlay& operator=(const PauseOverlay&) = delete;

  /// Draws over whatever `sdl` holds now, at its output size.
  void Draw(SDL_Renderer* sdl);

  static constexpr const char* kTitle = "PAUSED";
  static constexpr const char* kHint = "Click the game to carry on";

 private:
  SDL_Texture* Line(SDL_Renderer* sdl, const char* text, int px, int* w, int* h);
  void Forget();

  std::string font_path_;
  int made_for_ = 0;  // the output height the lines were made for
  SDL_Texture* title_ = nullptr;
  SDL_Texture* hint_ = nullptr;
  int title_w_ = 0, title_h_ = 0, hint_w_ = 0, hint_h_ = 0;
};

}  // namespace zt

/*
 * Draw darkens the whole output with a translucent black fill, then centres two lines of text on
 * it. The lines are kept as textures between frames: when the output height differs from the one
 * they were made for, Forget releases the old pair and Line renders a new one.
 */
#include "frontend/sdl/pause_overlay.h"

#include <algorithm>

namespace zt {

PauseOverlay::~PauseOverlay() { Forget(); }

// Clearing the pointers lets this run again, from Draw or the destructor, without freeing a
// texture twice.
void PauseOverlay::Forget() {
  if (title_) SDL_DestroyTexture(title_);
  if (hint_) SDL_DestroyTexture(hint_);
  title_ = hint_ = nullptr;
}

// The caller owns the texture returned. On null the sizes may be unset, so Draw tests the texture
// first.
SDL_Texture* PauseOverlay::Line(SDL_Renderer* sdl, const char* text, int px, int* w, int* h) {
  TTF_Font* font = font_path_.empty() ? nullptr : TTF_OpenFont(font_path_.c_str(), px);
  if (!font) return nullptr;
  SDL_Surface* s = TTF_RenderUTF8_Blended(font, text, SDL_Color{255, 255, 255, 255});
  TTF_CloseFont(font);
  if (!s) return nullptr;
  SDL_Texture* t = SDL_CreateTextureFromSurface(sdl, s);
  *w = s->w;
  *h = s->h;
  SDL_FreeSurface(s);
  return t;
}

void PauseOverlay::Draw(SDL_Renderer* sdl) {
  int w = 0, h = 0;
  if (SDL_GetRendererOutputSize(sdl, &w, &h) != 0 || w <= 0 || h <= 0) return;
  SDL_SetRenderDrawBlendMode(sdl, SDL_BLENDMODE_BLEND);
  SDL_SetRenderDrawColor(sdl, 0, 0, 0, 160);
  SDL_RenderFillRect(sdl, nullptr);
  if (made_for_ != h) {
    Forget();
    // Set before rendering: a line that fails stays null and is not tried again until the height
    // changes.
    made_for_ = h;
    // Sized by the shorter side, so a landscape window reads the same; never too small to read.
    const int side = std::min(w, h * 9 / 16);
    // At 1280x720 side is min(1280, 405) = 405, so the sizes are 45 and 16.
    title_ = Line(sdl, kTitle, std::max(18, side / 9), &title_w_, &title_h_);
    hint_ = Line(sdl, kHint, std::max(12, side / 24), &hint_w_, &hint_h_);
  }
  if (title_) {
    SDL_Rect r{(w - title_w_) / 2, h / 2 - title_h_, title_w_, title_h_};
    SDL_RenderCopy(sdl, title_, nullptr, &r);
  }
  if (hint_) {
    SDL_Rect r{(w - hint_w_) / 2, h / 2 + hint_h_ / 2, hint_w_, hint_h_};
    SDL_RenderCopy(sdl, hint_, nullptr, &r);
  }
}

}  // namespace zt

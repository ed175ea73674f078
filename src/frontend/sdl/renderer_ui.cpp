// The user interface half of the renderer: panels, labels (and the text pictures they
// are drawn from) and the side bars of a landscape window. Where pieces go and how they are cut is in draw_rules.h.
#include <algorithm>
#include <cmath>

#include "engine/runtime.h"
#include "engine/scene.h"
#include "frontend/sdl/draw_rules.h"
#include "frontend/sdl/renderer.h"
#include "platform/ui.h"

namespace zt {

// One failed open, at whatever size, ends text drawing for this renderer and is logged once.
// Opened fonts stay in fonts_ until the destructor.
TTF_Font* Renderer::Font(int px) {
  if (font_failed_) return nullptr;
  auto it = fonts_.find(px);
  if (it != fonts_.end()) return it->second;
  TTF_Font* f = TTF_OpenFont(font_path_.c_str(), px);
  if (!f) {
    runtime_.Log("frontend: cannot open font " + font_path_ + ": " + TTF_GetError());
    font_failed_ = true;
    return nullptr;
  }
  fonts_[px] = f;
  return f;
}

// Does not return null: with empty text, no font or a failed rendering, the entry comes back with
// an empty picture, which callers must check. The version and text are compared as well as the
// address, so a new label at an old one's address gets its own picture.
Renderer::Text* Renderer::TextFor(const TextLabel& label, int px) {
  Text& t = texts_[&label];
  t.used = frame_no_;
  // Only a real change of the text or its size renders it again.
  if (!t.picture.empty() && t.version == label.version() && t.px == px && t.text == label.text()) return &t;
  if (t.tex) SDL_DestroyTexture(t.tex);
  t.tex = nullptr;
  t.picture = {};
  // The scaled copy and the size asked for belong to the old text and must go with it.
  t.scaled = {};
  t.asked_w = t.asked_h = 0;
  t.text = label.text();
  t.version = label.version();
  t.px = px;
  if (t.text.empty()) return &t;
  TTF_Font* font = Font(px);
  if (!font) return &t;
  // Rendered white so the tint alone sets the colour; one picture then serves both the outline and
  // the fill.
  SDL_Surface* s = TTF_RenderUTF8_Blended(font, t.text.c_str(), SDL_Color{255, 255, 255, 255});
  if (!s) return &t;
  t.picture = Picture::FromSurface(s);
  SDL_FreeSurface(s);
  return &t;
}

// A first request for 80x20 in frame 10 is noted and returns null; the same size in frame 11 makes
// the scaled copy. The outline asks several times in one frame, which is why the frame number is
// compared too. A size that changes every frame never pays for scaling here.
const Picture* Renderer::TextAt(Text& t, int w, int h) {
  if (w == t.picture.w() && h == t.picture.h()) return &t.picture;
  if (w == t.scaled.w() && h == t.scaled.h()) return &t.scaled;
  if (w == t.asked_w && h == t.asked_h && t.asked_frame != frame_no_) {
    t.scaled = t.picture.Scaled(w, h);
    return t.scaled.empty() ? nullptr : &t.scaled;
  }
  if (w != t.asked_w || h != t.asked_h) {
    t.scaled = {};
    t.asked_w = w;
    t.asked_h = h;
    t.asked_frame = frame_no_;
  }
  return nullptr;
}

// BlendByHand reads clipping_ and clip_, so every clip change has to go through here to keep both
// ways of drawing alike.
void Renderer::SetClip(const SDL_Rect* r) {
  if (!r && !clipping_) return;
  if (r && clipping_ && r->x == clip_.x && r->y == clip_.y && r->w == clip_.w && r->h == clip_.h) return;
  clipping_ = r != nullptr;
  if (r) clip_ = *r;
  SDL_RenderSetClipRect(sdl_, r);
}

void Renderer::DrawSides() {
  const float w = static_cast<float>(frame_.width_px), h = static_cast<float>(frame_.height_px);
  const Color c = kSideBandColor;
  ForEachSideBand(frame_, [&](float x, float bw, float alpha) {
    SDL_SetRenderDrawColor(sdl_, Byte(c.r), Byte(c.g), Byte(c.b), Byte(alpha));
    // The right band mirrors the left: with w = 1000, x = 0 and bw = 50 it starts at 950.
    SDL_FRect left{x, 0, bw, h}, right{w - x - bw, 0, bw, h};
    SDL_RenderFillRectF(sdl_, &left);
    SDL_RenderFillRectF(sdl_, &right);
  });
}

// Draws into whichever target is current: the screen, or a bake started by DrawBaked. dst is in
// that target's pixels.
void Renderer::DrawSliced(const Tex& t, const SDL_FRect& dst, float px_per_unit) {
  SlicePiece pieces[9];
  const int n = NineSlice(t.w, t.h, dst, px_per_unit, pieces);
  for (int i = 0; i < n; ++i) SDL_RenderCopy(sdl_, t.tex, &pieces[i].src, &pieces[i].dst);
}

void Renderer::DrawLabel(const TextLabel& label, const UIElement& e, float alpha) {
  float ppu = frame_.px_per_unit;
  // The font size leaves out the element's scale, so an animated label reuses its picture instead
  // of being rendered for every step.
  int px = std::max(kMinTextPx, static_cast<int>(std::lround(label.fontSize * ppu)));
  Text* text = TextFor(label, px);
  if (!text || text->picture.empty()) return;
  // Drawn at the label's own size, then scaled by its animation, and shrunk to fit its rect.
  float sx = std::abs(e.scale.x), sy = std::abs(e.scale.y);
  float tw = static_cast<float>(text->picture.w()) * sx, th = static_cast<float>(text->picture.h()) * sy;
  float rect_w = e.size.x * ppu;
  const float fit = TextFit(tw, rect_w, px);
  tw *= fit;
  th *= fit;
  Vector2 c = frame_.ToPixels(e.center);
  float x = c.x - tw * 0.5f;
  // With c.x = 300, rect_w = 200 and tw = 80, left starts at 200, centre at 260 and right at 320.
  if (label.align == TextLabel::kLeft) x = c.x - rect_w * 0.5f;
  if (label.align == TextLabel::kRight) x = c.x + rect_w * 0.5f - tw;
  SDL_FRect dst{x, c.y - th * 0.5f, tw, th};
  Color col = label.color;
  col.a *= alpha;
  auto copy = [&](const SDL_FRect& d, Color tint) {
    // The software renderer scales to the size with its fractions cut off.
    const Picture* p = target_ ? TextAt(*text, static_cast<int>(d.w), static_cast<int>(d.h)) : nullptr;
    if (p && BlendByHand(*p, d, tint)) return;
    // Made from the unscaled picture, so one texture serves all sizes and SDL does the scaling.
    if (SDL_Texture* tex = TextureOf(text->picture, &text->tex)) {
      Tint(tex, tint);
      SDL_RenderCopyF(sdl_, tex, nullptr, &d);
    }
  };
  if (label.outline) {
    // Eight copies, 45 degrees apart, drawn before the fill so they lie under it. The offset is 5%
    // of the text size but at least 1.5 pixels: 2 at 40 px, 1.5 at 20 px.
    float o = std::max(1.5f, static_cast<float>(px) * 0.05f);
    for (int i = 0; i < 8; ++i) {
      float a = static_cast<float>(i) * 0.785398f;
      SDL_FRect d = dst;
      d.x += std::cos(a) * o;
      d.y += std::sin(a) * o;
      copy(d, Color{0.04f, 0.03f, 0.1f, col.a * 0.85f});
    }
  }
  copy(dst, col);
}

void Renderer::DrawUI(Scene& scene) {
  layout_.Compute(scene, frame_);
  const float ppu = frame_.px_per_unit;
  const auto& elements = layout_.elements();
  const SDL_Rect whole{0, 0, frame_.width_px, frame_.height_px};
  child_clips_.resize(elements.size());
  for (size_t i = 0; i < elements.size(); ++i) {
    const UIElement& e = elements[i];
    Vector2 c = frame_.ToPixels(e.center);
    float w = std::abs(e.size.x) * ppu, h = std::abs(e.size.y) * ppu;
    SDL_FRect dst{c.x - w * 0.5f, c.y - h * 0.5f, w, h};
    // Cut to every clipping ancestor; the element itself is cut only by those above it.
    const SDL_Rect clip = e.parent >= 0 ? child_clips_[static_cast<size_t>(e.parent)] : whole;
    // Stored before the skip below, because children look it up even when this element is not
    // drawn.
    child_clips_[i] = e.rect && e.rect->clip ? Intersection(clip, SnapToPixels(dst)) : clip;
    if (e.alpha <= 0.004f || clip.w <= 0 || clip.h <= 0) continue;
    const bool cut = clip.x > 0 || clip.y > 0 || clip.x + clip.w < whole.w || clip.y + clip.h < whole.h;
    SetClip(cut ? &clip : nullptr);
    if (auto* img = e.object->GetComponent<Image>()) {
      Color col = img->color;
      col.a *= e.alpha;
      if (col.a > 0.004f) {
        if (const Tex* t = SpriteTex(img->sprite)) {
          // The smaller of the two scales is used for the borders. 0 tells DrawBaked that the
          // picture is not sliced.
          const float slice_ppu = img->sliced ? ppu * std::min(std::abs(e.scale.x), std::abs(e.scale.y)) : 0;
          if (!DrawBaked(img->sprite, *t, col, dst, 0, 0, slice_ppu)) {
            Tint(t->tex, col);
            if (img->sliced) DrawSliced(*t, dst, slice_ppu);
            else SDL_RenderCopyF(sdl_, t->tex, nullptr, &dst);
          }
        } else if (!img->sprite) {
          // Only an image that names no sprite becomes a plain rectangle; one whose texture is
          // unavailable draws nothing.
          SDL_SetRenderDrawColor(sdl_, Byte(col.r), Byte(col.g), Byte(col.b), Byte(col.a));
          SDL_RenderFillRectF(sdl_, &dst);
        }
      }
    }
    // After the image, so a label on the same object lies over it.
    if (auto* label = e.object->GetComponent<TextLabel>()) DrawLabel(*label, e, e.alpha);
  }
  // SDL keeps its clip between frames, and the world is drawn next without setting one.
  SetClip(nullptr);
}

}  // namespace zt

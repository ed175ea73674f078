/*
 * Draws one frame in a fixed order: the world, the side bands, the user interface, then a sweep of
 * cached pictures that have gone unused. The background clear is put off until something needs it,
 * so an opaque floor that covers the view can take its place. Sprite textures load on first use.
 * On top of them sit two caches, one laid-out floor and the baked copies of scaled or turned
 * pictures, and the frame counter decides when a copy is worth making and when it is dropped. With
 * a software target, baked pictures are blended straight into the surface, and SDL draws whatever
 * that path declines.
 */
#include "frontend/sdl/renderer.h"

#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "engine/runtime.h"
#include "engine/scene.h"
#include "platform/particles.h"
#include "platform/render.h"
#include "platform/ui.h"

namespace zt {

namespace {

// Pictures, drawing surfaces and baked copies share one pixel order.
constexpr Uint32 kPixelFormat = SDL_PIXELFORMAT_ARGB8888;

// Reads pixels as 32-bit values, so the surface must already be in a four-byte format; SpriteTex
// converts before it calls this. A format without an alpha mask counts as opaque without a scan.
bool AllOpaque(const SDL_Surface* s) {
  if (!s->format->Amask) return true;
  for (int y = 0; y < s->h; ++y) {
    // Rows are stepped by pitch, since a surface may pad its rows beyond w * 4 bytes.
    const auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s->pixels) + y * s->pitch);
    for (int x = 0; x < s->w; ++x)
      if ((row[x] & s->format->Amask) != s->format->Amask) return false;
  }
  return true;
}

// Baked copies not asked for in this many frames give their memory back.
constexpr uint64_t kBakeKeepFrames = 120;

}  // namespace

SDL_Surface* NewDrawingSurface(int w, int h) { return SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, kPixelFormat); }

// An xor-then-multiply hash fed one whole field at a time. The cast to uint32_t stops a negative
// field from sign-extending over the upper half of h. Equality is compared on BakeKey itself, so a
// field left out here would only cost collisions, not wrong matches.
size_t Renderer::BakeHash::operator()(const BakeKey& k) const {
  size_t h = 1469598103934665603ull;
  for (int v : {k.sprite, k.w4, k.h4, k.angle100, k.flip, k.slice4}) h = (h ^ static_cast<uint32_t>(v)) * 1099511628211ull;
  return h;
}

// Clamped before the cast, because 1.2 would otherwise become 306 and wrap to 50. Halves round up:
// 0.5 gives 127.5, stored as 128.
Uint8 Renderer::Byte(float v) { return static_cast<Uint8>(std::lround(mathf::Clamp01(v) * 255.0f)); }

std::string FindFont(const std::string& assets_dir) {
  namespace fs = std::filesystem;
  // With an error code these calls do not throw; a path that cannot be examined counts as absent.
  std::error_code ec;
  const char* name = "DejaVuSans-Bold.ttf";
  // The build and the installation both keep fonts/ next to assets/.
  fs::path assets = fs::absolute(fs::path(assets_dir), ec).lexically_normal();
  // A trailing slash leaves an empty last component, and the parent would then be the assets
  // folder itself. "/opt/game/assets/" is first cut to "/opt/game/assets", so the lookup below
  // goes to "/opt/game/fonts".
  if (assets.filename().empty()) assets = assets.parent_path();
  for (const fs::path& p : {assets.parent_path() / "fonts" / name, fs::path("/usr/share/fonts/truetype/dejavu") / name})
    if (fs::exists(p, ec)) return p.string();
  return {};
}

Renderer::Renderer(SDL_Renderer* sdl, Runtime& runtime, std::string font_path)
    : sdl_(sdl), runtime_(runtime), font_path_(std::move(font_path)) {
  // Filled rectangles follow this mode. Without it the alpha of side bands, plain panels and
  // pictureless particles would be ignored.
  SDL_SetRenderDrawBlendMode(sdl_, SDL_BLENDMODE_BLEND);
  SDL_RendererInfo info{};
  // Baking pays off where the processor scales and turns every picture itself.
  software_ = SDL_GetRendererInfo(sdl_, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) &&
              SDL_RenderTargetSupported(sdl_);
  // Setting the flag here makes Font return null at once, so an empty path is never opened and
  // nothing more is logged.
  if (font_path_.empty()) {
    runtime_.Log("frontend: no font found, labels are not drawn");
    font_failed_ = true;
  }
}

// Has to run while sdl_ and SDL_ttf are still alive, since the textures belong to that renderer
// and the fonts to the library.
Renderer::~Renderer() {
  for (Tex& t : sprites_)
    if (t.tex) SDL_DestroyTexture(t.tex);
  for (auto& [_, b] : baked_)
    if (b.tex.tex) SDL_DestroyTexture(b.tex.tex);
  if (floor_.tex.tex) SDL_DestroyTexture(floor_.tex.tex);
  for (auto& [_, text] : texts_)
    if (text.tex) SDL_DestroyTexture(text.tex);
  for (auto& [_, f] : fonts_) TTF_CloseFont(f);
}

// Null means no sprite, or one whose texture could not be made. The result points into sprites_,
// so it holds only until a call with a higher id makes the vector grow. Throws LoadError when the
// file cannot be read.
const Renderer::Tex* Renderer::SpriteTex(Sprite s) {
  if (!s) return nullptr;
  size_t id = static_cast<size_t>(s.id);
  if (id >= sprites_.size()) {
    sprites_.resize(id + 1);
    sprite_tried_.resize(id + 1, false);
  }
  if (!sprite_tried_[id]) {
    // Marked before the load, so each file is read at most once: after a throw or a failed
    // texture, later calls return null.
    sprite_tried_[id] = true;
    std::string path = runtime_.SpritePath(s);
    SDL_Surface* surf = IMG_Load(path.c_str());
    // A failed conversion leaves surf null and ends in the same refusal as an unreadable file.
    if (surf && surf->format->format != kPixelFormat) {
      SDL_Surface* conv = SDL_ConvertSurfaceFormat(surf, kPixelFormat, 0);
      SDL_FreeSurface(surf);
      surf = conv;
    }
    if (surf) {
      Tex& t = sprites_[id];
      t.tex = SDL_CreateTextureFromSurface(sdl_, surf);
      t.w = surf->w;
      t.h = surf->h;
      t.opaque = AllOpaque(surf);
      SDL_FreeSurface(surf);
      if (t.tex) {
        SDL_SetTextureBlendMode(t.tex, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(t.tex, SDL_ScaleModeLinear);
      }
    } else {
      // Drawn invisible, the car would be a fault nobody sees: refuse, as for a missing file.
      throw LoadError(path + ": cannot be read as a picture (" + IMG_GetError() + ")");
    }
  }
  return sprites_[id].tex ? &sprites_[id] : nullptr;
}

// The caller owns the slot: a texture already there is returned as it is, and an empty picture
// leaves it null. Whoever holds the slot destroys the texture.
SDL_Texture* Renderer::TextureOf(const Picture& picture, SDL_Texture** tex) {
  if (*tex || picture.empty()) return *tex;
  *tex = SDL_CreateTexture(sdl_, kPixelFormat, SDL_TEXTUREACCESS_STATIC, picture.w(), picture.h());
  if (!*tex) return nullptr;
  SDL_UpdateTexture(*tex, nullptr, picture.pixels().data(), picture.w() * 4);
  SDL_SetTextureBlendMode(*tex, SDL_BLENDMODE_BLEND);
  SDL_SetTextureScaleMode(*tex, SDL_ScaleModeLinear);
  return *tex;
}

// True means nothing is left for the caller to draw, which includes a picture wholly outside the
// view. It declines while a render target is set, because target_ is then not where SDL is
// drawing.
bool Renderer::BlendByHand(const Picture& p, const SDL_FRect& dst, Color c) {
  if (!target_ || p.empty() || SDL_GetRenderTarget(sdl_)) return false;
  // The software renderer's own rounding: it cuts the fractions off, then copies pixel
  // for pixel if that leaves the picture's size.
  const int x = static_cast<int>(dst.x), y = static_cast<int>(dst.y);
  // Compared after cutting: a dst 40.9 wide matches a picture 40 wide, and one 41.0 wide does not.
  if (static_cast<int>(dst.w) != p.w() || static_cast<int>(dst.h) != p.h()) return false;
  const SDL_FRect view{0, 0, static_cast<float>(target_->w), static_cast<float>(target_->h)};
  if (!SDL_HasIntersectionF(&dst, &view)) return true;
  SDL_RenderFlush(sdl_);  // what SDL still has queued goes under this
  p.BlendOnto(target_, x, y, SDL_Color{Byte(c.r), Byte(c.g), Byte(c.b), Byte(c.a)}, clipping_ ? &clip_ : nullptr);
  return true;
}

// SDL keeps these values on the texture until they are set again, so every copy has to be preceded
// by its own tint.
void Renderer::Tint(SDL_Texture* t, Color c) {
  SDL_SetTextureColorMod(t, Byte(c.r), Byte(c.g), Byte(c.b));
  SDL_SetTextureAlphaMod(t, Byte(c.a));
}

// The counter moves first because every cache compares against it. frame_ must be computed before
// DrawSides and DrawUI, which both read it.
void Renderer::Draw(Scene& scene, SDL_Surface* target) {
  ++frame_no_;
  target_ = software_ && Picture::CanBlendInto(target) ? target : nullptr;
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(sdl_, &w, &h);
  Canvas* canvas = scene.FindComponent<Canvas>();
  frame_ = ComputeCanvasFrame(w, h, canvas ? canvas->reference : Vector2{1080, 1920});
  DrawWorld(scene, w, h);
  DrawSides();
  DrawUI(scene);
  SweepBaked();
  // Labels that were not drawn this frame (hidden, destroyed) give their textures back.
  for (auto it = texts_.begin(); it != texts_.end();) {
    // A label last drawn in frame 10 loses its entry in frame 131. The label pointer is only a key
    // here and is never followed, so the label may already be gone.
    if (it->second.used + 120 < frame_no_) {
      if (it->second.tex) SDL_DestroyTexture(it->second.tex);
      it = texts_.erase(it);
    } else {
      ++it;
    }
  }
}

void Renderer::DrawWorld(Scene& scene, int w, int h) {
  Camera* cam = scene.FindComponent<Camera>();
  Color bg = cam ? cam->background : Color{0, 0, 0, 1};
  clear_color_ = {Byte(bg.r), Byte(bg.g), Byte(bg.b), 255};
  clear_pending_ = true;
  // Runs on every way out, including no camera, nothing to draw, or a LoadError from SpriteTex, so
  // the last frame never shows through. After a floor that stood in for the clear it does nothing.
  struct ClearAtEnd {
    Renderer* r;
    ~ClearAtEnd() { r->ClearOnce(); }
  } clear_at_end{this};
  if (!cam) return;
  const WorldView view = ViewOf(*cam, w, h);
  GatherDrawItems(scene, items_);

  for (const DrawItem& it : items_) {
    // The flag tells which type `what` points to, so it must be checked before either cast.
    if (it.particles) {
      ClearOnce();
      auto* pe = static_cast<const ParticleEmitter*>(it.what);
      const Tex* t = SpriteTex(pe->sprite);
      ForEachParticle(*pe, view, [&](float l, float top, float size, Color c) {
        SDL_FRect dst{l, top, size, size};
        if (t) {
          Tint(t->tex, c);
          SDL_RenderCopyF(sdl_, t->tex, nullptr, &dst);
        } else {
          SDL_SetRenderDrawColor(sdl_, Byte(c.r), Byte(c.g), Byte(c.b), Byte(c.a));
          SDL_RenderFillRectF(sdl_, &dst);
        }
      });
      continue;
    }
    auto* sr = static_cast<const SpriteRenderer*>(it.what);
    const Color c = sr->finalColor();
    // Tested before SpriteTex, so a sprite that is still invisible does not load its file.
    if (SeeThrough(c)) continue;
    const Tex* t = SpriteTex(sr->sprite);
    if (sr->tiled && t) {
      // An opaque floor over the whole view is the background itself (DrawFloor decides).
      if (DrawTiled(*sr, *t, c, view)) continue;
      // Not earlier: DrawTiled must first have the chance to do without the clear.
      ClearOnce();
      Tint(t->tex, c);
      ForEachTile(*sr, view, [&](float l, float top, float tw, float th) {
        SDL_FRect dst{l, top, tw, th};
        SDL_RenderCopyF(sdl_, t->tex, nullptr, &dst);
      });
      continue;
    }
    ClearOnce();
    SpriteOnScreen on;
    if (!PlaceSprite(*sr, view, on)) continue;
    SDL_FRect dst{on.centre.x - on.w * 0.5f, on.centre.y - on.h * 0.5f, on.w, on.h};
    const int flip = (on.flip_x ? SDL_FLIP_HORIZONTAL : 0) | (on.flip_y ? SDL_FLIP_VERTICAL : 0);
    if (t) {
      if (DrawBaked(sr->sprite, *t, c, dst, on.angle, flip, 0)) continue;
      Tint(t->tex, c);
      // Whole turns such as 360 or -720 count as unturned and take the plain copy.
      if (flip == 0 && std::fmod(on.angle, 360.0f) == 0) SDL_RenderCopyF(sdl_, t->tex, nullptr, &dst);
      else SDL_RenderCopyExF(sdl_, t->tex, nullptr, &dst, on.angle, nullptr, static_cast<SDL_RendererFlip>(flip));
    } else {
      SDL_SetRenderDrawColor(sdl_, Byte(c.r), Byte(c.g), Byte(c.b), Byte(c.a));
      SDL_RenderFillRectF(sdl_, &dst);
    }
  }
}

bool Renderer::DrawTiled(const SpriteRenderer& sr, const Tex& t, Color c, const WorldView& view) {
  const Transform& tr = sr.transform();
  const Vector3 p = tr.position(), scale = tr.lossyScale();
  const WorldView::Box shown = view.Shown(p.x, p.y, sr.size.x * scale.x, sr.size.y * scale.y);
  if (shown.empty()) return true;
  const float tx0 = std::floor(shown.x0), ty_top = std::ceil(shown.y1) - 1;
  const Vector2 corner = view.ToScreen(tx0, ty_top + 1);
  const int cols = static_cast<int>(std::ceil(shown.x1) - tx0);
  const int rows = static_cast<int>(ty_top + 1 - std::floor(shown.y0));
  return DrawFloor(t, sr.sprite, c, view.k, cols, rows, corner.x, corner.y);
}

// On success the new texture is left as the render target and `source` is left unblended. The
// caller must restore both: the target from *before, the source to SDL_BLENDMODE_BLEND. On null
// nothing has changed and *before is not written.
SDL_Texture* Renderer::BeginBake(int w, int h, SDL_Texture* source, SDL_Texture** before) {
  SDL_Texture* tex = SDL_CreateTexture(sdl_, kPixelFormat, SDL_TEXTUREACCESS_TARGET, w, h);
  if (!tex) return nullptr;
  *before = SDL_GetRenderTarget(sdl_);
  SDL_SetRenderTarget(sdl_, tex);
  SDL_SetRenderDrawColor(sdl_, 0, 0, 0, 0);
  SDL_RenderClear(sdl_);
  // The source may still carry the tint of its last draw. Copies are baked untinted and take their
  // colour when drawn.
  SDL_SetTextureColorMod(source, 255, 255, 255);
  SDL_SetTextureAlphaMod(source, 255);
  // Copied, not blended, onto the clear picture: its edges keep their own transparency.
  SDL_SetTextureBlendMode(source, SDL_BLENDMODE_NONE);
  return tex;
}

bool Renderer::DrawFloor(const Tex& t, Sprite s, Color c, float k, int cols, int rows, float left_px, float top_px) {
  if (!SDL_RenderTargetSupported(sdl_) || k < 1) return false;
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(sdl_, &w, &h);
  // Enough tiles for the view and a partly shown one on each side.
  const int nx = static_cast<int>(std::ceil(static_cast<float>(w) / k)) + 2;
  const int ny = static_cast<int>(std::ceil(static_cast<float>(h) / k)) + 2;
  // With an output of 540x960 and k = 100 the copy holds 8 by 12 tiles. A request for more than it
  // holds goes back to tile-by-tile drawing.
  if (cols > nx || rows > ny) return false;
  // Scrolling reuses the copy; another sprite, scale or output size lays it out again.
  if (!floor_.tex.tex || floor_.sprite != s.id || floor_.k != k || floor_.w != w || floor_.h != h) {
    if (floor_.tex.tex) SDL_DestroyTexture(floor_.tex.tex);
    // Emptied before the bake, so a failed BeginBake does not leave a destroyed texture in the
    // cache.
    floor_ = {};
    const int cw = static_cast<int>(std::floor(static_cast<float>(nx) * k)) + 1;
    const int ch = static_cast<int>(std::floor(static_cast<float>(ny) * k)) + 1;
    SDL_Texture* before = nullptr;
    SDL_Texture* tex = BeginBake(cw, ch, t.tex, &before);
    if (!tex) return false;
    // The same whole-pixel edges the tiles get on screen, so neighbours leave no seams.
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i) {
        // With k = 10.5, tile 0 covers pixels 0 to 10 and tile 1 covers 10 to 21: neighbours
        // overlap by a pixel rather than leave a gap.
        float l = std::floor(static_cast<float>(i) * k), top = std::floor(static_cast<float>(j) * k);
        SDL_FRect dst{l, top, std::floor(static_cast<float>(i) * k + k) + 1 - l,
                      std::floor(static_cast<float>(j) * k + k) + 1 - top};
        SDL_RenderCopyF(sdl_, t.tex, nullptr, &dst);
      }
    SDL_SetTextureBlendMode(t.tex, SDL_BLENDMODE_BLEND);
    SDL_SetRenderTarget(sdl_, before);
    floor_ = {{tex, cw, ch, t.opaque}, s.id, k, w, h};
  }
  const Tex& f = floor_.tex;
  const float l = std::floor(left_px), top = std::floor(top_px);
  SDL_Rect src{0, 0, std::min(f.w, static_cast<int>(std::floor(static_cast<float>(cols) * k)) + 1),
               std::min(f.h, static_cast<int>(std::floor(static_cast<float>(rows) * k)) + 1)};
  SDL_FRect dst{l, top, static_cast<float>(src.w), static_cast<float>(src.h)};
  // An opaque floor at full strength replaces what is under it: a plain copy, and over
  // the whole view no clearing before it.
  const bool replaces = f.opaque && c.a >= 1;
  if (!replaces || l > 0 || top > 0 || l + dst.w < static_cast<float>(w) || top + dst.h < static_cast<float>(h))
    ClearOnce();
  // The floor now stands in for the clear. Were this still set, the next ClearOnce would wipe the
  // floor away.
  clear_pending_ = false;
  SDL_SetTextureBlendMode(f.tex, replaces ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
  Tint(f.tex, c);
  SDL_RenderCopyF(sdl_, f.tex, &src, &dst);
  return true;
}

bool Renderer::DrawBaked(Sprite s, const Tex& t, Color c, const SDL_FRect& dst, double angle, int flip,
                         float slice_ppu) {
  if (!software_ || dst.w < 1 || dst.h < 1 || dst.w > 4096 || dst.h > 4096) return false;
  double turn = std::fmod(angle, 360.0);
  if (turn < 0) turn += 360.0;
  // Sizes are keyed in quarter pixels and angles in hundredths of a degree, so widths 50.30 and
  // 50.35 share a copy (both 201). The modulo folds 359.997 degrees, which rounds to 36000, onto
  // 0. Colour is left out because it is applied at drawing.
  BakeKey key{s.id,
              static_cast<int>(std::lround(dst.w * 4)),
              static_cast<int>(std::lround(dst.h * 4)),
              static_cast<int>(std::lround(turn * 100)) % 36000,
              flip,
              static_cast<int>(std::lround(slice_ppu * 4))};
  Baked& b = baked_[key];
  // A first request in frame 10 is only noted, and a second one in frame 10 changes nothing; a
  // request in a later frame bakes.
  if (!b.tex.tex && b.picture.empty()) {
    // Only what looks the same in two frames is baked: a picture that turns or grows
    // every frame would cost a bake each time.
    const bool again = b.asked_before && b.seen != frame_no_;
    b.asked_before = true;
    b.seen = frame_no_;
    if (!again) return false;
    const double rad = turn * 3.14159265358979 / 180.0;
    const double cs = std::abs(std::cos(rad)), sn = std::abs(std::sin(rad));
    // The box that holds the turned rectangle, with two extra pixels for smoothed edges. 100x20 at
    // 30 degrees gives 99x70.
    const int bw = static_cast<int>(std::ceil(dst.w * cs + dst.h * sn)) + 2;
    const int bh = static_cast<int>(std::ceil(dst.w * sn + dst.h * cs)) + 2;
    SDL_Texture* before = nullptr;
    SDL_Texture* tex = BeginBake(bw, bh, t.tex, &before);
    if (!tex) return false;
    SDL_FRect inner{(static_cast<float>(bw) - dst.w) * 0.5f, (static_cast<float>(bh) - dst.h) * 0.5f, dst.w, dst.h};
    if (slice_ppu > 0) DrawSliced(t, inner, slice_ppu);
    else if (flip == 0 && turn == 0) SDL_RenderCopyF(sdl_, t.tex, nullptr, &inner);
    else SDL_RenderCopyExF(sdl_, t.tex, nullptr, &inner, turn, nullptr, static_cast<SDL_RendererFlip>(flip));
    SDL_SetTextureBlendMode(t.tex, SDL_BLENDMODE_BLEND);
    // A turned wall fills a thin band of its square: copy only bands of rows that hold
    // something, each as wide as what it holds.
    std::vector<Uint32> px(static_cast<size_t>(bw) * static_cast<size_t>(bh));
    // Must come before the target is switched back, since it reads whatever target is current.
    const bool read = SDL_RenderReadPixels(sdl_, nullptr, kPixelFormat, px.data(), bw * 4) == 0;
    SDL_SetRenderTarget(sdl_, before);
    SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
    b.tex = {tex, bw, bh, false};
    constexpr int kBand = 16;
    for (int y0 = 0; y0 < bh; y0 += kBand) {
      const int y1 = std::min(bh, y0 + kBand);
      // After a good read the range starts empty and grows, so a blank band keeps hi < lo and is
      // skipped. After a failed read it is the full width, so nothing is lost.
      int lo = read ? bw : 0, hi = read ? -1 : bw - 1;
      for (int y = y0; read && y < y1; ++y) {
        const Uint32* row = px.data() + static_cast<size_t>(y) * static_cast<size_t>(bw);
        for (int x = 0; x < bw; ++x)
          if (row[x] >> 24) {
            lo = std::min(lo, x);
            break;
          }
        for (int x = bw - 1; x > hi; --x)
          if (row[x] >> 24) {
            hi = x;
            break;
          }
      }
      if (hi < lo) continue;
      // Neighbouring bands of equal width are copied as one.
      if (!b.pieces.empty() && b.pieces.back().x == lo && b.pieces.back().w == hi - lo + 1 &&
          b.pieces.back().y + b.pieces.back().h == y0)
        b.pieces.back().h += y1 - y0;
      else
        b.pieces.push_back({lo, y0, hi - lo + 1, y1 - y0});
    }
    if (read && target_) {
      // Blended by hand from now on: the texture would only take memory.
      b.picture = Picture(bw, bh, std::move(px));
      SDL_DestroyTexture(tex);
      // Null lets TextureOf build a new texture if SDL has to draw after all. The size in b.tex
      // stays, as the placing below needs it.
      b.tex.tex = nullptr;
    }
  }
  b.seen = frame_no_;
  const float cx = dst.x + dst.w * 0.5f, cy = dst.y + dst.h * 0.5f;
  // Placed on whole pixels so the copy is not resampled: centre 100.3 with width 99 gives 50.8,
  // rounded to 51.
  SDL_FRect at{std::round(cx - static_cast<float>(b.tex.w) * 0.5f), std::round(cy - static_cast<float>(b.tex.h) * 0.5f),
               static_cast<float>(b.tex.w), static_cast<float>(b.tex.h)};
  if (BlendByHand(b.picture, at, c)) return true;
  if (!TextureOf(b.picture, &b.tex.tex)) return false;
  Tint(b.tex.tex, c);
  for (const SDL_Rect& r : b.pieces) {
    SDL_FRect d{at.x + static_cast<float>(r.x), at.y + static_cast<float>(r.y), static_cast<float>(r.w),
                static_cast<float>(r.h)};
    SDL_RenderCopyF(sdl_, b.tex.tex, &r, &d);
  }
  return true;
}

// Looks only every 60th frame, so an entry goes 121 to 180 frames after its last request. This
// also removes entries noted once and never baked, such as the passing angles of a turning sprite.
void Renderer::SweepBaked() {
  if (frame_no_ % 60 != 0) return;
  for (auto it = baked_.begin(); it != baked_.end();) {
    if (it->second.seen + kBakeKeepFrames < frame_no_) {
      if (it->second.tex.tex) SDL_DestroyTexture(it->second.tex.tex);
      it = baked_.erase(it);
    } else {
      ++it;
    }
  }
}

// Anything in the world that draws must call this first; only the first call in a frame clears.
void Renderer::ClearOnce() {
  if (!clear_pending_) return;
  clear_pending_ = false;
  SDL_SetRenderDrawColor(sdl_, clear_color_.r, clear_color_.g, clear_color_.b, clear_color_.a);
  SDL_RenderClear(sdl_);
}

}  // namespace zt

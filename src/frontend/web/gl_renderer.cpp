/*
 * Draws a scene with WebGL as one stream of coloured, textured quads in pixels, counted from the
 * top left. Draw sets the GL state, then paints world, side bands and user interface in that
 * order, so later things cover earlier ones. Every shape ends in Quad, which gathers vertices
 * until the texture changes or the batch is full; a clip change or a new text texture also forces
 * a Flush. Sprite textures stay until the renderer is destroyed, while text textures are dropped
 * after going unused for a while.
 */
#include "frontend/web/gl_renderer.h"

#include <algorithm>
#include <cmath>

#include "engine/runtime.h"
#include "engine/scene.h"
#include "frontend/web/page.h"
#include "platform/particles.h"
#include "platform/render.h"
#include "platform/ui.h"

namespace zt {

namespace {

// Four vertices a quad makes 32768, so the highest index, 32767, fits the 16-bit index buffer.
// Raising this past 16384 would wrap the indices.
constexpr int kMaxQuads = 8192;

uint8_t Byte(float v) { return static_cast<uint8_t>(std::lround(mathf::Clamp01(v) * 255.0f)); }

// Compile status is not read here; a shader that failed to compile makes the link fail, and the
// constructor logs that.
GLuint Compile(GLenum kind, const char* source) {
  GLuint s = glCreateShader(kind);
  glShaderSource(s, 1, &source, nullptr);
  glCompileShader(s);
  return s;
}

const char* kVertexShader = R"(
attribute vec2 a_pos;
attribute vec2 a_uv;
attribute vec4 a_color;
uniform vec2 u_view;
varying vec2 v_uv;
varying vec4 v_color;
void main() {
  v_uv = a_uv;
  v_color = a_color;
  gl_Position = vec4(a_pos.x / u_view.x * 2.0 - 1.0, 1.0 - a_pos.y / u_view.y * 2.0, 0.0, 1.0);
})";

const char* kFragmentShader = R"(
precision mediump float;
uniform sampler2D u_tex;
varying vec2 v_uv;
varying vec4 v_color;
void main() { gl_FragColor = texture2D(u_tex, v_uv) * v_color; })";

// The rules the window draws the user interface by (frontend/sdl/draw_rules), kept the
// same here: whole-pixel edges shared by neighbouring slice pieces and clips, and no text
// smaller than 13 font pixels.
constexpr int kMinTextPx = 13;
int Px(float v) { return static_cast<int>(std::lround(v)); }

GlRenderer::PixelRect Snap(float x, float y, float w, float h) {
  const int x0 = Px(x), y0 = Px(y), x1 = Px(x + w), y1 = Px(y + h);
  return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

// Rectangles that only touch or lie apart give zero width and height, which DrawUI takes as
// nothing to draw.
GlRenderer::PixelRect Intersect(const GlRenderer::PixelRect& a, const GlRenderer::PixelRect& b) {
  const int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  const int x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
  if (x1 <= x0 || y1 <= y0) return {x0, y0, 0, 0};
  return {x0, y0, x1 - x0, y1 - y0};
}

// Gives the factor that shrinks text to its rect, but not past the smallest font size. Text 200
// wide in a rect of 100 at 20 font pixels wants 0.5 but gets 13 / 20 = 0.65, so it still sticks
// out. An empty rect leaves the text unscaled.
float TextFit(float text_w, float rect_w, int font_px) {
  if (text_w <= rect_w || rect_w <= 0 || text_w <= 0) return 1;
  const float floor_fit = std::min(1.0f, static_cast<float>(kMinTextPx) / static_cast<float>(std::max(font_px, 1)));
  return std::max(rect_w / text_w, floor_fit);
}

}  // namespace

GlRenderer::GlRenderer(Runtime& runtime) : runtime_(runtime) {
  program_ = glCreateProgram();
  glAttachShader(program_, Compile(GL_VERTEX_SHADER, kVertexShader));
  glAttachShader(program_, Compile(GL_FRAGMENT_SHADER, kFragmentShader));
  // Locations must be bound before linking to take effect; Draw relies on 0, 1 and 2 for its
  // attribute pointers.
  glBindAttribLocation(program_, 0, "a_pos");
  glBindAttribLocation(program_, 1, "a_uv");
  glBindAttribLocation(program_, 2, "a_color");
  glLinkProgram(program_);
  GLint linked = 0;
  glGetProgramiv(program_, GL_LINK_STATUS, &linked);
  if (!linked) runtime_.Log("frontend: the WebGL shaders do not link");
  u_view_ = glGetUniformLocation(program_, "u_view");
  u_tex_ = glGetUniformLocation(program_, "u_tex");

  glGenBuffers(1, &buffer_);
  glGenBuffers(1, &index_buffer_);
  // Each quad is two triangles, 0-1-2 and 0-2-3, over its four corners. The pattern never changes,
  // so it is uploaded once and Flush only sends vertices.
  std::vector<uint16_t> indices(static_cast<size_t>(kMaxQuads) * 6);
  for (int q = 0; q < kMaxQuads; ++q) {
    const uint16_t b = static_cast<uint16_t>(q * 4);
    const uint16_t six[6] = {b, static_cast<uint16_t>(b + 1), static_cast<uint16_t>(b + 2), b,
                             static_cast<uint16_t>(b + 2), static_cast<uint16_t>(b + 3)};
    std::copy(six, six + 6, indices.begin() + q * 6);
  }
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, index_buffer_);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * 2), indices.data(), GL_STATIC_DRAW);

  // Untextured rectangles sample one white texel.
  const uint8_t white[4] = {255, 255, 255, 255};
  glGenTextures(1, &white_.id);
  glBindTexture(GL_TEXTURE_2D, white_.id);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
  // The default minifying filter expects mipmaps; without this the single-level texture would be
  // incomplete and sample as black.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  white_.w = white_.h = 1;
  vertices_.reserve(static_cast<size_t>(kMaxQuads) * 4);
}

GlRenderer::~GlRenderer() {
  for (Tex& t : sprites_)
    if (t.id) glDeleteTextures(1, &t.id);
  for (auto& [_, text] : texts_)
    if (text.tex.id) glDeleteTextures(1, &text.tex.id);
  glDeleteTextures(1, &white_.id);
  glDeleteBuffers(1, &buffer_);
  glDeleteBuffers(1, &index_buffer_);
  glDeleteProgram(program_);
}

// Sprite ids index the cache directly, growing it on demand. Null means either no sprite or a
// picture that did not load.
const GlRenderer::Tex* GlRenderer::SpriteTex(Sprite s) {
  if (!s) return nullptr;
  size_t id = static_cast<size_t>(s.id);
  if (id >= sprites_.size()) {
    sprites_.resize(id + 1);
    sprite_tried_.resize(id + 1, false);
  }
  // Marked before loading, so a missing picture is asked for and logged once, not on every frame.
  if (!sprite_tried_[id]) {
    sprite_tried_[id] = true;
    std::string path = runtime_.SpritePath(s);
    Tex& t = sprites_[id];
    t.id = page::ImageTexture(path, t.w, t.h);
    if (!t.id) runtime_.Log("frontend: cannot load " + path);
  }
  return sprites_[id].id ? &sprites_[id] : nullptr;
}

// Cached by the label's address. Text, version and pixel size are compared too, so a changed
// label, or a different one at a reused address, gets a new texture. Empty text keeps an id of 0,
// which DrawLabel skips.
GlRenderer::Text* GlRenderer::TextFor(const TextLabel& label, int px) {
  Text& t = texts_[&label];
  t.used = frame_no_;
  if (t.tex.id && t.version == label.version() && t.px == px && t.text == label.text()) return &t;
  if (t.tex.id) glDeleteTextures(1, &t.tex.id);
  t.tex = {};
  t.text = label.text();
  t.version = label.version();
  t.px = px;
  if (!t.text.empty()) {
    Flush();  // making a texture binds it
    t.tex.id = page::TextTexture(t.text, px, t.tex.w, t.tex.h);
  }
  return &t;
}

// Draws the batch with the current texture and empties it. batch_tex_ is kept, so later quads with
// the same texture simply start the next batch.
void GlRenderer::Flush() {
  if (vertices_.empty()) return;
  glBindTexture(GL_TEXTURE_2D, batch_tex_ ? batch_tex_->id : white_.id);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices_.size() * sizeof(Vertex)), vertices_.data(),
               GL_STREAM_DRAW);
  glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(vertices_.size() / 4 * 6), GL_UNSIGNED_SHORT, nullptr);
  vertices_.clear();
}

// Corners go round the quad, starting at the one that takes u0, v0, to match the index pattern. A
// null texture means plain colour through the white texel.
void GlRenderer::Quad(const Tex* t, const Vector2 (&q)[4], float u0, float v0, float u1, float v1, Color c) {
  if (!t) t = &white_;
  if (t != batch_tex_ || vertices_.size() >= static_cast<size_t>(kMaxQuads) * 4) {
    Flush();
    batch_tex_ = t;
  }
  // Callers give u and v in texels; dividing by the texture size turns them into the 0 to 1 range
  // the sampler wants.
  const float iw = 1.0f / static_cast<float>(t->w), ih = 1.0f / static_cast<float>(t->h);
  const uint8_t r = Byte(c.r), g = Byte(c.g), b = Byte(c.b), a = Byte(c.a);
  vertices_.push_back({q[0].x, q[0].y, u0 * iw, v0 * ih, r, g, b, a});
  vertices_.push_back({q[1].x, q[1].y, u1 * iw, v0 * ih, r, g, b, a});
  vertices_.push_back({q[2].x, q[2].y, u1 * iw, v1 * ih, r, g, b, a});
  vertices_.push_back({q[3].x, q[3].y, u0 * iw, v1 * ih, r, g, b, a});
}

void GlRenderer::Draw(Scene& scene, int w, int h) {
  ++frame_no_;
  Canvas* canvas = scene.FindComponent<Canvas>();
  frame_ = ComputeCanvasFrame(w, h, canvas ? canvas->reference : Vector2{1080, 1920});

  glViewport(0, 0, w, h);
  // glClear obeys the scissor, so a clip left on would keep part of the old frame. clipping_ must
  // be reset with it, as SetClip trusts it to skip work.
  glDisable(GL_SCISSOR_TEST);
  clipping_ = false;
  // With no depth test, the order of the calls alone decides what is on top.
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  // Straight alpha, as the window blends: colour by alpha, and the page stays opaque.
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glUseProgram(program_);
  glUniform2f(u_view_, static_cast<float>(w), static_cast<float>(h));
  glUniform1i(u_tex_, 0);
  glActiveTexture(GL_TEXTURE0);
  // Must be bound before the attribute pointers below, which record the buffer bound at that
  // moment. A vertex is two floats of position, two of texture coordinates at byte 8, and four
  // colour bytes at 16, scaled to 0 to 1.
  glBindBuffer(GL_ARRAY_BUFFER, buffer_);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, index_buffer_);
  glEnableVertexAttribArray(0);
  glEnableVertexAttribArray(1);
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(0));
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(8));
  glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex), reinterpret_cast<void*>(16));
  batch_tex_ = nullptr;

  DrawWorld(scene, w, h);
  DrawSides();
  DrawUI(scene);
  Flush();
  // Runs after the last Flush, since a waiting batch may still need these textures. A label last
  // drawn in frame 10 is dropped in frame 131.
  for (auto it = texts_.begin(); it != texts_.end();) {
    if (it->second.used + 120 < frame_no_) {
      if (it->second.tex.id) glDeleteTextures(1, &it->second.tex.id);
      it = texts_.erase(it);
    } else {
      ++it;
    }
  }
}

// Clears the picture even when there is no camera, then draws the gathered items in list order.
void GlRenderer::DrawWorld(Scene& scene, int w, int h) {
  Camera* cam = scene.FindComponent<Camera>();
  Color bg = cam ? cam->background : Color{0, 0, 0, 1};
  // Goes through Byte so the background rounds exactly as vertex colours do.
  glClearColor(static_cast<float>(Byte(bg.r)) / 255, static_cast<float>(Byte(bg.g)) / 255,
               static_cast<float>(Byte(bg.b)) / 255, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  if (!cam) return;
  const WorldView view = ViewOf(*cam, w, h);
  GatherDrawItems(scene, items_);

  for (const DrawItem& it : items_) {
    if (it.particles) {
      auto* pe = static_cast<const ParticleEmitter*>(it.what);
      const Tex* t = SpriteTex(pe->sprite);
      ForEachParticle(*pe, view, [&](float l, float top, float size, Color c) { Rect(t, l, top, size, size, c); });
      continue;
    }
    auto* sr = static_cast<const SpriteRenderer*>(it.what);
    const Color c = sr->finalColor();
    if (SeeThrough(c)) continue;
    const Tex* t = SpriteTex(sr->sprite);
    // A tiled sprite without a texture falls through and is drawn as one plain rectangle.
    if (sr->tiled && t) {
      ForEachTile(*sr, view, [&](float l, float top, float tw, float th) { Rect(t, l, top, tw, th, c); });
      continue;
    }
    SpriteOnScreen on;
    if (!PlaceSprite(*sr, view, on)) continue;
    const float a = on.angle * 3.14159265f / 180.0f;
    const float cs = std::cos(a), sn = std::sin(a), hx = on.w * 0.5f, hy = on.h * 0.5f;
    const Vector2 s = on.centre;
    // Rotates an offset from the centre; as y points down, a positive angle turns clockwise on
    // screen.
    auto corner = [&](float x, float y) { return Vector2{s.x + x * cs - y * sn, s.y + x * sn + y * cs}; };
    const Vector2 q[4] = {corner(-hx, -hy), corner(hx, -hy), corner(hx, hy), corner(-hx, hy)};
    const float tw = t ? static_cast<float>(t->w) : 1, th = t ? static_cast<float>(t->h) : 1;
    // A flip swaps the texture edges and leaves the corners where they are.
    Quad(t, q, on.flip_x ? tw : 0, on.flip_y ? th : 0, on.flip_x ? 0 : tw, on.flip_y ? 0 : th, c);
  }
}

// Each band is drawn twice, mirrored about the middle: with w = 1000, a band at 0 of width 50 is
// repeated at 950.
void GlRenderer::DrawSides() {
  const float w = static_cast<float>(frame_.width_px), h = static_cast<float>(frame_.height_px);
  ForEachSideBand(frame_, [&](float x, float bw, float alpha) {
    Color c = kSideBandColor;
    c.a = alpha;
    Rect(nullptr, x, 0, bw, h, c);
    Rect(nullptr, w - x - bw, 0, bw, h, c);
  });
}

void GlRenderer::DrawSliced(const Tex& t, float x, float y, float w, float h, float px_per_unit, Color c) {
  // The picture's outer quarter on each side keeps its size; the middle stretches. Each
  // edge is rounded once, so the pieces join without a gap at any scale.
  const int cw = t.w / 4, ch = t.h / 4;
  float dcw = static_cast<float>(cw) * px_per_unit, dch = static_cast<float>(ch) * px_per_unit;
  // Shrinks the corners evenly when two do not fit side by side. Corners of 32 pixels in a width
  // of 40 get 20 / 32 = 0.625, so they become 20 and meet in the middle. The 1.0 floors avoid
  // dividing by zero.
  const float fit = std::min({1.0f, w * 0.5f / std::max(dcw, 1.0f), h * 0.5f / std::max(dch, 1.0f)});
  dcw *= fit;
  dch *= fit;
  const int sx[4] = {0, cw, t.w - cw, t.w}, sy[4] = {0, ch, t.h - ch, t.h};
  int dx[4] = {Px(x), Px(x + dcw), Px(x + w - dcw), Px(x + w)};
  int dy[4] = {Px(y), Px(y + dch), Px(y + h - dch), Px(y + h)};
  // Keeps the edges in order, so rounding or a tiny size cannot make pieces overlap.
  for (int i = 1; i < 4; ++i) {
    dx[i] = std::max(dx[i], dx[i - 1]);
    dy[i] = std::max(dy[i], dy[i - 1]);
  }
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) {
      // Skips empty pieces: a picture under 4 texels wide has no side quarters, and a squeezed one
      // has no middle.
      if (sx[i + 1] <= sx[i] || sy[j + 1] <= sy[j] || dx[i + 1] <= dx[i] || dy[j + 1] <= dy[j]) continue;
      const float x0 = static_cast<float>(dx[i]), x1 = static_cast<float>(dx[i + 1]);
      const float y0 = static_cast<float>(dy[j]), y1 = static_cast<float>(dy[j + 1]);
      const Vector2 q[4] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
      Quad(&t, q, static_cast<float>(sx[i]), static_cast<float>(sy[j]), static_cast<float>(sx[i + 1]),
           static_cast<float>(sy[j + 1]), c);
    }
}

// Text is rasterised at its final font size, at least 13 pixels, so animation scale only stretches
// the quad and needs no new texture.
void GlRenderer::DrawLabel(const TextLabel& label, const UIElement& e, float alpha) {
  float ppu = frame_.px_per_unit;
  int px = std::max(kMinTextPx, static_cast<int>(std::lround(label.fontSize * ppu)));
  Text* text = TextFor(label, px);
  if (!text || !text->tex.id) return;
  // Drawn at the label's own size, then scaled by its animation, and shrunk to fit its rect.
  float sx = std::abs(e.scale.x), sy = std::abs(e.scale.y);
  float tw = static_cast<float>(text->tex.w) * sx, th = static_cast<float>(text->tex.h) * sy;
  float rect_w = e.size.x * ppu;
  const float fit = TextFit(tw, rect_w, px);
  tw *= fit;
  th *= fit;
  Vector2 c = frame_.ToPixels(e.center);
  float x = c.x - tw * 0.5f;
  // Text still too wide after fitting keeps its aligned edge and runs over the other; centred text
  // runs over both.
  if (label.align == TextLabel::kLeft) x = c.x - rect_w * 0.5f;
  if (label.align == TextLabel::kRight) x = c.x + rect_w * 0.5f - tw;
  float y = c.y - th * 0.5f;
  Color col = label.color;
  col.a *= alpha;
  if (label.outline) {
    // The outline is eight dark copies, 45 degrees apart, under the text. Its radius is 5 percent
    // of the font size, at least 1.5 pixels: 40 gives 2, 20 gives 1.5.
    float o = std::max(1.5f, static_cast<float>(px) * 0.05f);
    for (int i = 0; i < 8; ++i) {
      float a = static_cast<float>(i) * 0.785398f;
      Rect(&text->tex, x + std::cos(a) * o, y + std::sin(a) * o, tw, th, Color{0.04f, 0.03f, 0.1f, col.a * 0.85f});
    }
  }
  Rect(&text->tex, x, y, tw, th, col);
}

// Needs parents to come before their children in the layout, because each element reads the clip
// its parent stored earlier in this loop.
void GlRenderer::DrawUI(Scene& scene) {
  layout_.Compute(scene, frame_);
  const float ppu = frame_.px_per_unit;
  const auto& elements = layout_.elements();
  const PixelRect whole{0, 0, frame_.width_px, frame_.height_px};
  child_clips_.resize(elements.size());
  for (size_t i = 0; i < elements.size(); ++i) {
    const UIElement& e = elements[i];
    Vector2 c = frame_.ToPixels(e.center);
    float w = std::abs(e.size.x) * ppu, h = std::abs(e.size.y) * ppu;
    float x = c.x - w * 0.5f, y = c.y - h * 0.5f;
    // Cut to every clipping ancestor; the element itself is cut only by those above it.
    const PixelRect clip = e.parent >= 0 ? child_clips_[static_cast<size_t>(e.parent)] : whole;
    // Stored before the skip below, so children of an invisible element still find a clip for this
    // frame.
    child_clips_[i] = e.rect && e.rect->clip ? Intersect(clip, Snap(x, y, w, h)) : clip;
    if (e.alpha <= 0.004f || clip.w <= 0 || clip.h <= 0) continue;
    // A clip covering the whole canvas counts as none, which spares a scissor change and its
    // Flush.
    const bool cut = clip.x > 0 || clip.y > 0 || clip.x + clip.w < whole.w || clip.y + clip.h < whole.h;
    SetClip(cut ? &clip : nullptr);
    if (auto* img = e.object->GetComponent<Image>()) {
      Color col = img->color;
      col.a *= e.alpha;
      if (col.a > 0.004f) {
        // A sprite that fails to load draws nothing here; only an image with no sprite set becomes
        // a plain rectangle.
        if (const Tex* t = SpriteTex(img->sprite)) {
          // Corners follow the smaller of the two scales, so stretching one way does not enlarge
          // them.
          if (img->sliced) DrawSliced(*t, x, y, w, h, ppu * std::min(std::abs(e.scale.x), std::abs(e.scale.y)), col);
          else Rect(t, x, y, w, h, col);
        } else if (!img->sprite) {
          Rect(nullptr, x, y, w, h, col);
        }
      }
    }
    if (auto* label = e.object->GetComponent<TextLabel>()) DrawLabel(*label, e, e.alpha);
  }
  SetClip(nullptr);
}

// Changes the scissor only when the clip really differs, because each change ends the batch.
void GlRenderer::SetClip(const PixelRect* r) {
  if (!r && !clipping_) return;
  if (r && clipping_ && r->x == clip_.x && r->y == clip_.y && r->w == clip_.w && r->h == clip_.h) return;
  Flush();  // what is batched was drawn under the clip before
  clipping_ = r != nullptr;
  if (!r) {
    glDisable(GL_SCISSOR_TEST);
    return;
  }
  clip_ = *r;
  glEnable(GL_SCISSOR_TEST);
  // With a height of 1920, a clip at y = 100 and 200 tall starts at 1920 - 100 - 200 = 1620.
  glScissor(r->x, frame_.height_px - r->y - r->h, r->w, r->h);  // counted from the bottom
}

}  // namespace zt

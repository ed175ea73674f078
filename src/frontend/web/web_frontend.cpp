#include "frontend/web/web_frontend.h"

#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>

#include "engine/scene.h"
#include "frontend/web/gl_renderer.h"
#include "frontend/web/page.h"
#include "frontend/web/web_audio.h"
#include "platform/utf8.h"

namespace zt {

namespace {

constexpr const char* kCanvas = "#canvas";
constexpr int64_t kMouseId = -1000;
using Phase = PointerRouter::Phase;

EM_BOOL OnTouch(int type, const EmscriptenTouchEvent* e, void* self) {
  auto* f = static_cast<WebFrontend*>(self);
  const Phase phase = type == EMSCRIPTEN_EVENT_TOUCHSTART  ? Phase::kDown
                      : type == EMSCRIPTEN_EVENT_TOUCHMOVE ? Phase::kMove
                                                           : Phase::kUp;
  for (int i = 0; i < e->numTouches; ++i) {
    const EmscriptenTouchPoint& t = e->touches[i];
    if (!t.isChanged) continue;
    f->Pointer(phase, t.identifier, static_cast<float>(t.targetX), static_cast<float>(t.targetY));
    if (type == EMSCRIPTEN_EVENT_TOUCHEND) f->Lifted(static_cast<float>(t.targetX), static_cast<float>(t.targetY));
  }
  return EM_TRUE;  // handled: the browser makes no mouse events of it and does not scroll
}

EM_BOOL OnMouse(int type, const EmscriptenMouseEvent* e, void* self) {
  if (e->button != 0 && type != EMSCRIPTEN_EVENT_MOUSEMOVE) return EM_FALSE;
  auto* f = static_cast<WebFrontend*>(self);
  const Phase phase = type == EMSCRIPTEN_EVENT_MOUSEDOWN ? Phase::kDown
                      : type == EMSCRIPTEN_EVENT_MOUSEMOVE ? Phase::kMove
                                                           : Phase::kUp;
  f->Pointer(phase, kMouseId, static_cast<float>(e->targetX), static_cast<float>(e->targetY));
  if (type == EMSCRIPTEN_EVENT_MOUSEUP) f->Lifted(static_cast<float>(e->targetX), static_cast<float>(e->targetY));
  return EM_TRUE;
}

EM_BOOL OnKey(int type, const EmscriptenKeyboardEvent* e, void* self) {
  auto* f = static_cast<WebFrontend*>(self);
  if (f->typing()) {
    // The page's input takes the keys; only Enter and Escape end the edit (a phone's
    // keyboard may leave `code` empty and name the key only).
    const std::string_view k = e->key;
    const FrontendEvent::Key key = k == "Enter" ? FrontendEvent::Key::kEnter
                                   : k == "Escape" ? FrontendEvent::Key::kEscape
                                                   : FrontendEvent::Key::kOther;
    if (key == FrontendEvent::Key::kOther) return EM_FALSE;
    if (!e->repeat) f->Key(key, type == EMSCRIPTEN_EVENT_KEYDOWN);
    return EM_TRUE;
  }
  if (e->repeat) return EM_TRUE;
  const std::string_view code = e->code;
  FrontendEvent::Key key = code == "Space"     ? FrontendEvent::Key::kSpace
                           : code == "ArrowUp" ? FrontendEvent::Key::kUp
                           : code == "Enter"   ? FrontendEvent::Key::kEnter
                           : code == "Escape"  ? FrontendEvent::Key::kEscape
                                               : FrontendEvent::Key::kOther;
  if (key == FrontendEvent::Key::kOther) return EM_FALSE;  // the browser's own keys stay its own
  f->Key(key, type == EMSCRIPTEN_EVENT_KEYDOWN);
  return EM_TRUE;
}

EM_BOOL OnVisibility(int, const EmscriptenVisibilityChangeEvent* e, void* self) {
  static_cast<WebFrontend*>(self)->Visibility(!e->hidden);
  return EM_FALSE;
}

EM_BOOL OnBlur(int type, const EmscriptenFocusEvent*, void* self) {
  // A lost focus lets go of held keys and fingers: their ups go to another window.
  if (type == EMSCRIPTEN_EVENT_BLUR) static_cast<WebFrontend*>(self)->Visibility(zt_web_page_visible());
  return EM_FALSE;
}

WebFrontend* current = nullptr;  // for the page's input, which calls in by name

// The byte length of the longest common start of a and b that ends between characters.
size_t CommonStart(std::string_view a, std::string_view b) {
  size_t n = 0;
  while (n < a.size() && n < b.size() && a[n] == b[n]) ++n;
  while (n > 0 && n < a.size() && utf8::Continues(a[n])) --n;
  return n;
}

}  // namespace

extern "C" EMSCRIPTEN_KEEPALIVE void zigtail_web_text(const char* value) {
  if (current) current->InputChanged(value ? value : "");
}

extern "C" EMSCRIPTEN_KEEPALIVE void zigtail_web_text_done() {
  if (current && current->typing()) current->Key(FrontendEvent::Key::kEnter, true);
}

WebFrontend::WebFrontend() : audio_(std::make_unique<WebAudio>()) {}

std::unique_ptr<WebFrontend> WebFrontend::Create(const FrontendSetup&, FrontendStart& failure) {
  EmscriptenWebGLContextAttributes attrs;
  emscripten_webgl_init_context_attributes(&attrs);
  attrs.alpha = EM_FALSE;
  attrs.depth = EM_FALSE;
  attrs.stencil = EM_FALSE;
  attrs.antialias = EM_FALSE;
  attrs.preserveDrawingBuffer = EM_TRUE;  // screenshots of the page read what was drawn
  attrs.majorVersion = 1;
  EMSCRIPTEN_WEBGL_CONTEXT_HANDLE ctx = emscripten_webgl_create_context(kCanvas, &attrs);
  if (ctx <= 0) {
    failure.why = "this browser cannot draw with WebGL";
    return nullptr;
  }
  emscripten_webgl_make_context_current(ctx);
  std::unique_ptr<WebFrontend> f(new WebFrontend());
  WebFrontend* self = f.get();
  current = self;
  emscripten_set_touchstart_callback(kCanvas, self, EM_TRUE, OnTouch);
  emscripten_set_touchmove_callback(kCanvas, self, EM_TRUE, OnTouch);
  emscripten_set_touchend_callback(kCanvas, self, EM_TRUE, OnTouch);
  emscripten_set_touchcancel_callback(kCanvas, self, EM_TRUE, OnTouch);
  emscripten_set_mousedown_callback(kCanvas, self, EM_TRUE, OnMouse);
  emscripten_set_mousemove_callback(kCanvas, self, EM_TRUE, OnMouse);
  emscripten_set_mouseup_callback(kCanvas, self, EM_TRUE, OnMouse);
  emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, self, EM_TRUE, OnKey);
  emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, self, EM_TRUE, OnKey);
  emscripten_set_visibilitychange_callback(self, EM_TRUE, OnVisibility);
  emscripten_set_blur_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, self, EM_TRUE, OnBlur);
  return f;
}

WebFrontend::~WebFrontend() {
  emscripten_html5_remove_all_event_listeners();
  if (current == this) current = nullptr;
}

void WebFrontend::SetTextEntry(const TextEntryView& view) {
  const Vector2 tl = frame_.ToPixels({view.center.x - view.size.x * 0.5f, view.center.y + view.size.y * 0.5f});
  const Vector2 br = frame_.ToPixels({view.center.x + view.size.x * 0.5f, view.center.y - view.size.y * 0.5f});
  const float d = dpr_ > 0 ? dpr_ : 1;
  const float css[4] = {tl.x / d, tl.y / d, (br.x - tl.x) / d, (br.y - tl.y) / d};
  told_ = view.text;
  // The page is told only of a change: asking where the canvas is costs it a layout.
  const bool same = view.editing == view_.editing && view.has_field == view_.has_field && view.text == view_.text &&
                    std::equal(css, css + 4, entry_css_);
  view_ = view;
  if (same) return;
  std::copy(css, css + 4, entry_css_);
  zt_web_text_entry(view.editing, view.text.c_str(), css[0], css[1], css[2], css[3], css[3] * 0.45f, view.has_field);
}

void WebFrontend::Lifted(float css_x, float css_y) {
  if (!view_.has_field || view_.editing) return;
  const Vector2 p = frame_.ToCanvas(css_x * dpr_, css_y * dpr_);
  if (std::abs(p.x - view_.center.x) <= view_.size.x * 0.5f && std::abs(p.y - view_.center.y) <= view_.size.y * 0.5f)
    zt_web_text_focus();
}

void WebFrontend::InputChanged(std::string_view value) {
  // What changed since the text last told: characters taken back, then characters added
  // (a suggestion may replace a whole word). The game edits; the input shows its result.
  const size_t keep = CommonStart(told_, value);
  const size_t removed = utf8::CodePoints(std::string_view(told_).substr(keep));
  for (size_t i = 0; i < removed; ++i) {
    Key(FrontendEvent::Key::kBackspace, true);
  }
  if (keep < value.size()) {
    FrontendEvent e;
    e.kind = FrontendEvent::Kind::kText;
    e.text = std::string(value.substr(keep));
    events_.push_back(std::move(e));
  }
  told_ = std::string(value);
  // The game may keep less than the input holds (a character past the cap): the next
  // frame puts its text back into the input whether or not it changed.
  entry_css_[0] = -1;
}

void WebFrontend::Pointer(Phase phase, int64_t id, float css_x, float css_y) {
  if (id == kMouseId) {
    // The mouse counts while its left button is down, as a finger does.
    if (phase == Phase::kMove && !mouse_down_) return;
    if (phase == Phase::kUp && !mouse_down_) return;
    mouse_down_ = phase != Phase::kUp;
  }
  FrontendEvent e;
  e.kind = FrontendEvent::Kind::kPointer;
  e.phase = phase;
  e.pointer = id;
  e.point = frame_.ToCanvas(css_x * dpr_, css_y * dpr_);
  events_.push_back(e);
}

void WebFrontend::Key(FrontendEvent::Key key, bool down) {
  FrontendEvent e;
  e.kind = FrontendEvent::Kind::kKey;
  e.key = key;
  e.down = down;
  events_.push_back(e);
}

void WebFrontend::Visibility(bool visible) {
  if (visible == visible_) return;
  visible_ = visible;
  FrontendEvent e;
  e.kind = visible ? FrontendEvent::Kind::kResume : FrontendEvent::Kind::kPause;
  events_.push_back(e);
}

void WebFrontend::Poll(std::vector<FrontendEvent>& out) {
  out.insert(out.end(), events_.begin(), events_.end());
  events_.clear();
}

void WebFrontend::Draw(Scene& scene) {
  int w = 1, h = 1;
  dpr_ = static_cast<float>(zt_web_canvas_size(&w, &h));
  if (!renderer_ || runtime_ != &scene.runtime()) {
    renderer_.reset();
    renderer_ = std::make_unique<GlRenderer>(scene.runtime());
    runtime_ = &scene.runtime();
  }
  renderer_->Draw(scene, w, h);
  frame_ = renderer_->frame();
}

AudioOutput& WebFrontend::audio() { return *audio_; }

void WebFrontend::SetPaused(bool paused) { audio_->SetPaused(paused); }

bool WebFrontend::focused() const { return visible_; }

const CanvasFrame& WebFrontend::frame() const { return frame_; }

void WebFrontend::OpenURL(std::string_view url) { zt_web_open_url(std::string(url).c_str()); }

bool WebFrontend::WritePicture(const std::string&, std::string& error) {
  error = "the page takes its pictures through the browser";
  return false;
}

}  // namespace zt

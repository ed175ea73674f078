#include "frontend/sdl/sdl_frontend.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string_view>

#include "frontend/sdl/mixer_audio.h"
#include "frontend/sdl/pause_overlay.h"
#include "frontend/sdl/png_writer.h"
#include "engine/runtime.h"
#include "engine/scene.h"
#include "frontend/sdl/renderer.h"

namespace zt {

namespace {

// SDL and its helpers, opened once for the front end and closed in reverse.
struct SdlLibraries {
  bool ok = false;
  std::string error;
  explicit SdlLibraries(Uint32 flags) {
    if (SDL_Init(flags) != 0) {
      error = SDL_GetError();
      return;
    }
    IMG_Init(IMG_INIT_PNG);
    TTF_Init();
    ok = true;
  }
  ~SdlLibraries() {
    if (!ok) return;
    TTF_Quit();
    IMG_Quit();
    SDL_Quit();
  }
};

SDL_Rect FitWindow() {
  // Portrait 9:16, as large as fits the display with room for its decorations.
  int h = 960;
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.h > 200) h = std::min(h, usable.h * 9 / 10);
  return {SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, h * 9 / 16, h};
}

// Without a graphics card GL is only a software rasteriser: do not load it at all. A
// driver named in SDL_RENDER_DRIVER is the player's choice.
bool NoGraphicsCard() {
#ifdef __linux__
  if (SDL_getenv("SDL_RENDER_DRIVER")) return false;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator("/dev/dri", ec))
    if (e.path().filename().string().rfind("renderD", 0) == 0) return false;
  return true;
#else
  return false;
#endif
}

bool RasterisesOnTheProcessor(SDL_Renderer* r) {
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(r, &info) != 0 || !info.name || std::string_view(info.name).find("opengl") == std::string_view::npos)
    return false;
  using GetString = const unsigned char* (*)(unsigned);
  auto get = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  const unsigned char* name = get ? get(0x1F01) : nullptr;  // GL_RENDERER
  if (!name) return false;
  std::string_view n(reinterpret_cast<const char*>(name));
  for (std::string_view soft : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"})
    if (n.find(soft) != std::string_view::npos) return true;
  return false;
}

// SDL falls back to drivers that show nothing when there is no display; one the player
// names in SDL_VIDEODRIVER (dummy, for tests) is taken as meant.
bool ShowsNothing(const char* driver) {
  if (SDL_getenv("SDL_VIDEODRIVER")) return false;
  return !driver || std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0 ||
         std::strcmp(driver, "evdev") == 0;
}

// The drawing code, made at the first frame of a runtime: its pictures are that runtime's.
class LazyRenderer {
 public:
  LazyRenderer(SDL_Renderer* sdl, std::string font) : sdl_(sdl), font_(std::move(font)) {}
  Renderer& For(Scene& scene) {
    if (!renderer_ || runtime_ != &scene.runtime()) {
      renderer_.reset();
      renderer_.emplace(sdl_, scene.runtime(), font_);
      runtime_ = &scene.runtime();
    }
    return *renderer_;
  }
  const CanvasFrame& frame() const { return renderer_ ? renderer_->frame() : none_; }

 private:
  SDL_Renderer* sdl_;
  std::string font_;
  std::optional<Renderer> renderer_;
  const Runtime* runtime_ = nullptr;
  CanvasFrame none_;
};

// Draws through `draw`, keeping any fault as the front end's own: nothing is thrown
// out of the module to a program that may run another copy of the C++ runtime.
template <class Fn>
void Guarded(std::optional<FrontendFailure>& fault, Fn draw) {
  if (fault) return;
  try {
    draw();
  } catch (const LoadError& e) {
    fault = FrontendFailure{e.what(), 2};
  } catch (const std::exception& e) {
    fault = FrontendFailure{std::string("cannot draw: ") + e.what(), 1};
  }
}

class SilentAudio : public AudioOutput {
 public:
  void Play(const AudioSource&, std::string_view, float, bool) override {}
  void Stop(const AudioSource&) override {}
};

FrontendEvent Event(FrontendEvent::Kind kind) {
  FrontendEvent e;
  e.kind = kind;
  return e;
}

FrontendEvent::Key KeyOf(SDL_Keycode k) {
  switch (k) {
    case SDLK_SPACE: return FrontendEvent::Key::kSpace;
    case SDLK_UP: return FrontendEvent::Key::kUp;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return FrontendEvent::Key::kEnter;
    case SDLK_ESCAPE: return FrontendEvent::Key::kEscape;
    case SDLK_BACKSPACE: return FrontendEvent::Key::kBackspace;
    default: return FrontendEvent::Key::kOther;
  }
}

// The game takes typed text only for a name, so X's input method need not parse the
// locale's table of compose sequences (a sixth of a cold start): it reads an empty one
// while SDL opens the display, and the setting is gone before anything the game starts
// (a browser for the rate button) could inherit it. One the player set is left alone.
// Layouts type their accented letters as before; only compose-key sequences are off.
struct NoComposeTable {
  bool set = false;
  NoComposeTable() {
#ifdef __linux__
    if (!SDL_getenv("XCOMPOSEFILE")) set = setenv("XCOMPOSEFILE", "/dev/null", 1) == 0;
#endif
  }
  void Restore() {
#ifdef __linux__
    if (set) unsetenv("XCOMPOSEFILE");
#endif
    set = false;
  }
};

class WindowFrontend : public Frontend {
 public:
  WindowFrontend(const FrontendSetup& setup, FrontendStart& failure) : sdl_(SDL_INIT_VIDEO | SDL_INIT_EVENTS) {
    compose_.Restore();
    if (!sdl_.ok || ShowsNothing(SDL_GetCurrentVideoDriver())) {
      failure.exit_code = 2;
      failure.why = "no display is available (" + (sdl_.ok ? std::string("nothing to show a window on") : sdl_.error) +
                    "); run without one with --headless, or draw a frame with --screenshot FILE.png";
      return;
    }
    SDL_Rect geom = FitWindow();
    window_ = SDL_CreateWindow("Zigtail", geom.x, geom.y, geom.w, geom.h, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window_) {
      failure.why = std::string("cannot open a window: ") + SDL_GetError();
      return;
    }
    sdl_renderer_ = NoGraphicsCard() ? nullptr
                                     : SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (sdl_renderer_ && RasterisesOnTheProcessor(sdl_renderer_)) {
      // A GL that draws on the processor (no graphics card, a virtual display) costs a
      // hundred megabytes and a thread per core; our own software drawing is leaner.
      SDL_DestroyRenderer(sdl_renderer_);
      sdl_renderer_ = nullptr;
    }
    if (!sdl_renderer_) sdl_renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (!sdl_renderer_) {
      failure.why = std::string("cannot draw: ") + SDL_GetError();
      return;
    }
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(sdl_renderer_, &info);
    // The software renderer may say it waits for the display, but a window surface never does.
    software_ = (info.flags & SDL_RENDERER_SOFTWARE) != 0;
    vsync_ = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0 && !software_;
    SDL_DisplayMode mode{};
    refresh_ = SDL_GetCurrentDisplayMode(0, &mode) == 0 && mode.refresh_rate > 0 ? mode.refresh_rate : 60;
    const std::string font = FindFont(setup.assets_dir);
    renderer_.emplace(sdl_renderer_, font);
    overlay_.emplace(font);
    // After the window: the device opens beside the first frame, not before it.
    audio_.emplace(setup.log);
    // SDL takes typed text from the start; the game wants it only while a name is edited.
    SDL_StopTextInput();
    ok_ = true;
  }
  ~WindowFrontend() override {
    overlay_.reset();
    renderer_.reset();
    audio_.reset();
    if (sdl_renderer_) SDL_DestroyRenderer(sdl_renderer_);
    if (window_) SDL_DestroyWindow(window_);
  }
  bool ok() const { return ok_; }

  void Poll(std::vector<FrontendEvent>& out) override;
  void Draw(Scene& scene) override {
    Guarded(fault_, [&] {
      // Software drawing goes into the window's surface, asked for every frame since a
      // resize replaces it.
      renderer_->For(scene).Draw(scene, software_ ? SDL_GetWindowSurface(window_) : nullptr);
      if (paused_) overlay_->Draw(sdl_renderer_);
    });
  }
  const FrontendFailure* fault() const override { return fault_ ? &*fault_ : nullptr; }
  void Present() override {
    SDL_RenderPresent(sdl_renderer_);
    if (paused_) {
      // Nothing moves while paused: a few frames a second keep the window drawn.
      SDL_Delay(50);
      return;
    }
    if (vsync_) return;
    // No vsync from the driver: wait out the rest of a display refresh.
    const Uint64 now = SDL_GetPerformanceCounter();
    const double freq = static_cast<double>(SDL_GetPerformanceFrequency());
    double left = 1.0 / refresh_ - static_cast<double>(now - last_present_) / freq;
    if (last_present_ != 0 && left > 0.001) SDL_Delay(static_cast<Uint32>(left * 1000));
    last_present_ = SDL_GetPerformanceCounter();
  }
  AudioOutput& audio() override { return *audio_; }
  void SetPaused(bool paused) override {
    paused_ = paused;
    audio_->SetPaused(paused);
  }
  bool focused() const override { return focused_ && shown_; }
  const CanvasFrame& frame() const override { return renderer_->frame(); }
  void SetTextEntry(const TextEntryView& view) override {
    if (view.editing == typing_) return;
    typing_ = view.editing;
    if (!typing_) {
      SDL_StopTextInput();
      return;
    }
    if (view.has_field) {
      // Where an input method puts its candidate window: under the field, in window points.
      int ww = 1, wh = 1, ow = 1, oh = 1;
      SDL_GetWindowSize(window_, &ww, &wh);
      SDL_GetRendererOutputSize(sdl_renderer_, &ow, &oh);
      const Vector2 tl = frame().ToPixels({view.center.x - view.size.x * 0.5f, view.center.y + view.size.y * 0.5f});
      const Vector2 br = frame().ToPixels({view.center.x + view.size.x * 0.5f, view.center.y - view.size.y * 0.5f});
      const float sx = static_cast<float>(ww) / static_cast<float>(std::max(ow, 1));
      const float sy = static_cast<float>(wh) / static_cast<float>(std::max(oh, 1));
      SDL_Rect r{static_cast<int>(tl.x * sx), static_cast<int>(tl.y * sy), static_cast<int>((br.x - tl.x) * sx),
                 static_cast<int>((br.y - tl.y) * sy)};
      SDL_SetTextInputRect(&r);
    }
    SDL_StartTextInput();
  }
  void OpenURL(std::string_view url) override { SDL_OpenURL(std::string(url).c_str()); }
  bool WritePicture(const std::string& path, std::string& error) override {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(sdl_renderer_, &w, &h);
    SDL_Surface* shot = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    bool ok = shot && SDL_RenderReadPixels(sdl_renderer_, nullptr, SDL_PIXELFORMAT_ARGB8888, shot->pixels, shot->pitch) == 0;
    if (!ok) error = SDL_GetError();
    ok = ok && WritePng(shot, path, error);
    if (shot) SDL_FreeSurface(shot);
    return ok;
  }

 private:
  Vector2 WindowToCanvas(int x, int y) const {
    // Mouse coordinates are in window points; the canvas maps output pixels.
    int ww = 1, wh = 1, ow = 1, oh = 1;
    SDL_GetWindowSize(window_, &ww, &wh);
    SDL_GetRendererOutputSize(sdl_renderer_, &ow, &oh);
    return frame().ToCanvas(static_cast<float>(x) * static_cast<float>(ow) / static_cast<float>(std::max(ww, 1)),
                            static_cast<float>(y) * static_cast<float>(oh) / static_cast<float>(std::max(wh, 1)));
  }
  Vector2 FingerToCanvas(float nx, float ny) const {
    const CanvasFrame& f = frame();
    return f.ToCanvas(nx * static_cast<float>(f.width_px), ny * static_cast<float>(f.height_px));
  }
  void Pointer(std::vector<FrontendEvent>& out, PointerRouter::Phase phase, int64_t id, Vector2 p) {
    FrontendEvent e;
    e.kind = FrontendEvent::Kind::kPointer;
    e.phase = phase;
    e.pointer = id;
    e.point = p;
    out.push_back(e);
  }
  void Presence(std::vector<FrontendEvent>& out, bool* flag, bool value) {
    const bool before = focused();
    *flag = value;
    if (focused() != before) out.push_back(Event(before ? FrontendEvent::Kind::kPause : FrontendEvent::Kind::kResume));
  }

  NoComposeTable compose_;  // before sdl_: it opens the display
  SdlLibraries sdl_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* sdl_renderer_ = nullptr;
  std::optional<LazyRenderer> renderer_;
  std::optional<PauseOverlay> overlay_;
  std::optional<MixerAudio> audio_;
  std::optional<FrontendFailure> fault_;
  bool ok_ = false, software_ = false, vsync_ = false, paused_ = false;
  bool typing_ = false;  // SDL's text input is on: a name is being edited
  // A window is taken as focused until told otherwise: without a window manager no
  // focus ever arrives.
  bool focused_ = true, shown_ = true;
  int refresh_ = 60;
  Uint64 last_present_ = 0;
};

void WindowFrontend::Poll(std::vector<FrontendEvent>& out) {
  audio_->Poll();
  const int64_t kMouseId = -1000;
  SDL_Event ev;
  while (SDL_PollEvent(&ev)) {
    switch (ev.type) {
      case SDL_QUIT: out.push_back(Event(FrontendEvent::Kind::kQuit)); break;
      case SDL_APP_WILLENTERBACKGROUND:
      case SDL_APP_DIDENTERBACKGROUND: Presence(out, &shown_, false); break;
      case SDL_APP_WILLENTERFOREGROUND:
      case SDL_APP_DIDENTERFOREGROUND: Presence(out, &shown_, true); break;
      case SDL_WINDOWEVENT:
        switch (ev.window.event) {
          case SDL_WINDOWEVENT_MINIMIZED:
          case SDL_WINDOWEVENT_HIDDEN: Presence(out, &shown_, false); break;
          case SDL_WINDOWEVENT_RESTORED:
          case SDL_WINDOWEVENT_SHOWN:
          case SDL_WINDOWEVENT_MAXIMIZED: Presence(out, &shown_, true); break;
          case SDL_WINDOWEVENT_FOCUS_LOST: Presence(out, &focused_, false); break;
          case SDL_WINDOWEVENT_FOCUS_GAINED: Presence(out, &focused_, true); break;
          default: break;
        }
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        FrontendEvent e = Event(FrontendEvent::Kind::kKey);
        e.key = KeyOf(ev.key.keysym.sym);
        // A held Backspace goes on taking characters back; other keys count once.
        if (ev.key.repeat && e.key != FrontendEvent::Key::kBackspace) break;
        e.down = ev.type == SDL_KEYDOWN;
        out.push_back(e);
        break;
      }
      case SDL_TEXTINPUT: {
        FrontendEvent e = Event(FrontendEvent::Kind::kText);
        e.text = ev.text.text;
        out.push_back(e);
        break;
      }
      case SDL_FINGERDOWN:
        Pointer(out, PointerRouter::Phase::kDown, static_cast<int64_t>(ev.tfinger.fingerId),
                FingerToCanvas(ev.tfinger.x, ev.tfinger.y));
        break;
      case SDL_FINGERMOTION:
        Pointer(out, PointerRouter::Phase::kMove, static_cast<int64_t>(ev.tfinger.fingerId),
                FingerToCanvas(ev.tfinger.x, ev.tfinger.y));
        break;
      case SDL_FINGERUP:
        Pointer(out, PointerRouter::Phase::kUp, static_cast<int64_t>(ev.tfinger.fingerId),
                FingerToCanvas(ev.tfinger.x, ev.tfinger.y));
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        if (ev.button.which == SDL_TOUCH_MOUSEID || ev.button.button != SDL_BUTTON_LEFT) break;
        Pointer(out, ev.type == SDL_MOUSEBUTTONDOWN ? PointerRouter::Phase::kDown : PointerRouter::Phase::kUp, kMouseId,
                WindowToCanvas(ev.button.x, ev.button.y));
        break;
      case SDL_MOUSEMOTION:
        if (ev.motion.which == SDL_TOUCH_MOUSEID || !(ev.motion.state & SDL_BUTTON_LMASK)) break;
        Pointer(out, PointerRouter::Phase::kMove, kMouseId, WindowToCanvas(ev.motion.x, ev.motion.y));
        break;
      default: break;
    }
  }
}

// The screenshot: the same drawing code into a surface of the asked size, no display.
class PictureFrontend : public Frontend {
 public:
  PictureFrontend(const FrontendSetup& setup, FrontendStart& failure) : sdl_(0) {
    if (!sdl_.ok) {
      failure.why = sdl_.error;
      return;
    }
    surface_ = NewDrawingSurface(setup.width, setup.height);
    if (surface_) sdl_renderer_ = SDL_CreateSoftwareRenderer(surface_);
    if (!sdl_renderer_) {
      failure.why = SDL_GetError();
      return;
    }
    renderer_.emplace(sdl_renderer_, FindFont(setup.assets_dir));
    ok_ = true;
  }
  ~PictureFrontend() override {
    renderer_.reset();
    if (sdl_renderer_) SDL_DestroyRenderer(sdl_renderer_);
    if (surface_) SDL_FreeSurface(surface_);
  }
  bool ok() const { return ok_; }

  void Poll(std::vector<FrontendEvent>&) override {}
  void Draw(Scene& scene) override {
    Guarded(fault_, [&] {
      renderer_->For(scene).Draw(scene, surface_);
      SDL_RenderPresent(sdl_renderer_);
    });
  }
  const FrontendFailure* fault() const override { return fault_ ? &*fault_ : nullptr; }
  void Present() override {}
  AudioOutput& audio() override { return silent_; }
  void SetPaused(bool) override {}
  bool focused() const override { return true; }
  const CanvasFrame& frame() const override { return renderer_->frame(); }
  void OpenURL(std::string_view) override {}
  bool WritePicture(const std::string& path, std::string& error) override { return WritePng(surface_, path, error); }

 private:
  SdlLibraries sdl_;
  SDL_Surface* surface_ = nullptr;
  SDL_Renderer* sdl_renderer_ = nullptr;
  std::optional<LazyRenderer> renderer_;
  SilentAudio silent_;
  std::optional<FrontendFailure> fault_;
  bool ok_ = false;
};

template <class F>
std::unique_ptr<Frontend> Made(std::unique_ptr<F> f) {
  if (!f->ok()) return nullptr;
  return f;
}

}  // namespace

std::unique_ptr<Frontend> CreateSdlFrontend(const FrontendSetup& setup, FrontendStart& failure) {
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
  if (setup.kind == FrontendSetup::Kind::kPicture) {
    if (setup.width < 16 || setup.height < 16 || setup.width > 8192 || setup.height > 8192) {
      failure.exit_code = 2;
      failure.why = "--size must be between 16x16 and 8192x8192";
      return nullptr;
    }
    return Made(std::make_unique<PictureFrontend>(setup, failure));
  }
#ifdef __linux__
  // No desktop session at all: Wayland's client library would print a line of its own
  // while SDL looks; try the console only, then say so.
  if (!SDL_getenv("SDL_VIDEODRIVER") && !SDL_getenv("DISPLAY") && !SDL_getenv("WAYLAND_DISPLAY"))
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "kmsdrm");
#endif
  // Software drawing goes straight to the window, not through a second GL renderer.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // Touch screens and mice each speak for themselves: no synthesised doubles.
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  return Made(std::make_unique<WindowFrontend>(setup, failure));
}

}  // namespace zt

#include "frontend/sdl/frontend.h"

#include "app/report_sink.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string_view>

#include "app/session.h"
#include "engine/ui_layout.h"
#include "frontend/sdl/mixer_audio.h"
#include "frontend/sdl/png_writer.h"
#include "frontend/sdl/recorder.h"
#include "frontend/sdl/renderer.h"
#include "platform/ui.h"

namespace zt {

namespace {

// SDL and its helpers, opened once for the program and closed in reverse.
struct SdlLibraries {
  bool ok = false;
  explicit SdlLibraries(Uint32 flags) {
    if (SDL_Init(flags) != 0) {
      std::fprintf(stderr, "zigtail: SDL_Init: %s\n", SDL_GetError());
      return;
    }
    IMG_Init(IMG_INIT_PNG);
    if (TTF_Init() != 0) std::fprintf(stderr, "zigtail: TTF_Init: %s\n", TTF_GetError());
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

}  // namespace

int RunWindow(const Options& o) {
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
  // Software drawing goes straight to the window, not through a second GL renderer.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // Touch screens and mice each speak for themselves: no synthesised doubles.
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  SdlLibraries sdl(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
  if (!sdl.ok) return 1;

  Session session(o);
  ReportSink report(o, session);
  Runtime& rt = session.runtime();
  std::unique_ptr<MixerAudio> audio = MixerAudio::Open(rt);
  rt.audio = audio.get();
  // The output goes before the session does, also when a script fault unwinds the loop.
  struct Unhook {
    Runtime& rt;
    ~Unhook() { rt.audio = nullptr; }
  } unhook{rt};
  rt.url_opener = [](std::string_view url) { SDL_OpenURL(std::string(url).c_str()); };

  SDL_Rect geom = FitWindow();
  SDL_Window* window = SDL_CreateWindow("Zigtail", geom.x, geom.y, geom.w, geom.h,
                                        SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!window) {
    std::fprintf(stderr, "zigtail: cannot open a window: %s\n", SDL_GetError());
    return 1;
  }
  SDL_Renderer* sdl_renderer =
      NoGraphicsCard() ? nullptr : SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
  if (sdl_renderer && RasterisesOnTheProcessor(sdl_renderer)) {
    // A GL that draws on the processor (no graphics card, a virtual display) costs a
    // hundred megabytes and a thread per core; our own software drawing is leaner.
    SDL_DestroyRenderer(sdl_renderer);
    sdl_renderer = nullptr;
  }
  if (!sdl_renderer) {
    sdl_renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  }
  if (!sdl_renderer) {
    std::fprintf(stderr, "zigtail: cannot draw: %s\n", SDL_GetError());
    SDL_DestroyWindow(window);
    return 1;
  }
  SDL_RendererInfo info{};
  SDL_GetRendererInfo(sdl_renderer, &info);
  // The software renderer may say it waits for the display, but a window surface never does.
  const bool software = (info.flags & SDL_RENDERER_SOFTWARE) != 0;
  const bool vsync = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0 && !software;
  SDL_DisplayMode mode{};
  int refresh = SDL_GetCurrentDisplayMode(0, &mode) == 0 && mode.refresh_rate > 0 ? mode.refresh_rate : 60;

  std::optional<Recorder> recorder;
  if (!o.record_file.empty()) recorder.emplace(o.record_file, o.seed);
  if (recorder && o.bot) recorder->Line(0, "bot on");

  {
    Renderer renderer(sdl_renderer, rt, FindFont(rt.options().assets_dir));
    PointerRouter& router = session.pointers();
    // Space and Up are a finger on the screen's touch area; held keys do not repeat it.
    std::vector<bool> key_events;
    if (recorder) {
      router.on_click = [&](Button& b) { recorder->Press(session.simulated_seconds(), rt.scene(), b.gameObject()); };
      router.on_touch = [&](bool down) { recorder->Hold(session.simulated_seconds(), down); };
      router.on_drag_end = [&](GameObject& obj, float dx) {
        recorder->Drag(session.simulated_seconds(), rt.scene(), obj, dx);
      };
      session.on_action = [&](const ScriptAction& a) { recorder->Action(session.simulated_seconds(), a); };
    }
    uint64_t loads_seen = rt.scene_loads;
    session.extra_input = [&] {
      if (rt.scene_loads != loads_seen) {
        loads_seen = rt.scene_loads;
        router.Reset();
      }
      session.SetCanvasFrame(renderer.frame());
      router.Dispatch(rt.scene(), renderer.frame());
      for (bool down : key_events) {
        if (recorder) recorder->Hold(session.simulated_seconds(), down);
        down ? session.Hold() : session.Release();
      }
      key_events.clear();
    };

    bool paused = false, closed = false;
    Uint64 last = SDL_GetPerformanceCounter();
    const double freq = static_cast<double>(SDL_GetPerformanceFrequency());
    auto resume = [&] {
      if (!paused) return;
      paused = false;
      if (audio) audio->Resume();
      // Nothing catches up on the time spent away.
      rt.scene().clock.accumulator = 0;
      last = SDL_GetPerformanceCounter();
    };
    unsigned keys_held = 0;  // bit 0 Space, bit 1 Up
    auto pause = [&] {
      if (paused) return;
      paused = true;
      if (audio) audio->Pause();
      // The ups of fingers and keys held now may never arrive: let go of them here.
      router.Cancel();
      if (keys_held != 0) {
        keys_held = 0;
        key_events.push_back(false);
      }
      for (bool down : key_events) {
        if (recorder) recorder->Hold(session.simulated_seconds(), down);
        down ? session.Hold() : session.Release();
      }
      key_events.clear();
    };
    auto canvas_point = [&](float x_px, float y_px) { return renderer.frame().ToCanvas(x_px, y_px); };
    auto window_to_output = [&](int x, int y) {
      // Mouse coordinates are in window points; the canvas maps output pixels.
      int ww = 1, wh = 1, ow = 1, oh = 1;
      SDL_GetWindowSize(window, &ww, &wh);
      SDL_GetRendererOutputSize(sdl_renderer, &ow, &oh);
      return canvas_point(static_cast<float>(x) * static_cast<float>(ow) / static_cast<float>(std::max(ww, 1)),
                          static_cast<float>(y) * static_cast<float>(oh) / static_cast<float>(std::max(wh, 1)));
    };
    auto finger_point = [&](float nx, float ny) {
      const CanvasFrame& f = renderer.frame();
      return canvas_point(nx * static_cast<float>(f.width_px), ny * static_cast<float>(f.height_px));
    };
    const int64_t kMouseId = -1000;
    // Software drawing goes into the window's surface, which the renderer may blend into
    // itself; it is asked for every frame since a resize replaces it.
    auto draw = [&] { renderer.Draw(rt.scene(), software ? SDL_GetWindowSurface(window) : nullptr); };

    // The first frame's layout must exist before any input is routed.
    draw();
    while (!closed && !session.done()) {
      SDL_Event ev;
      while (SDL_PollEvent(&ev)) {
        switch (ev.type) {
          case SDL_QUIT: closed = true; break;
          case SDL_APP_WILLENTERBACKGROUND:
          case SDL_APP_DIDENTERBACKGROUND: pause(); break;
          case SDL_APP_WILLENTERFOREGROUND:
          case SDL_APP_DIDENTERFOREGROUND: resume(); break;
          case SDL_WINDOWEVENT:
            if (ev.window.event == SDL_WINDOWEVENT_MINIMIZED || ev.window.event == SDL_WINDOWEVENT_HIDDEN) pause();
            if (ev.window.event == SDL_WINDOWEVENT_RESTORED || ev.window.event == SDL_WINDOWEVENT_SHOWN ||
                ev.window.event == SDL_WINDOWEVENT_MAXIMIZED)
              resume();
            break;
          case SDL_KEYDOWN:
          case SDL_KEYUP:
            if (ev.key.repeat) break;
            // "TAP TO PLAY": on the menu Space and Enter are a tap on Play (Space holds too).
            if (ev.type == SDL_KEYDOWN && (ev.key.keysym.sym == SDLK_SPACE || ev.key.keysym.sym == SDLK_RETURN ||
                                           ev.key.keysym.sym == SDLK_KP_ENTER))
              session.TapPlayOnMenu();
            if (ev.key.keysym.sym == SDLK_SPACE || ev.key.keysym.sym == SDLK_UP) {
              // Space and Up together are one finger: the first down and the last up count.
              unsigned bit = ev.key.keysym.sym == SDLK_SPACE ? 1u : 2u;
              unsigned before = keys_held;
              keys_held = ev.type == SDL_KEYDOWN ? keys_held | bit : keys_held & ~bit;
              if ((before == 0) != (keys_held == 0)) key_events.push_back(keys_held != 0);
            }
            break;
          case SDL_FINGERDOWN:
            router.Push(PointerRouter::Phase::kDown, static_cast<int64_t>(ev.tfinger.fingerId),
                        finger_point(ev.tfinger.x, ev.tfinger.y));
            break;
          case SDL_FINGERMOTION:
            router.Push(PointerRouter::Phase::kMove, static_cast<int64_t>(ev.tfinger.fingerId),
                        finger_point(ev.tfinger.x, ev.tfinger.y));
            break;
          case SDL_FINGERUP:
            router.Push(PointerRouter::Phase::kUp, static_cast<int64_t>(ev.tfinger.fingerId),
                        finger_point(ev.tfinger.x, ev.tfinger.y));
            break;
          case SDL_MOUSEBUTTONDOWN:
          case SDL_MOUSEBUTTONUP:
            if (ev.button.which == SDL_TOUCH_MOUSEID || ev.button.button != SDL_BUTTON_LEFT) break;
            router.Push(ev.type == SDL_MOUSEBUTTONDOWN ? PointerRouter::Phase::kDown : PointerRouter::Phase::kUp,
                        kMouseId, window_to_output(ev.button.x, ev.button.y));
            break;
          case SDL_MOUSEMOTION:
            if (ev.motion.which == SDL_TOUCH_MOUSEID || !(ev.motion.state & SDL_BUTTON_LMASK)) break;
            router.Push(PointerRouter::Phase::kMove, kMouseId, window_to_output(ev.motion.x, ev.motion.y));
            break;
          default: break;
        }
      }
      if (closed) break;
      if (paused) {
        SDL_Delay(50);
        continue;
      }
      Uint64 now = SDL_GetPerformanceCounter();
      float dt = static_cast<float>(static_cast<double>(now - last) / freq);
      last = now;
      dt = std::clamp(dt, 1e-4f, 0.1f);
      if (recorder) recorder->Frame(dt);
      session.Frame(dt);
      draw();
      SDL_RenderPresent(sdl_renderer);
      if (!vsync) {
        // No vsync from the driver: wait out the rest of a display refresh.
        double spent = static_cast<double>(SDL_GetPerformanceCounter() - now) / freq;
        double left = 1.0 / refresh - spent;
        if (left > 0.001) SDL_Delay(static_cast<Uint32>(left * 1000));
      }
    }
    // Closed by the player: the replay stops at the same frame.
    if (recorder && closed) recorder->Line(session.simulated_seconds(), "quit");
    report.Last(session);
  }
  SDL_DestroyRenderer(sdl_renderer);
  SDL_DestroyWindow(window);
  return 0;
}

int TakeScreenshot(const Options& o) {
  if (o.width < 16 || o.height < 16 || o.width > 8192 || o.height > 8192)
    throw UsageError("--size must be between 16x16 and 8192x8192");
  SdlLibraries sdl(0);
  if (!sdl.ok) return 1;
  Session session(o);
  ReportSink report(o, session);
  const float dt = 1.0f / 60.0f;
  while (!session.done() && session.simulated_seconds() + 1e-9 < o.at) session.Frame(dt);

  SDL_Surface* surface = NewDrawingSurface(o.width, o.height);
  if (!surface) {
    std::fprintf(stderr, "zigtail: %s\n", SDL_GetError());
    return 1;
  }
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
  SDL_Renderer* sdl_renderer = SDL_CreateSoftwareRenderer(surface);
  int rc = 0;
  if (!sdl_renderer) {
    std::fprintf(stderr, "zigtail: %s\n", SDL_GetError());
    rc = 1;
  } else {
    {
      Renderer renderer(sdl_renderer, session.runtime(), FindFont(session.runtime().options().assets_dir));
      renderer.Draw(session.runtime().scene(), surface);
      SDL_RenderPresent(sdl_renderer);
    }
    if (std::string error; !WritePng(surface, o.screenshot_file, error)) {
      std::fprintf(stderr, "zigtail: cannot write %s: %s\n", o.screenshot_file.c_str(), error.c_str());
      rc = 1;
    }
    SDL_DestroyRenderer(sdl_renderer);
  }
  SDL_FreeSurface(surface);
  report.Last(session);
  return rc;
}

}  // namespace zt

#pragma once
// The front end the program's one loop drives: the desktop window (sdl/), the browser
// canvas (web/), or a picture drawn off screen for a screenshot. It turns the platform's
// input into canvas points and keys, draws the scene, plays its sound and presents the
// frame. Only engine and platform types cross it; the loop owns the clock and the game.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/text_input.h"
#include "engine/ui_layout.h"
#include "platform/math.h"

namespace zt {

class AudioOutput;
class Scene;

/// One thing the player did, in the order it happened.
struct FrontendEvent {
  enum class Kind : uint8_t {
    kPointer,  // a finger or the left mouse button: phase, pointer, point
    kKey,      // a key went down or up (auto-repeats are dropped): key, down
    kPause,    // the player left: focus lost, minimised, sent to the background
    kResume,   // the player is back
    kQuit,     // the window or tab was closed
    kText,     // text typed while a text field is being edited: text (UTF-8)
  };
  enum class Key : uint8_t { kSpace, kUp, kEnter, kEscape, kBackspace, kOther };

  Kind kind = Kind::kPointer;
  PointerRouter::Phase phase = PointerRouter::Phase::kDown;
  int64_t pointer = 0;   // which finger; the mouse is one id of its own
  Vector2 point;         // canvas units, mapped through the last frame drawn
  Key key = Key::kOther;
  bool down = false;
  std::string text;
};

/// What the loop asks for when it makes the front end.
struct FrontendSetup {
  enum class Kind : uint8_t { kWindow, kPicture } kind = Kind::kWindow;
  int width = 540, height = 960;  // kPicture: its size in pixels (the window fits the display)
  std::string assets_dir;         // pictures and the font
  /// Where the front end's few plain lines go (no sound device, ...); frame thread only.
  std::function<void(std::string_view)> log;
};

/// Why a front end cannot start or go on: a line for the player and the exit code (2
/// for bad input: no display, a picture that cannot be read).
struct FrontendFailure {
  std::string why;
  int exit_code = 1;
};

class Frontend {
 public:
  virtual ~Frontend() = default;

  /// Appends everything that happened since the last call to `out`; never blocks.
  virtual void Poll(std::vector<FrontendEvent>& out) = 0;
  /// Draws the scene at the current size (with the pause overlay while paused).
  virtual void Draw(Scene& scene) = 0;
  /// Shows what Draw drew; where the display gives no vsync, waits out its refresh
  /// (longer while paused: the loop does not wait on its own).
  virtual void Present() = 0;
  /// The sound output, the same object for the front end's whole life; it opens the
  /// device off the frame thread, keeps what loops until then, and plays silent if none.
  virtual AudioOutput& audio() = 0;
  /// Paused: the sound stands and Draw adds an overlay that says how to resume.
  virtual void SetPaused(bool paused) = 0;
  /// Whether the player is here now (focused, not minimised or hidden).
  virtual bool focused() const = 0;
  /// The canvas mapping of the last frame drawn: size in pixels, canvas units.
  virtual const CanvasFrame& frame() const = 0;
  /// Told after each frame drawn whether a text field is being edited, and where one
  /// is: the window takes typed text only then, a page shows the phone's keyboard.
  virtual void SetTextEntry(const TextEntryView& view) { (void)view; }
  /// Opens an address in the player's browser (the rate and more-games buttons).
  virtual void OpenURL(std::string_view url) = 0;
  /// Writes the last frame drawn as a PNG (before Present); false with the reason in `error`.
  virtual bool WritePicture(const std::string& path, std::string& error) = 0;
  /// Asked after each Draw: why the front end cannot go on, null while it can. Faults
  /// are told here, never thrown: a front end may be a module with a C++ runtime of its own.
  virtual const FrontendFailure* fault() const { return nullptr; }
};

/// How a front end is made: null with the failure (exit 2 when there is no display:
/// the player can still run --headless) when it cannot start.
using FrontendStart = FrontendFailure;
using CreateFrontendFn = Frontend* (*)(const FrontendSetup& setup, FrontendStart& failure);
/// The name a front-end module exports its factory under (extern "C").
inline constexpr const char* kCreateFrontendSymbol = "zigtail_create_frontend";

}  // namespace zt

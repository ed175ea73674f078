#pragma once
// The one loop every run goes through, headless or not: the front end's input (when
// there is one) handed to the scene at the start of the frame, the session's frame on
// the clock's time, then the drawing. The browser build calls Step from its own frame
// callback; the desktop calls it until it says the run is over.
#include <chrono>
#include <vector>

#include "engine/ui_layout.h"
#include "frontend/frontend.h"

namespace zt {

class Recorder;
class Scene;
class Session;

/// Draws the scene through the front end; its fault is thrown here, on the program's
/// side: LoadError for bad input (exit 2), else a plain error.
void DrawScene(Frontend& frontend, Scene& scene);

class ProgramLoop {
 public:
  struct Setup {
    /// Virtual: frames of a recording's lengths, then 1/60 s, up to `until` simulated
    /// seconds. Real: the wall clock's time between frames.
    bool real_clock = false;
    double until = 0;
    Frontend* frontend = nullptr;  // null: headless
    bool draw_every_frame = false;  // the window draws each frame; a screenshot only its last
    Recorder* recorder = nullptr;
    /// Headless: the session says when the run is over (--seconds, else the script's
    /// quit or a recording's last frame) instead of `until`.
    bool script_ends_run = false;
  };
  ProgramLoop(Session& session, const Setup& setup);
  ~ProgramLoop();
  ProgramLoop(const ProgramLoop&) = delete;
  ProgramLoop& operator=(const ProgramLoop&) = delete;

  /// One turn of the loop: a frame of the game, or a paused wait. False, having done
  /// nothing, once the run is over.
  bool Step();
  /// The player closed the window.
  bool closed() const { return closed_; }
  bool paused() const { return paused_; }

 private:
  bool Over() const;
  float NextDt();
  void Handle(const FrontendEvent& e);
  void Pause();
  void Resume();
  void Touch(bool down);
  void Key(const FrontendEvent& e);
  void HandInput();
  void Show();

  Session& session_;
  Setup setup_;
  PointerRouter& router_;  // the session's: scripts' taps go through the same one
  std::vector<FrontendEvent> events_;
  std::vector<FrontendEvent> pointers_;  // this frame's fingers, text and keys, handed over in order at its start
  const FrontendEvent* dispatching_ = nullptr;  // the one the router handles now
  unsigned keys_held_ = 0;              // bit 0 Space, bit 1 Up
  uint64_t loads_seen_ = 0;
  size_t next_recorded_ = 0;
  bool started_ = false, paused_ = false, closed_ = false;
  bool resumed_now_ = false;       // in this poll's events
  std::vector<int64_t> ignored_;   // pointers pressed to bring the window back
  std::chrono::steady_clock::time_point last_;
};

}  // namespace zt

#include "app/program_loop.h"

#include <algorithm>
#include <cstdio>

#include "app/recorder.h"
#include "app/session.h"
#include "engine/scene.h"
#include "platform/ui.h"

namespace zt {

ProgramLoop::ProgramLoop(Session& session, const Setup& setup)
    : session_(session), setup_(setup), router_(session.pointers()) {
  Runtime& rt = session_.runtime();
  loads_seen_ = rt.scene_loads;
  if (Recorder* rec = setup_.recorder) {
    router_.on_touch = [this, rec](bool down) { rec->Hold(session_.simulated_seconds(), down); };
    router_.on_drag_end = [this, rec](GameObject& obj, float dx) {
      rec->Drag(session_.simulated_seconds(), session_.runtime().scene(), obj, dx);
    };
    // A click is written where the player made it: the replay's tap goes through the
    // same hit test.
    router_.on_click = [this, rec](Button&) {
      if (dispatching_) rec->Tap(session_.simulated_seconds(), dispatching_->point, setup_.frontend->frame().canvas);
    };
    session_.on_action = [this, rec](const ScriptAction& a) { rec->Action(session_.simulated_seconds(), a); };
  }
  if (setup_.frontend) session_.extra_input = [this] { HandInput(); };
}

ProgramLoop::~ProgramLoop() {
  session_.extra_input = nullptr;
  session_.on_action = nullptr;
  router_.on_touch = nullptr;
  router_.on_drag_end = nullptr;
  router_.on_click = nullptr;
}

bool ProgramLoop::Over() const {
  if (closed_ || session_.done()) return true;
  if (setup_.script_ends_run) return session_.headless_over();
  return !setup_.real_clock && session_.simulated_seconds() + 1e-9 >= setup_.until;
}

float ProgramLoop::NextDt() {
  if (!setup_.real_clock) {
    // A recorded script carries its frame lengths: replay them in order for the same run.
    const std::vector<float>& recorded = session_.recorded_frames();
    return next_recorded_ < recorded.size() ? recorded[next_recorded_++] : 1.0f / 60.0f;
  }
  auto now = std::chrono::steady_clock::now();
  float dt = std::chrono::duration<float>(now - last_).count();
  last_ = now;
  return std::clamp(dt, 1e-4f, 0.1f);
}

void DrawScene(Frontend& frontend, Scene& scene) {
  frontend.Draw(scene);
  if (const FrontendFailure* f = frontend.fault()) {
    if (f->exit_code == 2) throw LoadError(f->why);
    throw std::runtime_error(f->why);
  }
}

void ProgramLoop::Show() {
  Runtime& rt = session_.runtime();
  DrawScene(*setup_.frontend, rt.scene());
  setup_.frontend->SetTextEntry(rt.text_input().View(rt.scene(), setup_.frontend->frame()));
  setup_.frontend->Present();
}

bool ProgramLoop::Step() {
  Frontend* fe = setup_.frontend;
  if (!started_) {
    started_ = true;
    // The first frame's layout must exist before any input is routed.
    if (fe && setup_.draw_every_frame) Show();
    last_ = std::chrono::steady_clock::now();
  }
  if (fe) {
    events_.clear();
    fe->Poll(events_);
    resumed_now_ = false;
    for (const FrontendEvent& e : events_) Handle(e);
  }
  if (Over()) return false;
  if (paused_) {
    // The overlay stays up and the game's clock stands until the player is back.
    Show();
    return true;
  }
  const float dt = NextDt();
  if (setup_.recorder) setup_.recorder->Frame(dt);
  session_.Frame(dt);
  if (fe && setup_.draw_every_frame) Show();
  return true;
}

void ProgramLoop::Handle(const FrontendEvent& e) {
  switch (e.kind) {
    case FrontendEvent::Kind::kQuit: closed_ = true; break;
    case FrontendEvent::Kind::kPause: Pause(); break;
    case FrontendEvent::Kind::kResume: Resume(); break;
    case FrontendEvent::Kind::kPointer: {
      // The click that brought the window back only brings it back: its press and
      // everything until its release stay out of the game.
      auto it = std::find(ignored_.begin(), ignored_.end(), e.pointer);
      if (it != ignored_.end()) {
        if (e.phase == PointerRouter::Phase::kUp) ignored_.erase(it);
      } else if (resumed_now_ && e.phase == PointerRouter::Phase::kDown) {
        ignored_.push_back(e.pointer);
      } else if (!paused_) {
        pointers_.push_back(e);
      }
      break;
    }
    case FrontendEvent::Kind::kText:
      // Handed over in order with the fingers: the tap that starts editing comes first.
      if (!paused_) pointers_.push_back(e);
      break;
    case FrontendEvent::Kind::kKey:
      // Handed over in order with the fingers and text: whether Space types a space or
      // touches the screen depends on whether the tap before it started an edit.
      if (!paused_ && e.key != FrontendEvent::Key::kOther) pointers_.push_back(e);
      break;
  }
}

void ProgramLoop::Key(const FrontendEvent& e) {
  Runtime& rt = session_.runtime();
  const bool enter = e.key == FrontendEvent::Key::kEnter, escape = e.key == FrontendEvent::Key::kEscape;
  if (enter || escape || e.key == FrontendEvent::Key::kBackspace) {
    // A text field being edited takes these; else Enter on the menu plays.
    if (!e.down) return;
    if (setup_.recorder && (enter || rt.text_input().editing()))
      setup_.recorder->Key(session_.simulated_seconds(), enter ? "enter" : escape ? "escape" : "backspace");
    session_.Key(enter ? TextKey::kEnter : escape ? TextKey::kEscape : TextKey::kBackspace);
    return;
  }
  // While a name is typed, Space is a space (it comes as text), not a finger; a key held
  // from before still lets go.
  if (e.down && rt.text_input().editing()) return;
  // "TAP TO PLAY": on the menu Space is a tap on Play, and holds too.
  if (e.down && e.key == FrontendEvent::Key::kSpace) session_.TapPlayOnMenu();
  // Space and Up together are one finger: the first down and the last up count.
  const unsigned bit = e.key == FrontendEvent::Key::kSpace ? 1u : 2u;
  const unsigned before = keys_held_;
  keys_held_ = e.down ? keys_held_ | bit : keys_held_ & ~bit;
  if ((before == 0) != (keys_held_ == 0)) Touch(keys_held_ != 0);
}

void ProgramLoop::Touch(bool down) {
  if (setup_.recorder) setup_.recorder->Hold(session_.simulated_seconds(), down);
  down ? session_.Hold() : session_.Release();
}

void ProgramLoop::HandInput() {
  Runtime& rt = session_.runtime();
  if (rt.scene_loads != loads_seen_) {
    loads_seen_ = rt.scene_loads;
    router_.Reset();
  }
  session_.SetCanvasFrame(setup_.frontend->frame());
  // One event at a time, so what a click does is told in the order it happened.
  for (const FrontendEvent& e : pointers_) {
    if (e.kind == FrontendEvent::Kind::kText) {
      if (rt.text_input().editing() && setup_.recorder) setup_.recorder->Typed(session_.simulated_seconds(), e.text);
      rt.text_input().Type(e.text);
      continue;
    }
    if (e.kind == FrontendEvent::Kind::kKey) {
      Key(e);
      continue;
    }
    dispatching_ = &e;
    router_.Push(e.phase, e.pointer, e.point);
    router_.Dispatch(rt.scene(), setup_.frontend->frame());
  }
  dispatching_ = nullptr;
  pointers_.clear();
}

void ProgramLoop::Pause() {
  if (paused_) return;
  paused_ = true;
  setup_.frontend->SetPaused(true);
  // The ups of fingers and keys held now may never arrive: let go of them here.
  pointers_.clear();
  router_.Cancel();
  if (keys_held_ != 0) {
    keys_held_ = 0;
    Touch(false);
  }
}

void ProgramLoop::Resume() {
  if (!paused_) return;
  paused_ = false;
  resumed_now_ = true;
  setup_.frontend->SetPaused(false);
  // Nothing catches up on the time spent away.
  session_.runtime().scene().clock.accumulator = 0;
  last_ = std::chrono::steady_clock::now();
}

}  // namespace zt

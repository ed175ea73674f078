// The session's fingers: the canvas that scripts' taps are laid out on, `press` as a tap
// a player could make, the menu's keys, and how long a headless run lasts.
#include "app/session.h"

#include <chrono>
#include <thread>

#include "app/watch.h"
#include "clients/player_name_field.h"
#include "engine/scene.h"
#include "game/screens/Menu.h"
#include "platform/ui.h"

namespace zt {

bool Session::headless_over() const {
  if (done()) return true;
  if (!options_.seconds_given) {
    // The script's end governs: its quit, or a recording's last frame.
    if (script_.quits()) return false;
    if (!recorded_frames_.empty()) return frames_ >= recorded_frames_.size();
  }
  return sim_seconds_ + 1e-9 >= options_.seconds;
}

CanvasFrame Session::canvas_frame() const {
  if (has_window_frame_) return window_frame_;
  // Without a window: the size asked for, else the reference canvas.
  const bool sized = options_.size_given || options_.mode == Options::kScreenshot;
  const Canvas* canvas = runtime_->scene().FindComponent<Canvas>();
  return ComputeCanvasFrame(sized ? options_.width : 1080, sized ? options_.height : 1920,
                            canvas ? canvas->reference : Vector2{1080, 1920});
}

void Session::DispatchPointers() {
  // While a run is watched no finger reaches the scene; a press ends the watch.
  if (Watching()) {
    if (pointers_.DropQueued()) watch_->Stop();
    return;
  }
  if (pointers_.queued() > 0) pointers_.Dispatch(runtime_->scene(), canvas_frame());
}

void Session::DispatchScriptPointers() {
  // The script's own taps are told as its actions (on_action), not again as the player's.
  decltype(pointers_.on_click) click;
  decltype(pointers_.on_touch) touch;
  decltype(pointers_.on_drag_end) drag_end;
  click.swap(pointers_.on_click);
  touch.swap(pointers_.on_touch);
  drag_end.swap(pointers_.on_drag_end);
  DispatchPointers();
  click.swap(pointers_.on_click);
  touch.swap(pointers_.on_touch);
  drag_end.swap(pointers_.on_drag_end);
}

namespace {
// The script's fingers and the keys' taps, apart from the window's fingers and mouse.
constexpr int64_t kScriptTap = -2000, kScriptFinger = -2001, kKeyTap = -2002;
}  // namespace

void Session::TapPlayOnMenu() {
  GameObject* holder = runtime_->scene().Find("Menu Holder");
  Menu* menu = holder ? holder->GetComponent<Menu>() : nullptr;
  GameObject* play = runtime_->scene().Find("PlayGame");
  if (!menu || !menu->menuIsActive || !play) return;
  UILayout layout;
  layout.Compute(runtime_->scene(), canvas_frame());
  if (const UIElement* e = layout.Find(*play)) {
    pointers_.Push(PointerRouter::Phase::kDown, kKeyTap, e->center);
    pointers_.Push(PointerRouter::Phase::kUp, kKeyTap, e->center);
  }
}

void Session::Key(TextKey key) {
  if (runtime_->text_input().Key(key)) {
    if (key == TextKey::kEnter && online_ && options_.mode != Options::kWindow)
      if (auto* field = runtime_->scene().FindComponent<PlayerNameField>(); field && field->saving()) {
        renaming_ = field;
        renaming_loads_ = runtime_->scene_loads;
      }
    return;
  }
  if (key == TextKey::kEnter) TapPlayOnMenu();
}

void Session::AwaitRename() {
  // As for a run's seed, a virtual clock waits (up to the request's timeout) for the
  // server's answer, so the same script shows the same answer every time.
  PlayerNameField* field = renaming_;
  renaming_ = nullptr;
  if (runtime_->scene_loads != renaming_loads_) return;  // the field went with its scene
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(6);
  while (field->saving() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    runtime_->DrainPosted();
  }
}

Vector2 Session::ScriptPoint(const ScriptAction& a) const {
  const Vector2 size = canvas_frame().canvas;
  return {static_cast<float>(a.x - 0.5) * size.x, static_cast<float>(0.5 - a.y) * size.y};
}

void Session::Press(const ScriptAction& a) {
  Scene& scene = runtime_->scene();
  GameObject* o = scene.FindPath(a.name);
  if (!o || !o->GetComponent<zt::Button>()) ScriptFault(a, "no active button named '" + a.name + "' (no such button, or it is hidden)");
  // A tap at the button's centre, refused where a finger could not press it.
  const CanvasFrame frame = canvas_frame();
  UILayout layout;
  layout.Compute(scene, frame);
  const UIElement* e = layout.Find(*o);
  if (!e) ScriptFault(a, "button '" + a.name + "' is not on the user interface's canvas");
  if (e->alpha <= 0.01f) ScriptFault(a, "button '" + a.name + "' is transparent (faded out)");
  if (!frame.OnCanvas(e->center)) ScriptFault(a, "button '" + a.name + "' is off the canvas");
  if (!e->InClip(e->center)) ScriptFault(a, "button '" + a.name + "' is out of view (outside the panel it is shown in)");
  const UIElement* hit = layout.HitTest(e->center);
  GameObject* pressed = hit ? UILayout::ButtonFor(*hit) : nullptr;
  if (pressed != o) {
    // Name what a finger would press instead, or the surface it would land on.
    const GameObject* cover = pressed ? pressed : hit ? hit->object : nullptr;
    ScriptFault(a, "button '" + a.name + "' is covered at its centre by '" + (cover ? cover->name() : "nothing") + "'");
  }
  pointers_.Push(PointerRouter::Phase::kDown, kScriptTap, e->center);
  pointers_.Push(PointerRouter::Phase::kUp, kScriptTap, e->center);
  DispatchScriptPointers();
}

void Session::Finger(const ScriptAction& a) {
  switch (a.kind) {
    case ScriptAction::kTap: {
      Vector2 p = ScriptPoint(a);
      pointers_.Push(PointerRouter::Phase::kDown, kScriptTap, p);
      pointers_.Push(PointerRouter::Phase::kUp, kScriptTap, p);
      DispatchScriptPointers();
      break;
    }
    case ScriptAction::kHold:
      if (!a.at_point) {
        Hold();
        break;
      }
      script_finger_at_ = ScriptPoint(a);
      script_finger_down_ = true;
      pointers_.Push(PointerRouter::Phase::kDown, kScriptFinger, script_finger_at_);
      DispatchScriptPointers();
      break;
    case ScriptAction::kRelease:
      // The finger a `hold X Y` put down, lifted where it is or at the point given;
      // else the screen's touch area.
      if (!script_finger_down_) {
        Release();
        break;
      }
      if (a.at_point) script_finger_at_ = ScriptPoint(a);
      script_finger_down_ = false;
      pointers_.Push(PointerRouter::Phase::kUp, kScriptFinger, script_finger_at_);
      DispatchScriptPointers();
      break;
    default: break;
  }
}

}  // namespace zt

#pragma once
// The user interface as the player sees it: where every element sits on the canvas,
// how visible it is, what a finger at a canvas point touches, and the pointer router
// that turns downs, moves and ups into clicks, touches and drags. Pure: no window,
// no SDL, so the same code serves the phone front ends and the tests.
//
// Canvas units: origin at the canvas centre, +x right, +y up, the reference is
// 1080 x 1920 portrait.
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/math.h"

namespace zt {

class Button;
class Component;
class GameObject;
class Scene;
class TouchArea;
class UIRect;

/// How the canvas maps onto a window of width_px x height_px.
struct CanvasFrame {
  int width_px = 1080, height_px = 1920;
  float px_per_unit = 1;
  Vector2 canvas{1080, 1920};  // the canvas rectangle (the play field), canvas units
  Vector2 view{1080, 1920};    // the whole window, canvas units (wider than canvas on a landscape window)

  Vector2 ToCanvas(float x_px, float y_px) const;
  Vector2 ToPixels(Vector2 canvas_point) const;
  bool OnCanvas(Vector2 p) const;
};

/// Taller than the reference: the canvas keeps its width and grows in height.
/// Wider: the canvas keeps its height and sits in the middle of the window.
CanvasFrame ComputeCanvasFrame(int width_px, int height_px, Vector2 reference = {1080, 1920});

struct UIElement {
  GameObject* object = nullptr;
  const UIRect* rect = nullptr;  // null: a plain object in the tree, it takes its parent's rect
  Vector2 center, size;          // canvas units
  Vector2 scale{1, 1};           // the product of local scales from the canvas down
  float alpha = 1;               // multiplied down the hierarchy
  int parent = -1;               // index into the elements, -1 for the canvas itself
  bool tap_through = false;      // it, or something it sits in, lets taps pass
  // What its clipping parents let show of it: taps count only inside.
  Vector2 clip_min{-1e30f, -1e30f}, clip_max{1e30f, 1e30f};

  bool Contains(Vector2 p) const {
    return p.x >= center.x - size.x * 0.5f && p.x <= center.x + size.x * 0.5f &&
           p.y >= center.y - size.y * 0.5f && p.y <= center.y + size.y * 0.5f;
  }
  bool InClip(Vector2 p) const { return p.x >= clip_min.x && p.x <= clip_max.x && p.y >= clip_min.y && p.y <= clip_max.y; }
};

class UILayout {
 public:
  /// Lays out the active canvas subtree of the scene; no canvas, no elements.
  void Compute(Scene& scene, const CanvasFrame& frame);
  /// Lays out the subtree of `canvas` directly.
  void Compute(GameObject& canvas, const CanvasFrame& frame);

  /// Active elements in draw order: pre-order of the canvas subtree, later is on top.
  const std::vector<UIElement>& elements() const { return elements_; }
  const CanvasFrame& frame() const { return frame_; }
  /// The element of this object, or null when it is not laid out (inactive, outside).
  const UIElement* Find(const GameObject& object) const;

  /// What a finger at canvas point p lands on: the topmost visible element there that
  /// takes input or is drawn (a panel stops a tap whether or not it does anything with
  /// it), skipping what is marked tap-through, fully transparent or off the canvas.
  /// Beside the canvas of a wide window only the touch area, or a drawn screen that
  /// covers the whole canvas (a modal one), is under the finger. Null: nothing there.
  const UIElement* HitTest(Vector2 p) const;
  /// Has a button, the touch area or a drag hook itself, or sits inside a drag receiver.
  static bool TakesInput(const GameObject& object);
  static bool IsDragReceiver(const GameObject& object);
  /// What a tap on `hit` presses: its own button or the nearest one it sits in; null
  /// when none (a panel).
  static GameObject* ButtonFor(const UIElement& hit);
  /// A picture or text of this element shows (the draw order's own test).
  static bool Draws(const UIElement& e);
  /// The whole canvas lies inside the element.
  bool CoversCanvas(const UIElement& e) const;
  /// Visible and at least partly on the canvas: what the player can see of the element.
  bool Shown(const UIElement& e) const;

 private:
  void Visit(GameObject& o, int parent);
  CanvasFrame frame_;
  std::vector<UIElement> elements_;
};

/// Pointer events from the front end, queued and handed to the scene at the start
/// of the frame. Every finger (or the mouse) has its own id.
class PointerRouter {
 public:
  enum class Phase : uint8_t { kDown, kMove, kUp };
  struct Event {
    Phase phase;
    int64_t id;
    Vector2 position;  // canvas units
  };

  void Push(Phase phase, int64_t id, Vector2 canvas_point) { queue_.push_back({phase, id, canvas_point}); }
  size_t queued() const { return queue_.size(); }
  /// Throws the queued events away unhandled; true when one of them was a press.
  bool DropQueued() {
    bool down = false;
    for (const Event& e : queue_) down |= e.phase == Phase::kDown;
    queue_.clear();
    return down;
  }

  /// Runs the queued events against the scene's user interface as laid out now.
  void Dispatch(Scene& scene, const CanvasFrame& frame);
  /// Forgets every press without telling anyone (the scene they were on is gone).
  void Reset() { pointers_.clear(); }
  /// Lets go of every press now (the app went to the background and its ups may never
  /// come): touch-area ups and drag ends are delivered, no button is clicked.
  void Cancel();

  /// A press moving further than this (canvas units) over a drag receiver is a drag.
  float drag_threshold = 12;

  /// Told about what the player did, for recording: a click, a touch-area down or up,
  /// the end of a drag (the object and its horizontal travel).
  std::function<void(Button&)> on_click;
  std::function<void(bool down)> on_touch;
  std::function<void(GameObject&, float dx)> on_drag_end;

 private:
  struct Pointer {
    int64_t id;
    GameObject* button_object = nullptr;
    GameObject* touch_object = nullptr;
    GameObject* drag_object = nullptr;
    Vector2 press;
    bool dragging = false;
  };
  void Down(const Event& e);
  void Move(const Event& e);
  void Up(const Event& e);
  bool Alive(GameObject* o) const;
  Pointer* FindPointer(int64_t id);

  std::vector<Event> queue_, running_;
  std::vector<Pointer> pointers_;
  UILayout layout_;
  Scene* scene_ = nullptr;
};

}  // namespace zt

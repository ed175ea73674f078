/*
 * Maps window pixels to canvas units, flattens the active canvas tree into a list of placed
 * elements, and turns queued pointer events into clicks, touches and drags. Compute must run
 * before Find or HitTest, since both read the list it leaves, and a parent stands before its
 * children there. Dispatch lays out the scene, then Down records what a press landed on, Move may
 * turn it into a drag, and Up settles it. Presses outlive a frame, so their object pointers are
 * checked against the scene before use.
 */
#include "engine/ui_layout.h"

#include <algorithm>

#include "engine/scene.h"
#include "platform/ui.h"

namespace zt {

// Pixels count down from the top left while canvas y points up, hence the swapped y terms: in a
// 1080 x 1920 window at scale 1, pixel (0, 0) is (-540, 960).
Vector2 CanvasFrame::ToCanvas(float x_px, float y_px) const {
  return {(x_px - width_px * 0.5f) / px_per_unit, (height_px * 0.5f - y_px) / px_per_unit};
}

Vector2 CanvasFrame::ToPixels(Vector2 p) const {
  return {width_px * 0.5f + p.x * px_per_unit, height_px * 0.5f - p.y * px_per_unit};
}

bool CanvasFrame::OnCanvas(Vector2 p) const {
  return p.x >= -canvas.x * 0.5f && p.x <= canvas.x * 0.5f && p.y >= -canvas.y * 0.5f && p.y <= canvas.y * 0.5f;
}

CanvasFrame ComputeCanvasFrame(int width_px, int height_px, Vector2 reference) {
  CanvasFrame f;
  // At least one pixel each way, so the scale is never zero when ToCanvas divides by it.
  f.width_px = std::max(width_px, 1);
  f.height_px = std::max(height_px, 1);
  float w = static_cast<float>(f.width_px), h = static_cast<float>(f.height_px);
  // Compares the aspect ratios by cross-multiplying. 540 x 1200 against 1080 x 1920 gives 1036800
  // <= 1296000, so the scale is 0.5 and the canvas 1080 x 2400. 1920 x 960 goes the other way:
  // scale 0.5, canvas as the reference, view 3840 x 1920.
  if (w * reference.y <= h * reference.x) {
    // As tall as the reference or taller: full width, the height grows.
    f.px_per_unit = w / reference.x;
    f.canvas = {reference.x, h / f.px_per_unit};
    f.view = f.canvas;
  } else {
    // Wider: a portrait play field in the middle, the sides are only drawn.
    f.px_per_unit = h / reference.y;
    f.canvas = reference;
    f.view = {w / f.px_per_unit, reference.y};
  }
  return f;
}

void UILayout::Compute(Scene& scene, const CanvasFrame& frame) {
  elements_.clear();
  frame_ = frame;
  if (Canvas* c = scene.FindComponent<Canvas>()) Compute(c->gameObject(), frame);
}

void UILayout::Compute(GameObject& canvas, const CanvasFrame& frame) {
  elements_.clear();
  frame_ = frame;
  if (!canvas.activeInHierarchy()) return;
  UIElement root;
  root.object = &canvas;
  root.rect = canvas.GetComponent<UIRect>();
  root.center = {0, 0};
  root.size = frame.canvas;
  root.alpha = root.rect ? root.rect->alpha : 1.0f;
  root.tap_through = root.rect && root.rect->tapThrough;
  // The canvas is always element 0: its children name it as parent 0, and HitTest stops short of
  // it.
  elements_.push_back(root);
  Transform& t = canvas.transform();
  for (int i = 0; i < t.childCount(); ++i) Visit(t.GetChild(i)->gameObject(), 0);
}

void UILayout::Visit(GameObject& o, int parent_index) {
  if (!o.activeInHierarchy()) return;
  // Copy: the vector may grow below.
  const UIElement parent = elements_[static_cast<size_t>(parent_index)];
  UIElement e;
  e.object = &o;
  e.rect = o.GetComponent<UIRect>();
  e.parent = parent_index;
  e.tap_through = parent.tap_through || (e.rect && e.rect->tapThrough);
  e.clip_min = parent.clip_min;
  e.clip_max = parent.clip_max;
  // The clip flag is read from the parent, so it cuts an object's children and not the object
  // itself. Intersecting with the inherited bounds lets nested clips only narrow. The absolute
  // value keeps min below max when a negative scale mirrors the parent.
  if (parent.rect && parent.rect->clip) {
    Vector2 half = parent.size * 0.5f;
    e.clip_min = {std::max(e.clip_min.x, parent.center.x - std::abs(half.x)), std::max(e.clip_min.y, parent.center.y - std::abs(half.y))};
    e.clip_max = {std::min(e.clip_max.x, parent.center.x + std::abs(half.x)), std::min(e.clip_max.y, parent.center.y + std::abs(half.y))};
  }
  const Transform& t = o.transform();
  Vector3 lp = t.localPosition(), ls = t.localScale();
  Vector2 anchor = e.rect ? e.rect->anchor : Vector2{0.5f, 0.5f};
  // The anchor is a fraction of the parent's rect, with 0.5 its middle: anchor (0, 1) in a 1080 x
  // 1920 parent centred at the origin starts at (-540, 960). The local position is then added in
  // the parent's scale.
  e.center = {parent.center.x + (anchor.x - 0.5f) * parent.size.x + lp.x * parent.scale.x,
              parent.center.y + (anchor.y - 0.5f) * parent.size.y + lp.y * parent.scale.y};
  e.scale = {parent.scale.x * ls.x, parent.scale.y * ls.y};
  // The parent's size already holds the scales above it, so a stretched rect multiplies by its
  // local scale alone, while a fixed size needs the whole product. An object without a rect keeps
  // its parent's size, and its own scale only reaches its children.
  if (e.rect && e.rect->stretch) {
    e.size = {parent.size.x * ls.x, parent.size.y * ls.y};
    e.alpha = parent.alpha * e.rect->alpha;
  } else if (e.rect) {
    e.size = {e.rect->size.x * e.scale.x, e.rect->size.y * e.scale.y};
    e.alpha = parent.alpha * e.rect->alpha;
  } else {
    e.size = parent.size;
    e.alpha = parent.alpha;
  }
  // Children get an index, not a pointer, because each push may move the elements.
  int index = static_cast<int>(elements_.size());
  elements_.push_back(e);
  for (int i = 0; i < t.childCount(); ++i) Visit(t.GetChild(i)->gameObject(), index);
}

const UIElement* UILayout::Find(const GameObject& object) const {
  for (const UIElement& e : elements_)
    if (e.object == &object) return &e;
  return nullptr;
}

bool UILayout::IsDragReceiver(const GameObject& o) {
  for (auto& c : o.components())
    if (c->type().hooks & kHookDrag) return true;
  return false;
}

bool UILayout::TakesInput(const GameObject& o) {
  if (o.GetComponent<Button>() || o.GetComponent<TouchArea>()) return true;
  // Starts at the object itself, then climbs. Only drag receivers count among the ancestors; a
  // button further up is left to ButtonFor.
  for (const Transform* t = &o.transform(); t; t = t->parent())
    if (IsDragReceiver(t->gameObject())) return true;
  return false;
}

GameObject* UILayout::ButtonFor(const UIElement& hit) {
  for (const Transform* t = &hit.object->transform(); t; t = t->parent())
    if (t->gameObject().GetComponent<Button>()) return &t->gameObject();
  return nullptr;
}

bool UILayout::Draws(const UIElement& e) {
  if (const Image* img = e.object->GetComponent<Image>(); img && img->color.a * e.alpha > 0.01f) return true;
  if (const TextLabel* label = e.object->GetComponent<TextLabel>())
    return !label->text().empty() && label->color.a * e.alpha > 0.01f;
  return false;
}

bool UILayout::CoversCanvas(const UIElement& e) const {
  // Half a unit of slack: a stretched screen's edges are sums of floats.
  const Vector2 half = frame_.canvas * 0.5f - Vector2{0.5f, 0.5f};
  // Two opposite corners are enough, as both the rect and the clip are axis-aligned boxes. For a
  // 1080 x 1920 canvas they are (-539.5, -959.5) and (539.5, 959.5).
  for (Vector2 corner : {Vector2{-half.x, -half.y}, Vector2{half.x, half.y}})
    if (!e.Contains(corner) || !e.InClip(corner)) return false;
  return true;
}

bool UILayout::Shown(const UIElement& e) const {
  if (e.alpha <= 0.01f) return false;
  // Something that animated off the canvas is gone for the player, even where the
  // window shows more than the canvas.
  // What shows is the rect within its clip and the canvas.
  const Vector2 half = frame_.canvas * 0.5f, size{std::abs(e.size.x) * 0.5f, std::abs(e.size.y) * 0.5f};
  const float x0 = std::max({e.center.x - size.x, e.clip_min.x, -half.x});
  const float x1 = std::min({e.center.x + size.x, e.clip_max.x, half.x});
  const float y0 = std::max({e.center.y - size.y, e.clip_min.y, -half.y});
  const float y1 = std::min({e.center.y + size.y, e.clip_max.y, half.y});
  // An empty overlap makes a minimum exceed its maximum; a mere shared edge still counts as shown.
  return x0 <= x1 && y0 <= y1;
}

const UIElement* UILayout::HitTest(Vector2 p) const {
  const bool on_canvas = frame_.OnCanvas(p);
  // Walks backwards because later elements are drawn on top.
  for (size_t i = elements_.size(); i-- > 1;) {
    const UIElement& e = elements_[i];
    if (e.tap_through || !Shown(e)) continue;
    const bool touch = e.object->GetComponent<TouchArea>() != nullptr;
    if (!touch && !TakesInput(*e.object) && !Draws(e)) continue;
    // The touch area is the whole screen: a finger beside the play field steers too,
    // unless a screen over all of the canvas is up.
    const bool under = touch || (on_canvas ? e.Contains(p) && e.InClip(p) : CoversCanvas(e));
    if (under) return &e;
  }
  return nullptr;
}

// ---- Pointer router

bool PointerRouter::Alive(GameObject* o) const {
  if (!o || !scene_) return false;
  // Looks the address up among the scene's objects before reading through it, since a remembered
  // object may have been freed between events.
  for (auto& obj : scene_->objects())
    if (obj.get() == o) return !scene_->IsDestroyed(*o);
  return false;
}

PointerRouter::Pointer* PointerRouter::FindPointer(int64_t id) {
  for (Pointer& p : pointers_)
    if (p.id == id) return &p;
  return nullptr;
}

void PointerRouter::Dispatch(Scene& scene, const CanvasFrame& frame) {
  if (scene_ != &scene) {
    // A new scene: presses on the old one's objects are gone with them.
    pointers_.clear();
    scene_ = &scene;
  }
  if (queue_.empty()) return;
  // Events pushed by a handler land in queue_ and wait for the next Dispatch, so the list being
  // walked never changes.
  running_.swap(queue_);
  queue_.clear();
  layout_.Compute(scene, frame);
  for (const Event& e : running_) {
    switch (e.phase) {
      case Phase::kDown: Down(e); break;
      case Phase::kMove: Move(e); break;
      case Phase::kUp: Up(e); break;
    }
    // A button may have opened or closed a panel: lay out again for the next event.
    if (&e != &running_.back()) layout_.Compute(scene, frame);
  }
  running_.clear();
}

void PointerRouter::Cancel() {
  queue_.clear();
  while (!pointers_.empty()) {
    // With no button the release cannot click. Releasing at the press point makes a drag end
    // report zero travel, and Up removes the pointer, which ends the loop.
    pointers_.back().button_object = nullptr;
    Up({Phase::kUp, pointers_.back().id, pointers_.back().press});
  }
}

void PointerRouter::Down(const Event& e) {
  if (FindPointer(e.id)) return;  // a down without its up: keep the first press
  Pointer p;
  p.id = e.id;
  p.press = e.position;
  if (const UIElement* hit = layout_.HitTest(e.position)) {
    p.button_object = UILayout::ButtonFor(*hit);
    // The nearest drag receiver from the hit upwards. One press may hold a button, a touch area
    // and a drag receiver at once; later events decide which applies.
    for (const Transform* t = &hit->object->transform(); t && !p.drag_object; t = t->parent())
      if (UILayout::IsDragReceiver(t->gameObject())) p.drag_object = &t->gameObject();
    if (auto* touch = hit->object->GetComponent<TouchArea>()) {
      p.touch_object = hit->object;
      touch->Down();
      if (on_touch) on_touch(true);
    }
  }
  pointers_.push_back(p);
}

void PointerRouter::Move(const Event& e) {
  Pointer* p = FindPointer(e.id);
  if (!p || !p->drag_object) return;
  if (!Alive(p->drag_object) || !p->drag_object->activeInHierarchy()) return;
  if (!p->dragging) {
    Vector2 d = e.position - p->press;
    // Compares squares to spare a root: with a threshold of 12, a move of (8, 8) gives 128 against
    // 144 and is no drag yet, while (9, 9) gives 162 and is. Once dragging, smaller distances
    // count too.
    if (d.x * d.x + d.y * d.y <= drag_threshold * drag_threshold) return;
    p->dragging = true;
    p->button_object = nullptr;  // a drag is never a click
  }
  PointerEvent pe{p->press, e.position};
  for (auto& c : p->drag_object->components())
    if (c->type().hooks & kHookDrag) c->OnDrag(pe);
}

void PointerRouter::Up(const Event& e) {
  Pointer* found = FindPointer(e.id);
  if (!found) return;
  // Copied and removed before any handler runs, so a handler that clears or changes the pointers
  // cannot invalidate this press.
  Pointer p = *found;
  pointers_.erase(pointers_.begin() + (found - pointers_.data()));
  if (p.touch_object && Alive(p.touch_object)) {
    // Every down gets its up, even when the area was hidden meanwhile.
    if (auto* touch = p.touch_object->GetComponent<TouchArea>()) {
      touch->Up();
      if (on_touch) on_touch(false);
    }
  }
  if (p.dragging) {
    if (Alive(p.drag_object) && p.drag_object->activeInHierarchy()) {
      PointerEvent pe{p.press, e.position};
      for (auto& c : p.drag_object->components())
        if (c->type().hooks & kHookDrag) c->OnDragEnd(pe);
      if (on_drag_end) on_drag_end(*p.drag_object, e.position.x - p.press.x);
    }
    // Returns even when the receiver is gone or hidden, so a drag never falls through to the click
    // below.
    return;
  }
  if (p.button_object && Alive(p.button_object)) {
    // Released over the same button, and nothing came up over it meanwhile.
    const UIElement* b = layout_.Find(*p.button_object);
    const UIElement* hit = layout_.HitTest(e.position);
    // The hit may be a child reaching outside its button, so the button's own rect must hold the
    // point as well.
    if (b && hit && UILayout::ButtonFor(*hit) == p.button_object && b->Contains(e.position) &&
        layout_.frame().OnCanvas(e.position)) {
      Button* button = p.button_object->GetComponent<Button>();
      // The listener goes first, while the scene is still as it was before the click's effects.
      if (on_click) on_click(*button);
      button->Click();
    }
  }
}

}  // namespace zt

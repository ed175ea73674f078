/*
 * Hands typed text and keys to the focused text field and tells a front end where that field sits.
 * The fields report focus and visibility themselves, and only raw pointers are kept, so a field
 * must withdraw before it dies. View combines that state with a fresh layout.
 */
#include "engine/text_input.h"

#include <algorithm>

#include "engine/scene.h"
#include "engine/ui_layout.h"
#include "platform/text_field.h"

namespace zt {

bool TextInput::Type(std::string_view utf8) {
  if (!focus_) return false;
  focus_->Type(utf8);
  return true;
}

bool TextInput::Key(TextKey key) {
  if (!focus_) return false;
  switch (key) {
    case TextKey::kEnter: focus_->Confirm(); break;
    case TextKey::kEscape: focus_->Cancel(); break;
    case TextKey::kBackspace: focus_->Backspace(); break;
  }
  return true;
}

void TextInput::Shown(TextField* field, bool shown) {
  auto it = std::find(shown_.begin(), shown_.end(), field);
  // Repeated calls are harmless: a field is listed once, and removing an unlisted one does
  // nothing.
  if (shown && it == shown_.end()) shown_.push_back(field);
  if (!shown && it != shown_.end()) shown_.erase(it);
}

TextEntryView TextInput::View(Scene& scene, const CanvasFrame& frame) const {
  TextEntryView v;
  v.editing = focus_ != nullptr;
  if (focus_) {
    v.text = focus_->text();
    v.max_chars = focus_->maxChars;
  }
  // No field on screen (nearly every frame): no layout worked out.
  if (!focus_ && shown_.empty()) return v;
  const TextField* target = focus_;
  if (!target)
    for (const TextField* f : shown_)
      if (f->interactable) {
        target = f;
        break;
      }
  if (!target) return v;
  UILayout layout;
  layout.Compute(scene, frame);
  // A target that is faded out or off the canvas leaves has_field false, though editing and text
  // stay filled in.
  if (const UIElement* e = layout.Find(target->gameObject()); e && layout.Shown(*e)) {
    v.has_field = true;
    v.center = e->center;
    v.size = e->size;
  }
  return v;
}

}  // namespace zt

#pragma once
// Typed text on its way to the user interface: the one text field being edited (at most
// one at a time), and what a front end needs to show its own way of typing (a window's
// text input, a phone's on-screen keyboard over a page's input element).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/math.h"

namespace zt {

class Scene;
class TextField;
struct CanvasFrame;

/// What a front end shows of text entry, asked after each frame drawn.
struct TextEntryView {
  bool editing = false;    // a field takes typed text now
  std::string text;        // its text as typed so far
  int max_chars = 0;
  // Where the field being edited is, or else the first field a tap would start
  // editing (a page focuses its own input inside the tap, or a phone shows no
  // keyboard); canvas units. `has_field` false: no such field on screen.
  bool has_field = false;
  Vector2 center, size;
};

enum class TextKey : uint8_t { kEnter, kEscape, kBackspace };

class TextInput {
 public:
  /// Typed text for the field being edited; false (nothing done) when none is.
  bool Type(std::string_view utf8);
  /// Enter, Escape and Backspace for the field being edited; false when none is, so
  /// the key keeps its other meaning (Enter on the menu plays).
  bool Key(TextKey key);
  bool editing() const { return focus_ != nullptr; }
  TextField* focus() const { return focus_; }

  /// The view of text entry as the scene is laid out in `frame`.
  TextEntryView View(Scene& scene, const CanvasFrame& frame) const;

  // Kept by the fields themselves.
  void Focus(TextField* field) { focus_ = field; }
  void Blur(const TextField* field) {
    if (focus_ == field) focus_ = nullptr;
  }
  void Shown(TextField* field, bool shown);

 private:
  TextField* focus_ = nullptr;
  std::vector<TextField*> shown_;  // fields active in the hierarchy, in no order
};

}  // namespace zt

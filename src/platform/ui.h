#pragma once
// The user interface as scene data: a portrait canvas, rectangles anchored in their
// parent, images, text labels, buttons and the screen-wide touch area. Positions of
// user-interface objects are canvas units (the reference screen is 1080 x 1920).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/component.h"

namespace zt {

/// The root of the user interface.
class Canvas : public Component {
 public:
  Vector2 reference{1080, 1920};
  static void Describe(TypeBuilder<Canvas>& t);
};

/// A rectangle: its centre sits at `anchor` (0..1 of the parent rectangle) plus the
/// transform's local position; `alpha` fades it and everything below it.
///
/// Taps go to the topmost visible element under the finger: a drawn picture or text
/// stops a tap there even when it does nothing with it. `tapThrough` marks an element
/// and everything inside it as decoration that taps pass through (the score over the
/// play field, a hint). Outside a `clip` rectangle its children take no taps either.
class UIRect : public Component {
 public:
  bool tapThrough = false;
  Vector2 anchor{0.5f, 0.5f};
  Vector2 size{100, 100};
  float alpha = 1;
  bool stretch = false;  // fill the parent rectangle (screens that reach every edge of a tall phone)
  bool clip = false;     // what its children draw outside this rectangle is not shown
  static void Describe(TypeBuilder<UIRect>& t);
};

class Image : public Component {
 public:
  Sprite sprite;
  Color color{};
  bool sliced = false;  // keep the picture's corners, stretch its middle
  static void Describe(TypeBuilder<Image>& t);
};

class TextLabel : public Component {
 public:
  enum Align { kLeft = 0, kCenter = 1, kRight = 2 };
  float fontSize = 64;  // canvas units
  Color color{};
  int align = kCenter;
  bool outline = false;

  const std::string& text() const { return text_; }
  /// Setting the text it already shows does nothing.
  void SetText(std::string_view text);
  /// Shows the decimal text of a 32-bit integer, without allocating when unchanged.
  void SetNumber(int value) {
    if (!has_number_ || number_ != value || number_version_ != version_) ShowNumber(value);
  }
  /// Grows by one at every real change, so the drawing can keep a rendered texture.
  uint32_t version() const { return version_; }
  static void Describe(TypeBuilder<TextLabel>& t);

 private:
  void ShowNumber(int value);
  std::string text_;
  uint32_t version_ = 0;
  // The last SetNumber, while the text is still its digits: shops refresh every frame.
  int number_ = 0;
  uint32_t number_version_ = 0;
  bool has_number_ = false;
};

/// Calls its bound operations when clicked (released inside, as on a phone).
class Button : public Component {
 public:
  std::vector<Binding> onClick;
  void Click();
  static void Describe(TypeBuilder<Button>& t);
};

/// The screen-wide touch area behind everything: every finger's down and up.
class TouchArea : public Component {
 public:
  std::vector<Binding> onDown;
  std::vector<Binding> onUp;
  void Down();
  void Up();
  static void Describe(TypeBuilder<TouchArea>& t);
};

}  // namespace zt

// The user-interface components: their fields, labels that show numbers, and buttons
// and touch areas that call what the scene binds to them.
#include <charconv>

#include "engine/scene.h"
#include "platform/ui.h"

namespace zt {

void Canvas::Describe(TypeBuilder<Canvas>& t) { t.Field("reference", &Canvas::reference); }

void UIRect::Describe(TypeBuilder<UIRect>& t) {
  t.Field("tapThrough", &UIRect::tapThrough);
  t.Field("anchor", &UIRect::anchor)
      .Field("size", &UIRect::size)
      .Field("alpha", &UIRect::alpha)
      .Range(0, 1)
      .Field("stretch", &UIRect::stretch)
      .Field("clip", &UIRect::clip);
}

void Image::Describe(TypeBuilder<Image>& t) {
  t.Field("sprite", &Image::sprite).Field("color", &Image::color).Field("sliced", &Image::sliced);
}

void TextLabel::Describe(TypeBuilder<TextLabel>& t) {
  t.Field("text", &TextLabel::text_)
      .Field("fontSize", &TextLabel::fontSize)
      .Range(1, 1000)
      .Field("color", &TextLabel::color)
      .Field("align", &TextLabel::align)
      .Range(0, 2)
      .Field("outline", &TextLabel::outline);
}

// version_ moves only when the text really changes, so setting the same text again does not count
// as a change.
void TextLabel::SetText(std::string_view text) {
  if (text_ == text) return;
  text_.assign(text);
  ++version_;
}

// The longest int, -2147483648, takes 11 characters, so 16 bytes always suffice. to_chars writes
// no terminating zero, which is why the length comes from res.ptr.
void TextLabel::ShowNumber(int value) {
  char buf[16];
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  SetText(std::string_view(buf, static_cast<size_t>(res.ptr - buf)));
  has_number_ = true;
  number_ = value;
  // Taken after SetText, which may have raised version_. A later change of text moves version_ on,
  // and the two then differ.
  number_version_ = version_;
}

void Button::Describe(TypeBuilder<Button>& t) { t.Field("onClick", &Button::onClick); }
void Button::Click() {
  // The size is read afresh on each pass, so a call that changes the list also changes how many
  // bindings run.
  for (size_t i = 0; i < onClick.size(); ++i) Invoke(onClick[i]);
}

void TouchArea::Describe(TypeBuilder<TouchArea>& t) {
  t.Field("onDown", &TouchArea::onDown).Field("onUp", &TouchArea::onUp);
}
// Bindings run in list order, as they do for Up and for Button::Click.
void TouchArea::Down() {
  for (size_t i = 0; i < onDown.size(); ++i) Invoke(onDown[i]);
}
void TouchArea::Up() {
  for (size_t i = 0; i < onUp.size(); ++i) Invoke(onUp[i]);
}

}  // namespace zt

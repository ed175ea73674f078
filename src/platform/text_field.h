#pragma once
// A one-line text field of the user interface (a name). A tap on its button calls
// `Edit`; from then on the keyboard's text goes to it, whichever front end it comes
// from (a window's key presses, a phone's keyboard, an input script), until Enter
// confirms or Escape cancels. The editing rules live here once: the caret stays at the
// end, Backspace takes back one whole character (a UTF-8 code point), control
// characters and broken UTF-8 are dropped, and at most `maxChars` characters fit.
#include <functional>
#include <string>
#include <string_view>

#include "platform/component.h"

namespace zt {

class TextField : public Component {
 public:
  GameObject* Label = nullptr;  // a TextLabel that shows the text, with a caret while editing
  int maxChars = 24;            // characters (code points), not bytes
  bool interactable = true;     // false: a tap on it does nothing (shown greyed by its owner)

  ~TextField() override;

  /// The text shown while not editing; while editing, the text as typed so far.
  const std::string& text() const { return editing_ ? draft_ : text_; }
  /// Sets the text shown while not editing (an edit in progress is left alone).
  void SetText(std::string_view text);
  bool editing() const { return editing_; }

  /// Button operation: starts editing the current text, unless not interactable.
  void Edit();
  /// What the player typed, appended at the caret as far as it fits.
  void Type(std::string_view input);
  void Backspace();
  /// Enter: editing ends and `on_submit` is told the text (the field shows its old text
  /// until its owner sets the new one).
  void Confirm();
  /// Escape, or the field went out of sight: the old text comes back.
  void Cancel();

  /// Told about every confirmed edit, on the frame thread.
  std::function<void(const std::string& text)> on_submit;

  void OnFrame() override;
  void OnEnable() override;
  /// Out of sight (its panel closed): an edit in progress is cancelled.
  void OnDisable() override;
  static void Describe(TypeBuilder<TextField>& t);

 private:
  void Show();
  std::string text_, draft_;
  bool editing_ = false;
  bool caret_on_ = false;
};

}  // namespace zt

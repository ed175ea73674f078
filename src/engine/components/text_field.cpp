// The text field: its editing rules, and how it shows what is typed.
#include "platform/text_field.h"

#include <cmath>

#include "engine/runtime.h"
#include "engine/scene.h"
#include "engine/text_input.h"
#include "platform/utf8.h"
#include "platform/ui.h"

namespace zt {

namespace {
// `typed` without what a name may not hold as typed: control characters (C0, DEL, C1)
// and anything that is not shortest-form UTF-8.
std::string TypedCharacters(std::string_view typed) {
  std::string out;
  for (size_t i = 0; i < typed.size();) {
    uint32_t cp = 0;
    const size_t n = utf8::Decode(typed, i, cp);
    if (n == 0) {
      ++i;  // a broken byte: dropped, and the next one read afresh
      continue;
    }
    if (!(cp < 0x20 || (cp >= 0x7F && cp <= 0x9F))) out.append(typed.substr(i, n));
    i += n;
  }
  return out;
}

TextInput& Input(const Component& c) { return c.gameObject().scene().runtime().text_input(); }
}  // namespace

void TextField::Describe(TypeBuilder<TextField>& t) {
  t.Field("Label", &TextField::Label)
      .Field("maxChars", &TextField::maxChars)
      .Range(1, 256)
      .Field("interactable", &TextField::interactable)
      .Operation("Edit", &TextField::Edit);
}

TextField::~TextField() {
  TextInput& in = Input(*this);
  in.Blur(this);
  in.Shown(this, false);
}

void TextField::OnEnable() { Input(*this).Shown(this, true); }

void TextField::OnDisable() {
  Cancel();
  Input(*this).Shown(this, false);
}

void TextField::SetText(std::string_view text) {
  if (text_ == text) return;
  text_.assign(text);
  Show();
}

void TextField::Edit() {
  if (!interactable || editing_ || !gameObject().activeInHierarchy()) return;
  TextInput& in = Input(*this);
  // One field at a time: one taken over leaves with its old text.
  if (TextField* other = in.focus()) other->Cancel();
  draft_ = text_;
  editing_ = true;
  caret_on_ = true;
  in.Focus(this);
  Show();
}

void TextField::Type(std::string_view input) {
  if (!editing_) return;
  const std::string typed = TypedCharacters(input);
  size_t room = static_cast<size_t>(maxChars) - std::min(utf8::CodePoints(draft_), static_cast<size_t>(maxChars));
  // Whole characters only, as many as fit.
  const size_t end = utf8::PrefixBytes(typed, room);
  if (end == 0) return;
  draft_.append(typed, 0, end);
  caret_on_ = true;
  Show();
}

void TextField::Backspace() {
  if (!editing_ || draft_.empty()) return;
  draft_.resize(utf8::WithoutLast(draft_));
  caret_on_ = true;
  Show();
}

void TextField::Confirm() {
  if (!editing_) return;
  std::string typed = std::move(draft_);
  draft_.clear();
  editing_ = false;
  Input(*this).Blur(this);
  Show();
  if (on_submit) on_submit(typed);
}

void TextField::Cancel() {
  if (!editing_) return;
  draft_.clear();
  editing_ = false;
  Input(*this).Blur(this);
  Show();
}

void TextField::OnFrame() {
  if (!editing_) return;
  // The caret blinks on the game's clock, twice a second.
  const bool on = std::fmod(time(), 1.0f) < 0.5f;
  if (on == caret_on_) return;
  caret_on_ = on;
  Show();
}

void TextField::Show() {
  TextLabel* label = Label ? Label->GetComponent<TextLabel>() : nullptr;
  if (!label) return;
  if (!editing_) {
    label->SetText(text_);
    return;
  }
  // The caret takes no room of its own when it blinks off, so the text stands still.
  label->SetText(draft_ + (caret_on_ ? "|" : " "));
}

}  // namespace zt

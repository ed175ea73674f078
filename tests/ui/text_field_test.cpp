// The text field: its editing rules, and typing through the runtime's text input after
// a tap through the hit test, as every front end and script does.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/runtime.h"
#include "engine/scene.h"
#include "engine/ui_layout.h"
#include "platform/text_field.h"
#include "platform/ui.h"

namespace zt {
namespace {

// Tests run against a small scene of a panel, a tappable box holding a TextField and a Button, and
// a child label that shows the text. Taps go in through TapField and typing through
// rt_.text_input(); results are read from the field, the label and submitted_.
class TextFieldTest : public ::testing::Test {
 protected:
  TextFieldTest() : rt_(RuntimeOptions{}) {
    auto scene = std::make_unique<Scene>(rt_, "ui");
    GameObject& canvas = scene->CreateObject("Canvas");
    canvas.AddComponent<Canvas>();
    canvas.AddComponent<UIRect>().size = {1080, 1920};
    panel_ = &scene->CreateObject("Panel", &canvas.transform());
    panel_->AddComponent<UIRect>().size = {800, 600};
    panel_->AddComponent<Image>().color = {1, 1, 1, 1};
    GameObject& box = scene->CreateObject("Edit", &panel_->transform());
    box.AddComponent<UIRect>().size = {600, 100};
    box.AddComponent<Image>().color = {1, 1, 1, 1};
    field_ = &box.AddComponent<TextField>();
    // The click reaches the field through its "Edit" operation, looked up by name, so a tap that
    // hits the box starts an edit without the test calling the field.
    box.AddComponent<Button>().onClick.push_back(
        Binding{&box, TypeOf<TextField>(), TypeOf<TextField>()->FindOp("Edit")});
    GameObject& text = scene->CreateObject("Text", &box.transform());
    text.AddComponent<UIRect>().size = {580, 90};
    label_ = &text.AddComponent<TextLabel>();
    field_->Label = &text;
    // Only records the text and never writes it back to the field, which is why the field shows
    // its old text again after Enter.
    field_->on_submit = [this](const std::string& s) { submitted_.push_back(s); };
    // Only ownership moves here, so the object and component pointers taken above stay good while
    // rt_ keeps the scene.
    rt_.AdoptScene(std::move(scene));
    field_->SetText("Driver 4821");
  }

  // A finger's tap at the field's centre, through the hit test.
  void TapField() {
    // A new router per tap means no finger state carries over. Down and up go in one Dispatch at
    // the canvas centre, where the box sits.
    PointerRouter router;
    router.Push(PointerRouter::Phase::kDown, 1, {0, 0});
    router.Push(PointerRouter::Phase::kUp, 1, {0, 0});
    router.Dispatch(rt_.scene(), ComputeCanvasFrame(1080, 1920));
  }
  // Starts from an empty draft.
  void EditEmpty() {
    // The draft starts as the current text, so "Driver 4821" takes 11 Backspaces. The loop ends
    // only because the tap began an edit, so the field must be active and interactable.
    TapField();
    while (!field_->text().empty()) rt_.text_input().Key(TextKey::kBackspace);
  }

  Runtime rt_;
  GameObject* panel_ = nullptr;
  TextField* field_ = nullptr;
  TextLabel* label_ = nullptr;
  std::vector<std::string> submitted_;
};

// All cases share one field: each empties the draft, plays its steps, compares, then leaves by
// Escape.
TEST_F(TextFieldTest, TypedTextIsCappedCleanedAndTakenBackByWholeCharacters) {
  struct Step {
    const char* type;  // typed, or null for a Backspace
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::string expect;
  };
  // Thirty two-byte characters, 60 bytes. The steps keep c_str() pointers into this string, so it
  // must outlive the cases.
  const std::string e30 = [] { std::string s; for (int i = 0; i < 30; ++i) s += "\xC3\xA9"; return s; }();
  // 48 bytes at two bytes each are 24 characters, the cap.
  const std::string e24 = e30.substr(0, 48);
  // 23 digits leave room for one four-byte character, so the second is dropped whole. C2 85 is the
  // control character U+0085, ED A0 80 an encoded surrogate and C0 AF an overlong form. Literals
  // are split after hex escapes because a following "b" or "c" would be read as another hex digit.
  const Case cases[] = {
      {"plain, with inner spaces", {{"Ada "}, {"Lovelace"}}, "Ada Lovelace"},
      {"the cap counts characters, not bytes", {{e30.c_str()}}, e24},
      {"nothing more once full", {{e30.c_str()}, {"x"}}, e24},
      {"a character that does not fit whole is left out", {{"12345678901234567890123"}, {"\xF0\x9F\x9A\x97\xF0\x9F\x9A\x97"}},
       "12345678901234567890123\xF0\x9F\x9A\x97"},
      {"control characters are dropped", {{"a\x01" "b\x7f" "c\n\td\xC2\x85"}}, "abcd"},
      {"broken UTF-8 is dropped", {{"\xFF" "a\xC3"}, {"\xED\xA0\x80" "b"}, {"\xC0\xAF" "c"}}, "abc"},
      {"Backspace takes a whole character", {{"n\xC3\xA9\xF0\x9F\x9A\x97"}, {nullptr}, {nullptr}}, "n"},
      {"Backspace on nothing does nothing", {{nullptr}, {"z"}}, "z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EditEmpty();
    for (const Step& s : c.steps) {
      if (s.type) rt_.text_input().Type(s.type);
      else rt_.text_input().Key(TextKey::kBackspace);
    }
    EXPECT_EQ(field_->text(), c.expect);
    // Drops the draft, so the next case starts from the old text and nothing is submitted.
    rt_.text_input().Key(TextKey::kEscape);
  }
  EXPECT_TRUE(submitted_.empty());
}

TEST_F(TextFieldTest, ATapStartsEditingEnterHandsTheTextOverEscapeGivesTheOldOneBack) {
  EXPECT_FALSE(rt_.text_input().Type("lost"));  // nothing being edited: the text goes nowhere
  EXPECT_FALSE(rt_.text_input().Key(TextKey::kEnter));
  TapField();
  ASSERT_TRUE(field_->editing());
  // The caret is added to the label only; text() and the view's text come without it.
  EXPECT_EQ(label_->text(), "Driver 4821|");  // the caret at the end
  rt_.text_input().Type("!");
  EXPECT_TRUE(rt_.text_input().Key(TextKey::kEscape));
  EXPECT_FALSE(field_->editing());
  EXPECT_EQ(label_->text(), "Driver 4821");
  EXPECT_TRUE(submitted_.empty());

  EditEmpty();
  rt_.text_input().Type("Zed");
  EXPECT_TRUE(rt_.text_input().Key(TextKey::kEnter));
  // Just one entry: the edit abandoned by Escape above left none.
  EXPECT_EQ(submitted_, std::vector<std::string>{"Zed"});
  // The owner decides what the field shows: the server may refuse the name.
  EXPECT_EQ(field_->text(), "Driver 4821");
  EXPECT_FALSE(rt_.text_input().editing());
}

TEST_F(TextFieldTest, AFieldOutOfSightOrNotInteractableTakesNoText) {
  TapField();
  rt_.text_input().Type("half");
  // Only the ancestor is switched off, not the field itself; that alone ends the edit and discards
  // "half".
  panel_->SetActive(false);  // the panel closed mid-edit
  EXPECT_FALSE(rt_.text_input().editing());
  EXPECT_FALSE(rt_.text_input().View(rt_.scene(), ComputeCanvasFrame(1080, 1920)).has_field);
  panel_->SetActive(true);
  EXPECT_EQ(field_->text(), "Driver 4821");

  // Nothing else in the tree changes, so this flag alone must keep the tap from starting an edit.
  field_->interactable = false;
  TapField();
  EXPECT_FALSE(field_->editing());
  EXPECT_FALSE(rt_.text_input().View(rt_.scene(), ComputeCanvasFrame(1080, 1920)).has_field);
  EXPECT_TRUE(submitted_.empty());
}

TEST_F(TextFieldTest, TheViewTellsFrontEndsWhereTheFieldIs) {
  // A 540x960 window shows the same 1080x1920 canvas at half scale. The width of 600 expected
  // below is therefore in canvas units, not the 300 pixels it covers.
  const CanvasFrame frame = ComputeCanvasFrame(540, 960);
  TextEntryView v = rt_.text_input().View(rt_.scene(), frame);
  EXPECT_FALSE(v.editing);
  ASSERT_TRUE(v.has_field);  // a page focuses its input inside the tap that edits
  EXPECT_FLOAT_EQ(v.size.x, 600);
  TapField();
  rt_.text_input().Type("x");
  v = rt_.text_input().View(rt_.scene(), frame);
  EXPECT_TRUE(v.editing);
  EXPECT_EQ(v.text, "Driver 4821x");
  EXPECT_EQ(v.max_chars, 24);
}

}  // namespace
}  // namespace zt

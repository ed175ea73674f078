// The canvas layout, hit testing and the pointer router, on a small scene built in code.
#include <gtest/gtest.h>

#include <memory>

#include "engine/runtime.h"
#include "engine/scene.h"
#include "engine/ui_layout.h"
#include "platform/ui.h"

namespace zt {
namespace {

// Counts what the user interface called on it.
class Probe : public Component {
 public:
  // Nothing resets these counts, so tests with several gestures compare running totals.
  int clicks = 0, downs = 0, ups = 0;
  void Click() { ++clicks; }
  void Down() { ++downs; }
  void Up() { ++ups; }
  // Bind finds operations by these names, so a name changed here must change in its callers too.
  static void Describe(TypeBuilder<Probe>& t) {
    t.Operation("Click", &Probe::Click).Operation("Down", &Probe::Down).Operation("Up", &Probe::Up);
  }
};

// A drag receiver like the shop's pager.
class Dragged : public Component {
 public:
  int drags = 0, ends = 0;
  // Holds the latest event of either kind, so a drag's end overwrites its last move.
  PointerEvent last{};
  void OnDrag(const PointerEvent& e) override {
    ++drags;
    last = e;
  }
  void OnDragEnd(const PointerEvent& e) override {
    ++ends;
    last = e;
  }
  // Nothing to list: drags arrive through the virtual overrides, not through named bindings.
  static void Describe(TypeBuilder<Dragged>&) {}
};

// Each test builds its elements in scene_ under the canvas, calls Start to hand the scene to the
// runtime, then computes a layout or feeds a PointerRouter. Bound operations report back through
// probe_.
class UiTest : public ::testing::Test {
 protected:
  UiTest() : rt_(RuntimeOptions{}) {
    rt_.registry().Add<Probe>("Probe");
    rt_.registry().Add<Dragged>("Dragged");
    scene_ = std::make_unique<Scene>(rt_, "ui");
    canvas_ = &scene_->CreateObject("Canvas");
    canvas_->AddComponent<Canvas>();
    Rect(*canvas_, {1080, 1920});
    // Sits at the scene root, outside the canvas, so it adds no element to the layout.
    GameObject& probe_obj = scene_->CreateObject("Probe");
    probe_ = &probe_obj.AddComponent<Probe>();
  }

  // The position is an offset from the anchor point in the parent, where {0.5, 0.5} is the centre,
  // {0, 0} the bottom left and {0.5, 1} the top middle. It adds a UIRect, so call it once per
  // object.
  UIRect& Rect(GameObject& o, Vector2 size, Vector3 pos = {}, Vector2 anchor = {0.5f, 0.5f}) {
    auto& r = o.AddComponent<UIRect>();
    r.size = size;
    r.anchor = anchor;
    o.transform().SetLocalPosition(pos);
    return r;
  }
  // Siblings created later lie on top, so the order of calls in a test sets what covers what. The
  // bare rectangle draws nothing and by itself takes no taps.
  GameObject& Element(const char* name, GameObject& parent, Vector2 size, Vector3 pos = {}) {
    GameObject& o = scene_->CreateObject(name, &parent.transform());
    Rect(o, size, pos);
    return o;
  }
  Binding Bind(const char* op) { return Binding{&probe_->gameObject(), TypeOf<Probe>(), TypeOf<Probe>()->FindOp(op)}; }
  // It has no Image: a Button takes taps without drawing anything.
  GameObject& MakeButton(const char* name, GameObject& parent, Vector2 size, Vector3 pos = {}) {
    GameObject& o = Element(name, parent, size, pos);
    o.AddComponent<Button>().onClick.push_back(Bind("Click"));
    return o;
  }
  // Covers the canvas, so tests create it first to keep it beneath everything else.
  GameObject& MakeTouch() {
    GameObject& o = Element("TouchArea", *canvas_, {1080, 1920});
    auto& t = o.AddComponent<TouchArea>();
    t.onDown.push_back(Bind("Down"));
    t.onUp.push_back(Bind("Up"));
    return o;
  }
  // Empties scene_, so create objects before this call, and only call it once. Afterwards use the
  // returned scene or rt_.scene().
  Scene& Start() { return rt_.AdoptScene(std::move(scene_)); }

  Runtime rt_;
  std::unique_ptr<Scene> scene_;
  GameObject* canvas_ = nullptr;
  Probe* probe_ = nullptr;
};

// The canvas is the area elements are anchored to; the view is the whole window in canvas units,
// which is wider than the canvas in a landscape window.
struct FrameCase {
  int w, h;
  Vector2 canvas, view;
  float px_per_unit;
};

TEST(CanvasFrame, KeepsWidthOnTallWindowsAndHeightOnWideOnes) {
  // At 540 wide the scale is 540 / 1080 = 0.5. A 1080x2400 window keeps the scale at 1 and grows
  // the canvas to 2400. At 1920x1080 the height sets the scale, 1080 / 1920 = 0.5625, so the view
  // is 1920 / 0.5625 = 3413.3 wide while the canvas stays 1080.
  const FrameCase cases[] = {
      {1080, 1920, {1080, 1920}, {1080, 1920}, 1.0f},
      {540, 960, {1080, 1920}, {1080, 1920}, 0.5f},
      {1080, 2400, {1080, 2400}, {1080, 2400}, 1.0f},
      {1920, 1080, {1080, 1920}, {1920.0f * 1920 / 1080, 1920}, 1080.0f / 1920},
  };
  for (const FrameCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    CanvasFrame f = ComputeCanvasFrame(c.w, c.h);
    EXPECT_NEAR(f.canvas.x, c.canvas.x, 0.01f);
    EXPECT_NEAR(f.canvas.y, c.canvas.y, 0.01f);
    EXPECT_NEAR(f.view.x, c.view.x, 0.01f);
    EXPECT_NEAR(f.view.y, c.view.y, 0.01f);
    EXPECT_NEAR(f.px_per_unit, c.px_per_unit, 1e-5f);
    // The window's top-left corner is the view's, and pixels map back exactly.
    Vector2 tl = f.ToCanvas(0, 0);
    // The canvas origin is in the middle with y pointing up, while pixels start at the top left:
    // pixel (0, 0) of a 1080x1920 window is (-540, 960).
    EXPECT_NEAR(tl.x, -c.view.x / 2, 0.01f);
    EXPECT_NEAR(tl.y, c.view.y / 2, 0.01f);
    Vector2 px = f.ToPixels({123, -456});
    Vector2 back = f.ToCanvas(px.x, px.y);
    EXPECT_NEAR(back.x, 123, 1e-3f);
    EXPECT_NEAR(back.y, -456, 1e-3f);
  }
}

TEST(CanvasFrame, DegenerateWindowDoesNotDivideByZero) {
  CanvasFrame f = ComputeCanvasFrame(0, 0);
  // Pixels are converted to canvas units by this scale, so it must stay above zero even for an
  // empty window.
  EXPECT_GT(f.px_per_unit, 0);
  EXPECT_TRUE(std::isfinite(f.canvas.y));
}

TEST_F(UiTest, AnchoredElementsStayAtTheEdgesOfEveryWindow) {
  GameObject& top = scene_->CreateObject("Top", &canvas_->transform());
  Rect(top, {200, 100}, {0, -80}, {0.5f, 1.0f});
  GameObject& corner = scene_->CreateObject("Corner", &canvas_->transform());
  Rect(corner, {100, 100}, {60, 60}, {0, 0});
  Start();
  struct Case { int w, h; float top_y, corner_x, corner_y; };
  // The top element sits 80 below the top edge: 960 - 80 = 880, or 1200 - 80 = 1120 on the 2400
  // canvas. The corner is 60 in from the bottom left: -540 + 60 = -480 and -960 + 60 = -900. The
  // landscape row equals the first because the canvas, unlike the view, has not grown.
  const Case cases[] = {{1080, 1920, 880, -480, -900}, {1080, 2400, 1120, -480, -1140}, {1920, 1080, 880, -480, -900}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    UILayout layout;
    layout.Compute(rt_.scene(), ComputeCanvasFrame(c.w, c.h));
    const UIElement* t = layout.Find(top);
    const UIElement* k = layout.Find(corner);
    ASSERT_TRUE(t && k);
    EXPECT_NEAR(t->center.y, c.top_y, 0.01f);
    EXPECT_NEAR(t->center.x, 0, 0.01f);
    EXPECT_NEAR(k->center.x, c.corner_x, 0.01f);
    EXPECT_NEAR(k->center.y, c.corner_y, 0.01f);
  }
}

TEST_F(UiTest, ScaleAndAlphaCarryDownInDrawOrder) {
  GameObject& panel = Element("Panel", *canvas_, {400, 400}, {100, 0});
  // Scales the panel's own size, 400 to 800, and also the offsets and sizes of everything below
  // it.
  panel.transform().SetLocalScale({2, 2, 1});
  panel.GetComponent<UIRect>()->alpha = 0.5f;
  GameObject& child = Element("Child", panel, {50, 20}, {10, -5});
  child.GetComponent<UIRect>()->alpha = 0.5f;
  GameObject& plain = scene_->CreateObject("Plain", &child.transform());  // no rect: takes its parent's
  GameObject& after = Element("After", *canvas_, {10, 10});
  Start();
  UILayout layout;
  layout.Compute(rt_.scene(), ComputeCanvasFrame(1080, 1920));
  const auto& els = layout.elements();
  // Parents come before their children, and a whole subtree before the next sibling. The probe
  // object is not counted, being outside the canvas.
  ASSERT_EQ(els.size(), 5u);
  EXPECT_EQ(els[0].object, canvas_);
  EXPECT_EQ(els[1].object, &panel);
  EXPECT_EQ(els[2].object, &child);
  EXPECT_EQ(els[3].object, &plain);
  EXPECT_EQ(els[4].object, &after);
  EXPECT_NEAR(els[1].size.x, 800, 1e-3f);
  EXPECT_NEAR(els[2].center.x, 120, 1e-3f);  // 100 + 10 * 2
  EXPECT_NEAR(els[2].center.y, -10, 1e-3f);
  EXPECT_NEAR(els[2].size.x, 100, 1e-3f);
  // Alpha multiplies down the tree: 0.5 * 0.5.
  EXPECT_NEAR(els[2].alpha, 0.25f, 1e-6f);
  EXPECT_NEAR(els[3].size.y, els[2].size.y, 1e-3f);
  EXPECT_NEAR(els[3].alpha, 0.25f, 1e-6f);
  // A sibling of the panel, so the panel's fade does not reach it.
  EXPECT_NEAR(els[4].alpha, 1.0f, 1e-6f);
}

TEST_F(UiTest, HitTestTakesTheTopmostVisibleElementThatTakesInput) {
  GameObject& touch = MakeTouch();
  GameObject& low = MakeButton("Low", *canvas_, {300, 300});
  GameObject& high = MakeButton("High", *canvas_, {100, 100});
  GameObject& label = Element("Label", *canvas_, {1000, 1000});  // on top, but a bare rectangle draws nothing
  GameObject& hidden = MakeButton("Hidden", *canvas_, {300, 300}, {0, 500});
  GameObject& faded_parent = Element("Faded", *canvas_, {300, 300}, {0, -500});
  GameObject& faded = MakeButton("FadedButton", faded_parent, {300, 300});
  // Spans y 2850 to 3150, far above the canvas top at 960.
  GameObject& gone = MakeButton("Gone", *canvas_, {300, 300}, {0, 3000});
  Start();
  hidden.SetActive(false);
  // Set on the parent only; the button's own alpha stays as it was, and it is the product that
  // counts.
  faded_parent.GetComponent<UIRect>()->alpha = 0.005f;
  UILayout layout;
  layout.Compute(rt_.scene(), ComputeCanvasFrame(1080, 1920));
  // Reads whatever the last Compute stored, so each scene change below is followed by a new
  // Compute before the next hit.
  auto hit = [&](Vector2 p) { const UIElement* e = layout.HitTest(p); return e ? e->object : nullptr; };
  EXPECT_EQ(hit({0, 0}), &high);
  // 120 is past the high button's half width of 50 but within the low one's 150.
  EXPECT_EQ(hit({120, 0}), &low);
  EXPECT_EQ(hit({0, 500}), &touch) << "an inactive button takes no taps";
  EXPECT_EQ(hit({0, -500}), &touch) << "a faded-out button takes no taps";
  EXPECT_NE(hit({0, 3000}), &gone) << "a button that moved off the canvas takes no taps";
  (void)label;
  (void)faded;

  // Beside the play field of a landscape window only the touch area answers.
  layout.Compute(rt_.scene(), ComputeCanvasFrame(1920, 1080));
  // x = 900 lies outside the canvas, which ends at 540, but inside the view, which ends near 1707.
  EXPECT_EQ(hit({900, 0}), &touch);
  // The screen-wide touch area slid off the canvas: it takes no taps anywhere.
  touch.transform().SetLocalPosition({0, 2500, 0});
  layout.Compute(rt_.scene(), ComputeCanvasFrame(1080, 1920));
  // The point is clear of the buttons, so only the touch area could have answered here.
  EXPECT_EQ(hit({400, 400}), nullptr);
  touch.transform().SetLocalPosition({0, 0, 0});
  touch.SetActive(false);
  layout.Compute(rt_.scene(), ComputeCanvasFrame(1080, 1920));
  // Back in place but inactive, so position alone is not enough.
  EXPECT_EQ(hit({400, 400}), nullptr);
}

TEST_F(UiTest, DrawnSurfacesStopTapsAndOnlyTapThroughDecorationLetsThemPass) {
  GameObject& touch = MakeTouch();
  GameObject& button = MakeButton("Button", *canvas_, {400, 400});
  // The alpha goes into the picture's colour, not the rectangle's, so it fades only that picture
  // and not its children.
  auto image = [&](const char* name, GameObject& parent, Vector2 size, float alpha = 1) -> GameObject& {
    GameObject& o = Element(name, parent, size);
    o.AddComponent<Image>().color.a = alpha;
    return o;
  };
  GameObject& panel = image("Panel", *canvas_, {300, 300});     // over the button's middle
  GameObject& clear = image("Clear", *canvas_, {600, 600}, 0);  // a fully transparent picture
  GameObject& hint = Element("Hint", *canvas_, {400, 400}, {0, 500});
  // Set on the hint alone; the picture created inside it must follow.
  hint.GetComponent<UIRect>()->tapThrough = true;
  image("HintHand", hint, {300, 300});  // inside the tap-through hint: passes too
  GameObject& label = Element("Label", *canvas_, {400, 100}, {0, -500});
  label.AddComponent<TextLabel>();  // no text yet: nothing drawn
  Start();
  UILayout layout;
  layout.Compute(rt_.scene(), ComputeCanvasFrame(1080, 1920));
  auto hit = [&](Vector2 p) { const UIElement* e = layout.HitTest(p); return e ? e->object : nullptr; };
  EXPECT_EQ(hit({0, 0}), &panel) << "a panel over a button takes the tap, though it does nothing with it";
  // The panel is the button's sibling, not its child, so no button is found for it.
  EXPECT_EQ(UILayout::ButtonFor(*layout.HitTest({0, 0})), nullptr);
  // 180 is outside the panel's half size of 150 and inside the button's 200. The transparent
  // picture reaches 300 and lies above both, yet does not stop the tap.
  EXPECT_EQ(hit({180, 180}), &button) << "beside the panel the button shows, and takes it";
  EXPECT_EQ(hit({0, 500}), &touch) << "the hint and its picture are tap-through";
  EXPECT_EQ(hit({0, -500}), &touch) << "an empty label draws nothing";
  label.GetComponent<TextLabel>()->SetText("42");
  layout.Compute(rt_.scene(), ComputeCanvasFrame(1080, 1920));
  EXPECT_EQ(hit({0, -500}), &label) << "text that shows stops the tap";
  (void)clear;
}

TEST_F(UiTest, AScreenOverTheWholeCanvasAlsoTakesTapsBesideItOnAWideWindow) {
  GameObject& touch = MakeTouch();
  GameObject& modal = Element("Modal", *canvas_, {1080, 1920});
  // Lets the screen answer over the whole view, not just its own 1080 units of width.
  modal.GetComponent<UIRect>()->stretch = true;
  modal.AddComponent<Image>().color = {0, 0, 0, 0.9f};
  GameObject& card = Element("Card", *canvas_, {600, 600});  // drawn, but not over all of it
  card.AddComponent<Image>();
  Scene& s = Start();
  const CanvasFrame wide = ComputeCanvasFrame(1920, 1080);
  UILayout layout;
  layout.Compute(s, wide);
  ASSERT_NE(layout.HitTest({900, 0}), nullptr);
  EXPECT_EQ(layout.HitTest({900, 0})->object, &modal);
  // The card is the later sibling, so it wins within its 300 units either side of the centre.
  EXPECT_EQ(layout.HitTest({0, 0})->object, &card);
  modal.SetActive(false);
  layout.Compute(s, wide);
  EXPECT_EQ(layout.HitTest({900, 0})->object, &touch) << "without it the touch area answers beside the field";

  // Fingers through the router: not one touch-area down while the screen is up.
  modal.SetActive(true);
  PointerRouter r;
  // Two points lie beside the canvas and two on it above and below the card. One finger id serves
  // for all, since each down is followed by its up.
  for (Vector2 p : {Vector2{900, 0}, Vector2{-900, 500}, Vector2{0, 900}, Vector2{500, -900}}) {
    r.Push(PointerRouter::Phase::kDown, 1, p);
    r.Push(PointerRouter::Phase::kUp, 1, p);
  }
  r.Dispatch(s, wide);
  EXPECT_EQ(probe_->downs, 0);
}

TEST_F(UiTest, WhatAClippingPanelCutsOffTakesNoTaps) {
  GameObject& under = MakeButton("Under", *canvas_, {1080, 1920});
  GameObject& panel = Element("Panel", *canvas_, {400, 400});
  // Limits its descendants to the panel's own rectangle, for taps too.
  panel.GetComponent<UIRect>()->clip = true;
  GameObject& strip = Element("Strip", panel, {3000, 300});  // pages beyond the panel
  // Without a drag receiver this bare rectangle would take no input at all.
  strip.AddComponent<Dragged>();
  Scene& s = Start();
  UILayout layout;
  layout.Compute(s, ComputeCanvasFrame(1080, 1920));
  EXPECT_EQ(layout.HitTest({0, 0})->object, &strip);
  // The strip's rectangle reaches x = 1500, but the panel ends at 200.
  EXPECT_EQ(layout.HitTest({400, 0})->object, &under) << "the strip shows only inside the panel";
  // The panel now spans x 700 to 1100, past the canvas edge at 540. The strip's own rectangle
  // still covers the centre, from -600 to 2400, so only clipping keeps it from the tap.
  panel.transform().SetLocalPosition({900, 0, 0});  // the panel slid off the canvas
  layout.Compute(s, ComputeCanvasFrame(1080, 1920));
  EXPECT_EQ(layout.HitTest({0, 0})->object, &under);
  // Find still returns the strip: an element that is wholly cut off stays in the layout, and Shown
  // tells the difference.
  EXPECT_FALSE(layout.Shown(*layout.Find(strip)));
}

TEST_F(UiTest, AButtonCoveredBetweenPressAndReleaseIsNotClicked) {
  MakeButton("B", *canvas_, {200, 200});
  // Created after the button so that it lies above it once switched on.
  GameObject& cover = Element("Cover", *canvas_, {1080, 1920});
  cover.AddComponent<Image>();
  Scene& s = Start();
  cover.SetActive(false);
  CanvasFrame f = ComputeCanvasFrame(1080, 1920);
  PointerRouter r;
  r.Push(PointerRouter::Phase::kDown, 1, {0, 0});
  // The press is dispatched on its own so that it lands on the button before the cover appears;
  // queued together, both events would meet the covered scene.
  r.Dispatch(s, f);
  cover.SetActive(true);  // an ad came up under the finger
  r.Push(PointerRouter::Phase::kUp, 1, {0, 0});
  r.Dispatch(s, f);
  EXPECT_EQ(probe_->clicks, 0);
}

TEST_F(UiTest, ButtonClicksOnReleaseInsideOnly) {
  GameObject& b = MakeButton("B", *canvas_, {200, 200});
  Scene& s = Start();
  CanvasFrame f = ComputeCanvasFrame(1080, 1920);
  PointerRouter r;
  r.Push(PointerRouter::Phase::kDown, 1, {0, 0});
  r.Dispatch(s, f);
  EXPECT_EQ(probe_->clicks, 0) << "a press alone is not a click";
  // Not the press point, but still inside the button, which reaches 100 each way.
  r.Push(PointerRouter::Phase::kUp, 1, {50, 50});
  r.Dispatch(s, f);
  EXPECT_EQ(probe_->clicks, 1);

  // Pressed, slid off, released outside: no click.
  r.Push(PointerRouter::Phase::kDown, 1, {0, 0});
  r.Push(PointerRouter::Phase::kMove, 1, {400, 0});
  r.Push(PointerRouter::Phase::kUp, 1, {400, 0});
  // Queued events are handled in order, so a whole gesture fits in one Dispatch.
  r.Dispatch(s, f);
  EXPECT_EQ(probe_->clicks, 1);

  // The button went away between press and release.
  r.Push(PointerRouter::Phase::kDown, 2, {0, 0});
  // Dispatched while the button is still active, so the press is held when it disappears.
  r.Dispatch(s, f);
  b.SetActive(false);
  r.Push(PointerRouter::Phase::kUp, 2, {0, 0});
  r.Dispatch(s, f);
  EXPECT_EQ(probe_->clicks, 1);
}

TEST_F(UiTest, EveryFingerOnTheTouchAreaGetsItsDownAndUp) {
  MakeTouch();
  Scene& s = Start();
  CanvasFrame f = ComputeCanvasFrame(1080, 1920);
  PointerRouter r;
  r.Push(PointerRouter::Phase::kDown, 1, {-200, 0});
  r.Push(PointerRouter::Phase::kDown, 2, {200, 0});
  r.Push(PointerRouter::Phase::kDown, 2, {200, 0});  // a repeated down is not a second finger
  r.Dispatch(s, f);
  // Two fingers down, three events: the repeat of finger 2 adds nothing.
  EXPECT_EQ(probe_->downs, 2);
  EXPECT_EQ(probe_->ups, 0);
  r.Push(PointerRouter::Phase::kUp, 1, {-200, 0});
  r.Push(PointerRouter::Phase::kUp, 2, {200, 0});
  r.Push(PointerRouter::Phase::kUp, 3, {200, 0});  // an up without a down
  r.Dispatch(s, f);
  EXPECT_EQ(probe_->downs, 2);
  // Each finger is paired by its id, so finger 3, which never went down, adds no up.
  EXPECT_EQ(probe_->ups, 2);
}

TEST_F(UiTest, GoingToTheBackgroundLetsGoOfHeldFingersWithoutClicking) {
  MakeTouch();
  MakeButton("B", *canvas_, {200, 200}, {0, 500});
  Scene& s = Start();
  CanvasFrame f = ComputeCanvasFrame(1080, 1920);
  PointerRouter r;
  r.Push(PointerRouter::Phase::kDown, 1, {0, 0});    // the touch area
  r.Push(PointerRouter::Phase::kDown, 2, {0, 500});  // the button
  r.Dispatch(s, f);
  r.Push(PointerRouter::Phase::kUp, 2, {0, 500});    // queued, never dispatched
  // Acts at once, without a Dispatch. The touch area gets the up for finger 1, so it is not left
  // held, while finger 2's queued release is thrown away instead of clicking the button.
  r.Cancel();
  EXPECT_EQ(probe_->downs, 1);
  EXPECT_EQ(probe_->ups, 1);
  EXPECT_EQ(probe_->clicks, 0);
  // The ups that arrive after coming back belong to no press.
  r.Push(PointerRouter::Phase::kUp, 1, {0, 0});
  r.Dispatch(s, f);
  EXPECT_EQ(probe_->ups, 1);
}

TEST_F(UiTest, DragOverAReceiverCancelsTheClickBelowIt) {
  GameObject& pager = Element("Pager", *canvas_, {1000, 600});
  Dragged& dragged = pager.AddComponent<Dragged>();
  // The button is a child of the pager, so one press can become either a click on it or a drag of
  // the pager.
  GameObject& buy = MakeButton("Buy", pager, {200, 100});
  GameObject& picture = Element("Picture", buy, {150, 80});  // above the button, inside the pager
  Scene& s = Start();
  CanvasFrame f = ComputeCanvasFrame(1080, 1920);
  UILayout layout;
  layout.Compute(s, f);
  ASSERT_NE(layout.HitTest({0, 0}), nullptr);
  EXPECT_EQ(layout.HitTest({0, 0})->object, &picture) << "inside a drag receiver everything takes input";

  PointerRouter r;
  // A small wobble stays a click, and clicks the button under the picture.
  r.Push(PointerRouter::Phase::kDown, 1, {0, 0});
  r.Push(PointerRouter::Phase::kMove, 1, {8, 0});
  r.Push(PointerRouter::Phase::kUp, 1, {8, 0});
  r.Dispatch(s, f);
  // The hit is the picture, which has no button of its own; the click goes to the button it sits
  // in.
  EXPECT_EQ(probe_->clicks, 1);
  EXPECT_EQ(dragged.drags, 0);

  // A real swipe drags the pager and is no click, even released on the button.
  r.Push(PointerRouter::Phase::kDown, 1, {0, 0});
  // 60 units is far enough to start a drag, where the 8 above was not.
  r.Push(PointerRouter::Phase::kMove, 1, {-60, 0});
  r.Dispatch(s, f);
  EXPECT_EQ(dragged.drags, 1);
  // The press position stays where the finger went down, so the receiver can work out the whole
  // travel: -60 - 0 = -60.
  EXPECT_EQ(dragged.last.press_position, (Vector2{0, 0}));
  EXPECT_EQ(dragged.last.position, (Vector2{-60, 0}));
  r.Push(PointerRouter::Phase::kMove, 1, {-20, 0});
  // Released right over the button at the press point: once a gesture has become a drag, where it
  // ends no longer matters.
  r.Push(PointerRouter::Phase::kUp, 1, {0, 0});
  r.Dispatch(s, f);
  EXPECT_EQ(dragged.drags, 2) << "back inside the threshold it is still a drag";
  // The release is reported as one end and not as another drag, so two moves give two drags.
  EXPECT_EQ(dragged.ends, 1);
  EXPECT_EQ(probe_->clicks, 1);
}

}  // namespace
}  // namespace zt

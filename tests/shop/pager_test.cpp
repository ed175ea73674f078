// The shop's strip of pages and its gem counter; and the shop as the scene lays it out.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <unistd.h>

#include "app/session.h"

#include "game/screens/CarStore.h"
#include "game/screens/Menu.h"
#include "game/screens/PageDots.h"
#include "game/screens/swipePages.h"
#include "shop_fixture.h"

namespace zt {
namespace {

class Pager : public ::testing::Test {
 protected:
  void SetUp() override {
    RuntimeOptions o;
    o.assets_dir = ZT_SOURCE_DIR "/assets";
    rt = std::make_unique<Runtime>(o);
    RegisterGameComponents(rt->registry());
    auto scene = std::make_unique<Scene>(*rt, "pager");
    panel = &scene->CreateObject("CarShopPanel");
    strip = &scene->CreateObject("ShopPages", &panel->transform());
    strip->transform().SetLocalPosition({0, -20, 0});
    pager = &strip->AddComponent<swipePages>();
    pager->minX = -4000;
    pager->maxX = 0;
    rt->AdoptScene(std::move(scene));
  }
  // One drag from press x to each of the given x, then the finger lifts.
  void Drag(std::initializer_list<Vector2> moves, Vector2 press = {500, 900}) {
    for (Vector2 m : moves) pager->OnDrag({press, m});
    pager->OnDragEnd({press, moves.size() ? *(moves.end() - 1) : press});
  }
  void Frame() { rt->Frame(1.0f / 60.0f); }
  float X() const { return strip->transform().localPosition().x; }

  std::unique_ptr<Runtime> rt;
  GameObject* panel = nullptr;
  GameObject* strip = nullptr;
  swipePages* pager = nullptr;
};

TEST_F(Pager, FollowsTheFingersHorizontalTravelFromTheRestPosition) {
  pager->OnDrag({{500, 900}, {200, 300}});
  EXPECT_FLOAT_EQ(X(), -300);
  EXPECT_FLOAT_EQ(strip->transform().localPosition().y, -20);  // vertical travel ignored
  pager->OnDrag({{500, 900}, {350, 900}});  // measured from the rest, not the last move
  EXPECT_FLOAT_EQ(X(), -150);
}

TEST_F(Pager, TwoDragsAddUpAndATouchWithoutTravelLeavesTheStrip) {
  Drag({{200, 900}});
  Frame();
  Drag({{-200, 900}});
  Frame();
  EXPECT_FLOAT_EQ(X(), -1000);
  Drag({{500, 900}});  // no horizontal travel
  Drag({{500, 100}});  // only vertical travel
  Frame();
  EXPECT_FLOAT_EQ(X(), -1000);
  EXPECT_FLOAT_EQ(strip->transform().localPosition().y, -20);
}

TEST_F(Pager, PastABoundHoldsAtItAndMovingBackMovesAgain) {
  pager->OnDrag({{500, 900}, {900, 900}});  // +400, past maxX
  Frame();
  EXPECT_FLOAT_EQ(X(), 0);
  pager->OnDrag({{500, 900}, {300, 900}});  // same drag, travel now puts it inside
  EXPECT_FLOAT_EQ(X(), -200);
  pager->OnDragEnd({});
  Frame();
  // Far past the last page.
  Drag({{-9000, 900}});
  Frame();
  EXPECT_FLOAT_EQ(X(), -4000);
}

TEST_F(Pager, DragEndDropsTheOvershootSoDraggingBackMovesAtOnce) {
  struct Case { float overshoot_to, back_by, expect; };
  // Past the first page (maxX 0) and past the last (minX -4000), lifted before the
  // frame's clamp ran; the next drag back moves from the bound itself.
  const Case cases[] = {{1100, -300, -300}, {-9000, 250, -3750}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.overshoot_to);
    Drag({{c.overshoot_to, 900}});
    EXPECT_GE(X(), -4000);
    EXPECT_LE(X(), 0);
    EXPECT_FLOAT_EQ(pager->restPosition().x, X());
    pager->OnDrag({{500, 900}, {500 + c.back_by, 900}});
    EXPECT_FLOAT_EQ(X(), c.expect);
    pager->OnDragEnd({});
    Frame();
    EXPECT_FLOAT_EQ(X(), c.expect);
  }
}

TEST_F(Pager, ThePanelSlidingInDoesNotShoveTheStrip) {
  panel->transform().SetLocalPosition({1100, 0, 0});  // the open animation's first frame
  Frame();
  panel->transform().SetLocalPosition({0, 0, 0});
  Frame();
  EXPECT_FLOAT_EQ(X(), 0);
}

TEST(GemCounter, ShowsThePurseFromTheNextFrameOn) {
  test::ShopScene s;
  s.Launch();
  GameObject& label_obj = s.rt->scene().CreateObject("GemCount");
  TextLabel& label = label_obj.AddComponent<TextLabel>();
  CarStore& counter = label_obj.AddComponent<CarStore>();
  counter.Gems = &label;
  s.Frame();
  EXPECT_EQ(label.text(), "0");
  s.data->AddGems(130);
  s.Call("Buy_red_car");
  s.Frame();
  EXPECT_EQ(label.text(), "100");
}

// The shop as the scene lays it out.
class SceneShop : public ::testing::Test {
 protected:
  // The program's own session, so the scene gets every component type it names.
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() / ("zigtail-shop-scene-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    Options o;
    o.mode = Options::kHeadless;
    o.data_dir = dir.string();
    o.assets_dir = ZT_SOURCE_DIR "/assets";
    session = std::make_unique<Session>(o);
    rt = &session->runtime();
    session->Frame(1.0f / 60.0f);
  }
  void TearDown() override {
    session.reset();
    std::filesystem::remove_all(dir);
  }
  void OpenShop() {
    rt->scene().Find("Menu Holder")->GetComponent<Menu>()->openCarShop();
    session->Frame(1.0f / 60.0f);
  }
  int ActiveNamed(const std::string& name) const {
    int n = 0;
    for (auto& o : rt->scene().objects()) n += o->activeInHierarchy() && !rt->scene().IsDestroyed(*o) && o->name() == name;
    return n;
  }
  std::filesystem::path dir;
  std::unique_ptr<Session> session;
  Runtime* rt = nullptr;
};

TEST_F(SceneShop, EveryCarHasUniqueBuyAndSelectButtonsBoundToItsOperations) {
  EXPECT_EQ(ActiveNamed("Buy_red_car"), 0);  // the shop is closed
  OpenShop();
  for (size_t i = 0; i < test::kCars.size(); ++i) {
    const std::string& id = test::kCars[i];
    std::vector<std::string> names = {i == 0 ? "Select_Yellow" : "Select_" + id};
    if (i > 0) names.push_back("Buy_" + id + "_car");
    for (const std::string& name : names) {
      ASSERT_EQ(ActiveNamed(name), 1) << name;
      auto* b = rt->scene().Find(name)->GetComponent<Button>();
      ASSERT_NE(b, nullptr) << name;
      ASSERT_EQ(b->onClick.size(), 2u) << name;
      EXPECT_EQ(b->onClick[0].type->name, "Gamedata") << name;
      EXPECT_EQ(b->onClick[0].op->name, name);
      EXPECT_EQ(b->onClick[1].op->name, "PlayButton") << name;
    }
  }
}

TEST_F(SceneShop, FivePagesOfFiveCarsBetweenTheStripsBounds) {
  OpenShop();
  GameObject* strip = rt->scene().Find("ShopPages");
  ASSERT_NE(strip, nullptr);
  auto* pager = strip->GetComponent<swipePages>();
  ASSERT_NE(pager, nullptr);
  // Inside the shop panel, so it moves with the panel's slide.
  Transform* t = strip->transform().parent();
  while (t && t->gameObject().name() != "CarShopPanel") t = t->parent();
  EXPECT_NE(t, nullptr);
  ASSERT_EQ(strip->transform().childCount(), 5);
  for (int p = 0; p < 5; ++p) {
    Transform* page = strip->transform().GetChild(p);
    EXPECT_FLOAT_EQ(page->localPosition().x, 1000.0f * static_cast<float>(p));
    EXPECT_EQ(page->childCount(), 5);
  }
  EXPECT_FLOAT_EQ(pager->maxX, 0);
  EXPECT_FLOAT_EQ(pager->minX, -4000);
  EXPECT_FLOAT_EQ(strip->transform().localPosition().x, 0);
}

TEST_F(SceneShop, PageDotsLightThePageInView) {
  OpenShop();
  GameObject* strip = rt->scene().Find("ShopPages");
  auto* dots = rt->scene().Find("PageDots")->GetComponent<PageDots>();
  ASSERT_EQ(dots->dots.size(), 5u);
  // Mid-drag the nearer page counts; past either end, the end page.
  for (auto [x, lit] : {std::pair{0.0f, 0}, {-2000.0f, 2}, {-2499.0f, 2}, {-2501.0f, 3}, {-4600.0f, 4}, {300.0f, 0}}) {
    strip->transform().SetLocalPosition({x, -20, 0});
    dots->OnFrame();
    for (int i = 0; i < 5; ++i)
      EXPECT_EQ(dots->dots[static_cast<size_t>(i)]->GetComponent<Image>()->color == dots->onColor, i == lit)
          << "x " << x << " dot " << i;
  }
}

TEST_F(SceneShop, GemCounterAndPriceLabelsShowTheData) {
  OpenShop();
  auto* data = Gamedata::Instance();
  data->AddGems(77);
  session->Frame(1.0f / 60.0f);
  EXPECT_EQ(rt->scene().Find("GemCount")->GetComponent<TextLabel>()->text(), "77");
  int last = 0;
  for (size_t i = 1; i < test::kCars.size(); ++i) {
    GameObject* price = rt->scene().FindPath("Price_" + test::kCars[i] + "/price_text_" + test::kCars[i]);
    ASSERT_NE(price, nullptr) << test::kCars[i];
    int shown = std::stoi(price->GetComponent<TextLabel>()->text());
    EXPECT_GE(shown, last) << test::kCars[i];  // prices rise along the pages
    last = shown;
  }
  EXPECT_EQ(last, 300);
}

}  // namespace
}  // namespace zt

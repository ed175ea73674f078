// Buying, selecting and the shop refresh of Gamedata on a small scene.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>

#include "shop_fixture.h"

namespace zt {
namespace {

using test::kCars;
using test::ShopScene;

// Works through the type's reflected fields and operations rather than the members themselves.
// Position is checked as well as presence, so a field declared out of catalogue order fails even
// though every name can be found.
TEST(Catalogue, DeclaresEveryPerCarFieldAndOperationInCatalogueOrder) {
  ShopScene s;
  s.Launch();
  const TypeInfo& t = s.data->type();
  // Each group runs from its first car to its last in catalogue order.
  for (const char* suffix : {"_price", "_button", "_text", "_sprite", "_icon", "_arrow"}) {
    // The starting car comes first in the list and has only a sprite and an arrow, so the other
    // groups are walked from index 1.
    bool with_yellow = std::string(suffix) == "_sprite" || std::string(suffix) == "_arrow";
    // Reset for each suffix: order is checked inside a group, and the groups may stand in any
    // order among themselves. Starting at -1 lets a group begin at field 0.
    int last = -1;
    for (size_t i = with_yellow ? 0 : 1; i < kCars.size(); ++i) {
      std::string name = kCars[i] + suffix;
      const FieldInfo* f = t.FindField(name);
      ASSERT_NE(f, nullptr) << name;
      // FindField has to return a pointer into t.fields itself, since the subtraction that gives
      // the position has no meaning for a pointer to a copy.
      int at = static_cast<int>(f - t.fields.data());
      EXPECT_GT(at, last) << name;
      last = at;
    }
  }
  EXPECT_EQ(t.FindField("yellow_price"), nullptr);
  EXPECT_EQ(t.FindField("yellow_button"), nullptr);
  for (size_t i = 1; i < kCars.size(); ++i) {
    EXPECT_NE(t.FindOp("Buy_" + kCars[i] + "_car"), nullptr) << kCars[i];
    EXPECT_NE(t.FindOp("Select_" + kCars[i]), nullptr) << kCars[i];
    EXPECT_EQ(*s.Field<int>(kCars[i] + "_price"), 30) << kCars[i];
    const FieldInfo* price = t.FindField(kCars[i] + "_price");
    // has_range is tested first, so min counts only when the field declares a range.
    EXPECT_TRUE(price->has_range && price->min == 0) << "a scene cannot give a car a price below 0";
  }
  // The starting car's operation is spelled with a capital, unlike Select_red and the rest, and
  // the lookup is case sensitive. It has no buy operation because it is never sold.
  EXPECT_NE(t.FindOp("Select_Yellow"), nullptr);
  EXPECT_EQ(t.FindOp("Select_yellow"), nullptr);
  EXPECT_EQ(t.FindOp("Buy_yellow_car"), nullptr);
}

// Compares the recorded writes as a list, so a missing key, a key written twice or a changed order
// all fail.
TEST(Catalogue, FirstLaunchWritesEveryBoughtKeyAsZeroInOrderAndLaterLaunchesWriteNothing) {
  ShopScene s;
  s.Launch();
  std::vector<std::string> bought;
  for (auto& w : s.store->writes)
    if (w.ends_with("_buyed")) bought.push_back(w);
  std::vector<std::string> want;
  for (size_t i = 1; i < kCars.size(); ++i) {
    std::string k = kCars[i] + "_buyed";
    // Stored keys begin with a capital while car ids do not: green_2 becomes Green_2_buyed. The
    // arithmetic works because each id begins with a lowercase ASCII letter.
    k[0] = static_cast<char>(k[0] - 'a' + 'A');
    want.push_back(k);
  }
  EXPECT_EQ(bought, want);
  // Pins the expected list itself. Yellow is left out of it, so want[7] comes from kCars[8].
  EXPECT_EQ(want[7], "Green_2_buyed");
  // The fallback of -1 tells a key that was never written from one stored as 0.
  for (auto& k : want) EXPECT_EQ(s.store->GetInt(k, -1), 0) << k;
  s.Frame(3);
  EXPECT_FALSE(s.store->HasKey("currentCar"));
  EXPECT_EQ(s.ShownArrows(), std::vector<std::string>{"yellow"});
  EXPECT_EQ(s.car->sprite, s.Sprite_("car_yellow"));

  // The second launch runs on the same store, with every key already there. The list held the
  // first launch's keys, so this check relies on Launch starting it afresh.
  s.Launch();
  s.Frame();  // creation, start and the first refresh
  // The message after << is evaluated only when the check fails, so front() is not called on an
  // empty list.
  EXPECT_TRUE(s.store->writes.empty()) << s.store->writes.front();
}

TEST(Catalogue, AGroupFoundInPartKeepsWhatIsStoredAndFillsTheRestWithZero) {
  ShopScene s;
  s.store->SetInt("Red_buyed", 1);
  s.store->SetInt("Black_3_buyed", 1);
  s.Launch();
  // Bought counts priced cars only, one behind kCars: 0 is red and 23 is black_3.
  EXPECT_EQ(s.data->Bought(0), 1);
  EXPECT_EQ(s.data->Bought(23), 1);
  EXPECT_EQ(s.store->WritesOf("Red_buyed"), 0);
  EXPECT_EQ(s.store->GetInt("Pink_buyed", -1), 0);
  int bought_writes = 0;
  for (auto& w : s.store->writes) bought_writes += w.ends_with("_buyed");
  // There are 24 priced cars and two keys were stored beforehand, which leaves 22 to fill in.
  EXPECT_EQ(bought_writes, 22);
}

TEST(Catalogue, RefreshShowsPricesOwnedIconsAndBuyButtonsFromTheData) {
  ShopScene s;
  s.store->SetInt("Pink_buyed", 1);
  s.store->SetInt("Blue_buyed", 2);  // anything but 1 counts as not bought
  s.Launch({{"green_5", 290}, {"red", -5}});
  s.Frame();
  EXPECT_EQ(s.texts["green_5"]->text(), "290");
  // The refresh prints the price as it stands and does not clamp it, even though the field's
  // declared minimum is 0.
  EXPECT_EQ(s.texts["red"]->text(), "-5");
  EXPECT_EQ(s.texts["pink"]->text(), "30");
  EXPECT_FALSE(s.buttons["pink"]->activeSelf());
  EXPECT_TRUE(s.icons["pink"]->activeSelf());
  EXPECT_TRUE(s.buttons["blue"]->activeSelf());
  EXPECT_FALSE(s.icons["blue"]->activeSelf());
}

// Whatever another writer or the player changes between frames, the next refresh shows
// the shop as the data says, on a store that counts its changes or not.
TEST(Catalogue, ABuyThePurseCannotPayIsGreyedAndTappedSaysWhatIsMissing) {
  ShopScene s;
  s.Launch({{"red", 30}, {"pink", 40}});
  s.data->AddGems(15);
  s.Frame();
  // A reference, not a copy: the check after the last AddGems reads the colour the refresh has put
  // on the same component by then.
  const Image& red = *s.buttons["red"]->GetComponent<Image>();
  EXPECT_NE(red.color, ShopScene::kBuyColor) << "greyed";
  s.store->writes.clear();
  s.Call("Buy_red_car");
  EXPECT_TRUE(s.notice->activeSelf());
  // The purse holds 15 and red costs 30, so 15 are missing. With 14 more it holds 29, and the
  // notice has to switch to the singular for the last gem.
  EXPECT_EQ(s.noticeText->text(), "NEED 15 MORE GEMS");
  EXPECT_TRUE(s.store->writes.empty()) << "nothing is bought or stored";
  EXPECT_EQ(s.data->Bought(0), 0);
  s.data->AddGems(14);
  s.Call("Buy_red_car");
  EXPECT_EQ(s.noticeText->text(), "NEED 1 MORE GEM");
  s.data->AddGems(1);
  s.Frame();
  EXPECT_EQ(red.color, ShopScene::kBuyColor) << "payable again: its own colour";
  // Pink costs 40 and the purse now holds 30, so each button is judged by its own price and pink
  // stays grey.
  EXPECT_NE(s.buttons["pink"]->GetComponent<Image>()->color, ShopScene::kBuyColor);
}

TEST(Catalogue, BoughtCarsSayOwnedAndTheCurrentOneSelected) {
  ShopScene s;
  s.Launch();
  // Exactly two cars at the default price of 30. Buying a car also selects it, so blue, bought
  // last, is the current one until red is selected.
  s.data->AddGems(60);
  s.Call("Buy_red_car");
  s.Call("Buy_blue_car");
  s.Frame();
  EXPECT_EQ(s.icons["red"]->GetComponent<TextLabel>()->text(), "OWNED");
  EXPECT_EQ(s.icons["blue"]->GetComponent<TextLabel>()->text(), "SELECTED");
  EXPECT_FALSE(s.buttons["red"]->activeSelf()) << "no price or BUY for a bought car";
  s.Call("Select_red");
  s.Frame();
  EXPECT_EQ(s.icons["red"]->GetComponent<TextLabel>()->text(), "SELECTED");
  EXPECT_EQ(s.icons["blue"]->GetComponent<TextLabel>()->text(), "OWNED");
}

// Has no hand-written expectations: each case is compared with a shop loaded afresh on the same
// data, so a refresh that skips work because it believes nothing changed is caught.
TEST(Catalogue, TheRefreshNeverLeavesTheShopStale) {
  struct Case {
    const char* what;
    std::function<void(ShopScene&)> change;
  };
  const Case cases[] = {
      {"another writer sets a price label", [](ShopScene& s) { s.texts["pink"]->SetText("free"); }},
      {"another writer sets a price label to a number", [](ShopScene& s) { s.texts["pink"]->SetNumber(99); }},
      {"a price changes", [](ShopScene& s) { *s.Field<int>("pink_price") = 45; }},
      {"another writer shows a bought car's buy button", [](ShopScene& s) { s.buttons["red"]->SetActive(true); }},
      {"another writer hides an owned icon", [](ShopScene& s) { s.icons["red"]->SetActive(false); }},
      {"another writer shows a second arrow", [](ShopScene& s) { s.arrows["yellow"]->SetActive(true); }},
      {"another writer hides the current car's arrow", [](ShopScene& s) { s.arrows["black"]->SetActive(false); }},
      {"another writer paints the car", [](ShopScene& s) { s.car->sprite = s.Sprite_("car_pink"); }},
      {"another writer paints the shadow", [](ShopScene& s) { s.shadow->sprite = s.Sprite_("car_pink"); }},
      {"another writer stores another current car", [](ShopScene& s) { s.store->SetString("currentCar", "red"); }},
      {"a purchase", [](ShopScene& s) { s.Call("Buy_pink_car"); }},
      {"a selection", [](ShopScene& s) { s.Call("Select_red"); }},
      {"selecting the starting car, then painting the car",
       [](ShopScene& s) {
         s.Call("Select_Yellow");
         // The frame in between lets the refresh settle on yellow first, so the paint that follows
         // arrives when the data gives no sign of a change.
         s.Frame();
         s.car->sprite = s.Sprite_("car_pink");
       }},
      {"a scene reload", [](ShopScene& s) { s.Launch(); }},
  };
  // Flattens what the player can see, plus the current car in memory and in the store, into one
  // string. An arrow shows as "<", a buy button as "b" and an owned icon as "i".
  auto shown = [](ShopScene& s) {
    std::string out = std::string(s.data->CurrentCar()) + " stored " + std::string(s.store->GetString("currentCar")) +
                      " car " + std::to_string(s.car->sprite.id) + " shadow " + std::to_string(s.shadow->sprite.id);
    for (const std::string& id : kCars) {
      out += " " + id + (s.arrows[id]->activeSelf() ? "<" : "");
      // Yellow has no price label, buy button or owned icon to read.
      if (id == "yellow") continue;
      out += s.texts[id]->text() + (s.buttons[id]->activeSelf() ? "b" : "") + (s.icons[id]->activeSelf() ? "i" : "");
    }
    return out;
  };
  // What the shop shows a frame after the change is what it shows when loaded afresh on
  // the data as the change left it (the stored values, and the price that was set).
  for (const Case& c : cases) {
    ShopScene s;
    s.store->SetInt("BestScore", 0);
    // Enough for the purchase case, where pink costs 30.
    s.store->SetInt("Gems", 500);
    s.store->SetInt("GamePlayedCount", 0);
    s.store->SetInt("Red_buyed", 1);
    s.store->SetInt("Black_buyed", 1);
    s.store->SetString("currentCar", "black");
    s.Launch();
    s.Frame(3);
    c.change(s);
    s.Frame();
    std::string got = shown(s);
    // A second frame is recorded as well, so a shop that is right for one frame and then slips
    // back also fails.
    s.Frame();
    got += " / then " + shown(s);
    // The price is read before Launch runs, so the one a case set, 45 for instance, carries over
    // to the reloaded scene. Pink's is the only price the cases change.
    s.Launch({{"pink", *s.Field<int>("pink_price")}});
    s.Frame(3);
    std::string want = shown(s);
    s.Frame();
    want += " / then " + shown(s);
    EXPECT_EQ(got, want) << c.what;
  }
}

// One purchase attempt. For a refused one purse_after repeats the purse, and the test compares
// with the purse directly.
struct BuyCase {
  int purse, price;
  bool bought;
  int purse_after;
};

class BuyWithPurse : public ::testing::TestWithParam<BuyCase> {};

TEST_P(BuyWithPurse, SucceedsExactlyWhenThePurseCoversThePrice) {
  const BuyCase c = GetParam();
  ShopScene s;
  s.store->SetInt("BestScore", 0);
  s.store->SetInt("Gems", c.purse);
  s.store->SetInt("GamePlayedCount", 0);
  s.Launch({{"white_3", c.price}});
  s.Frame();
  // Drops the launch's own writes, so the refused branch sees only what the buy call stored.
  s.store->writes.clear();
  s.Call("Buy_white_3_car");
  if (c.bought) {
    // Everything down to the arrows is checked before another frame runs: the purchase itself
    // updates the purse, store, button, sprites and arrow. The owned icon is checked only after a
    // refresh.
    EXPECT_EQ(s.data->Gems, c.purse_after);
    EXPECT_EQ(s.store->GetInt("Gems", -1), c.purse_after);
    EXPECT_EQ(s.store->GetInt("White_3_buyed", -1), 1);
    EXPECT_EQ(s.store->GetString("currentCar"), "white_3");
    EXPECT_EQ(s.data->CurrentCar(), "white_3");
    EXPECT_FALSE(s.buttons["white_3"]->activeSelf());
    EXPECT_EQ(s.car->sprite, s.Sprite_("car_white_3"));
    EXPECT_EQ(s.shadow->sprite, s.Sprite_("car_white_3"));
    EXPECT_EQ(s.ShownArrows(), std::vector<std::string>{"white_3"});
    s.Frame();
    EXPECT_TRUE(s.icons["white_3"]->activeSelf());
    EXPECT_FALSE(s.buttons["white_3"]->activeSelf());
    // A relaunch keeps it bought and current.
    s.Launch({{"white_3", c.price}});
    s.Frame();
    // Index 10 is white_3, which sits at 11 in kCars because yellow is not counted.
    EXPECT_EQ(s.data->Bought(10), 1);
    EXPECT_EQ(s.data->CurrentCar(), "white_3");
    EXPECT_EQ(s.car->sprite, s.Sprite_("car_white_3"));
    EXPECT_EQ(s.ShownArrows(), std::vector<std::string>{"white_3"});
  } else {
    // A refusal must leave no trace: no write, not even of an unchanged purse, and the button
    // stays up for another try.
    EXPECT_TRUE(s.store->writes.empty()) << s.store->writes.front();
    EXPECT_EQ(s.data->Gems, c.purse);
    EXPECT_EQ(s.data->Bought(10), 0);
    EXPECT_FALSE(s.store->HasKey("currentCar"));
    EXPECT_TRUE(s.buttons["white_3"]->activeSelf());
    EXPECT_EQ(s.car->sprite, s.Sprite_("car_yellow"));
    EXPECT_EQ(s.ShownArrows(), std::vector<std::string>{"yellow"});
  }
}

// The edges are an exact match, one gem short, and a free car, which a purse of 0 can buy but a
// purse of -1 cannot. In the last case 2147483000 plus 2147483000 is 4294966000, beyond what an
// int holds, so the purse stops at 2147483647.
INSTANTIATE_TEST_SUITE_P(Catalogue, BuyWithPurse,
                         ::testing::Values(BuyCase{30, 30, true, 0}, BuyCase{29, 30, false, 29},
                                           BuyCase{1000, 30, true, 970}, BuyCase{-1, 0, false, -1},
                                           BuyCase{0, 0, true, 0},
                                           // a designer's negative price pays out, but never wraps
                                           BuyCase{2147483000, -2147483000, true, 2147483647}));

TEST(Catalogue, SelectingACarThatIsNotBoughtChangesNothing) {
  ShopScene s;
  s.Launch();
  s.Frame();
  s.store->writes.clear();
  // The car exists in the catalogue but its bought value is 0, so the call is ignored. The frame
  // after it shows that no later refresh picks the choice up either.
  s.Call("Select_green_2");
  s.Frame();
  EXPECT_TRUE(s.store->writes.empty());
  EXPECT_EQ(s.data->CurrentCar(), "yellow");
  EXPECT_EQ(s.ShownArrows(), std::vector<std::string>{"yellow"});
  EXPECT_EQ(s.car->sprite, s.Sprite_("car_yellow"));
}

TEST(Catalogue, SelectYellowAfterAPricedCarPutsYellowEverywhereAndThenTheRefreshWritesNothing) {
  ShopScene s;
  s.store->SetInt("BestScore", 0);
  s.store->SetInt("Gems", 500);
  s.store->SetInt("GamePlayedCount", 0);
  s.Launch();
  s.Frame();
  s.Call("Buy_black_car");
  s.Call("Buy_red_2_car");
  // Buying red_2 made it current, so this goes back to a car already owned.
  s.Call("Select_black");
  s.Frame();
  EXPECT_EQ(s.ShownArrows(), std::vector<std::string>{"black"});
  EXPECT_EQ(s.car->sprite, s.Sprite_("car_black"));
  s.Call("Select_Yellow");
  // Checked before any frame, so the selection itself must repaint the car and shadow and move the
  // arrow.
  EXPECT_EQ(s.car->sprite, s.Sprite_("car_yellow"));
  EXPECT_EQ(s.shadow->sprite, s.Sprite_("car_yellow"));
  EXPECT_EQ(s.ShownArrows(), std::vector<std::string>{"yellow"});
  EXPECT_EQ(s.store->GetString("currentCar"), "yellow");
  s.store->writes.clear();
  // Several frames, because a refresh that kept storing the starting car would show up here as
  // writes.
  s.Frame(5);
  EXPECT_TRUE(s.store->writes.empty());
  EXPECT_EQ(s.ShownArrows(), std::vector<std::string>{"yellow"});
}

TEST(Catalogue, AStoredCurrentCarNamingNoBoughtCarLeavesTheStartingCarAndWritesNothing) {
  // "Red" differs from a real id only in its capital, so the match has to be case sensitive.
  for (const char* stored : {"purple", "Red", "", "green_2"}) {  // green_2 exists but is not bought
    ShopScene s;
    s.store->SetString("currentCar", stored);
    s.Launch();
    s.store->writes.clear();  // the first launch's keys
    s.Frame(3);
    EXPECT_TRUE(s.store->writes.empty()) << stored;
    // The unusable value is left as found, neither corrected to yellow nor removed.
    EXPECT_EQ(s.store->GetString("currentCar"), stored);
    EXPECT_EQ(s.ShownArrows(), std::vector<std::string>{"yellow"}) << stored;
    EXPECT_EQ(s.car->sprite, s.Sprite_("car_yellow")) << stored;
  }
}

TEST(Catalogue, AStoredBoughtCarIsAppliedByTheFirstRefresh) {
  ShopScene s;
  s.store->SetInt("Orange_2_buyed", 1);
  s.store->SetString("currentCar", "orange_2");
  s.Launch();
  EXPECT_EQ(s.ShownArrows(), std::vector<std::string>{"yellow"});  // the start hook's reset
  // The stored car takes effect here and not during the launch, so code that runs between the two
  // still sees yellow.
  s.Frame();
  EXPECT_EQ(s.ShownArrows(), std::vector<std::string>{"orange_2"});
  EXPECT_EQ(s.car->sprite, s.Sprite_("car_orange_2"));
  EXPECT_EQ(s.shadow->sprite, s.Sprite_("car_orange_2"));
}

// Not a timed assertion: prints what one refresh costs when nothing changed.
TEST(Catalogue, RefreshWithNothingChangedIsCheap) {
  // Covers both paths of the refresh: the starting car, and a bought priced car.
  for (const char* current : {"yellow", "black_3"}) {
    ShopScene s;
    s.store->SetInt("Black_3_buyed", 1);
    s.store->SetString("currentCar", current);
    s.Launch();
    // The first refresh fills the labels and applies the stored car, so it is kept out of the
    // measurement.
    s.Frame();
    s.store->writes.clear();
    const int n = 20000;
    auto t0 = std::chrono::steady_clock::now();
    // Calls the refresh directly, which leaves the rest of the scene's frame out of the figure.
    for (int i = 0; i < n; ++i) s.data->OnFrame();
    auto t1 = std::chrono::steady_clock::now();
    double ns = std::chrono::duration<double, std::nano>(t1 - t0).count() / n;
    std::printf("[ shop refresh ] current car %s: %.0f ns per refresh\n", current, ns);
    // A priced current car is re-stored every frame; the store sees the same value.
    EXPECT_EQ(s.store->GetString("currentCar"), current);
    // A version still at 1 after 20000 more refreshes shows that an unchanged price does not touch
    // its label again.
    for (const std::string& id : kCars)
      if (id != "yellow") EXPECT_EQ(s.texts[id]->version(), 1u) << id;
  }
}

}  // namespace
}  // namespace zt

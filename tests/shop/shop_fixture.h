/*
 * Keeps one runtime and one settings store for the fixture's whole life, while each Launch builds
 * a new scene on them and wires Gamedata's fields by their registered names. Launch has to come
 * first: until then the scene pointers are null, and Field, Set and Call all go through data.
 * After it, a test runs operations with Call, advances time with Frame and reads the results
 * through the public pointers and maps.
 */
#pragma once
// A small scene around Gamedata: one object per buy button, price label, owned icon
// and arrow of every car, the player car and shadow renderers, and stored settings
// that remember every write.
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/runtime.h"
#include "game/data/Gamedata.h"
#include "game/register.h"
#include "platform/render.h"
#include "support/fixture.h"
#include "platform/ui.h"

namespace zt::test {

// The catalogue in its order; the first is the starting car.
inline const std::vector<std::string> kCars = {
    "yellow", "red", "pink", "blue", "green", "orange", "white", "black", "green_2", "orange_2",
    "green_3", "white_3", "yellow_3", "black_2", "white_2", "yellow_2", "green_4", "blue_2",
    "white_4", "black_4", "red_2", "white_5", "yellow_4", "green_5", "black_3"};


// The runtime owns the settings and the scene it adopts. Every raw pointer here only refers to
// them, so none may be used once rt is gone.
class ShopScene {
 public:
  ShopScene() {
    RuntimeOptions o;
    o.assets_dir = ZT_SOURCE_DIR "/assets";
    auto s = std::make_unique<RecordingSettings>();
    // Taken before the move, which leaves s empty. The constructor launches nothing, so a test can
    // store values first.
    store = s.get();
    rt = std::make_unique<Runtime>(o, std::move(s));
    RegisterGameComponents(rt->registry());
  }

  /// Builds the scene anew on the same stored settings, as a relaunch does.
  /// `prices` overrides construction prices by car id.
  void Launch(const std::map<std::string, int>& prices = {}) {
    // These still point into the scene of the previous launch.
    buttons.clear();
    icons.clear();
    arrows.clear();
    texts.clear();
    auto scene = std::make_unique<Scene>(*rt, "shop");
    GameObject& holder = scene->CreateObject("Gamedata");
    data = &holder.AddComponent<Gamedata>();
    GameObject& car_obj = scene->CreateObject("CarBody");
    car = &car_obj.AddComponent<SpriteRenderer>();
    // Both renderers start with the yellow picture, so a different sprite later shows that the car
    // was changed.
    car->sprite = Sprite_("car_yellow");
    GameObject& shadow_obj = scene->CreateObject("ShadowBody");
    shadow = &shadow_obj.AddComponent<SpriteRenderer>();
    shadow->sprite = Sprite_("car_yellow");
    Set("renderHolder", &car_obj);
    Set("ShadowHolder", &shadow_obj);
    GameObject& shop = scene->CreateObject("Shop");
    for (const std::string& id : kCars) {
      *Field<Sprite>(id + "_sprite") = Sprite_("car_" + id);
      GameObject& arrow = scene->CreateObject("Arrow_" + id, &shop.transform());
      arrows[id] = &arrow;
      Set(id + "_arrow", &arrow);
      // The starting car gets a sprite and an arrow but nothing to buy: arrows has 25 entries,
      // while buttons, icons and texts have 24 and no "yellow" key.
      if (id == "yellow") continue;
      GameObject& b = scene->CreateObject("Buy_" + id + "_car", &shop.transform());
      b.AddComponent<Image>().color = kBuyColor;
      buttons[id] = &b;
      Set(id + "_button", &b);
      GameObject& icon = scene->CreateObject("Owned_" + id, &shop.transform());
      // Starts hidden, so an icon seen active was switched on after the scene was built.
      icon.SetActive(false);
      icon.AddComponent<TextLabel>();
      icons[id] = &icon;
      Set(id + "_icon", &icon);
      GameObject& label = scene->CreateObject("Price_" + id, &shop.transform());
      texts[id] = &label.AddComponent<TextLabel>();
      *Field<TextLabel*>(id + "_text") = texts[id];
    }
    notice = &scene->CreateObject("ShopNotice", &shop.transform());
    notice->SetActive(false);
    noticeText = &scene->CreateObject("ShopNoticeText", &notice->transform()).AddComponent<TextLabel>();
    Set("noticeHolder", notice);
    *Field<TextLabel*>("noticeText") = noticeText;
    // Written after construction has set the defaults and before the runtime adopts the scene.
    // {"red", 50} sets red_price to 50; an id without a price field throws.
    for (auto& [id, price] : prices) *Field<int>(id + "_price") = price;
    // Drops only the record of writes, so a test sees what was written from this launch's adoption
    // on. The stored values stay.
    store->writes.clear();
    rt->AdoptScene(std::move(scene));
  }

  void Frame(int n = 1) {
    for (int i = 0; i < n; ++i) rt->Frame(1.0f / 60.0f);
  }

  Sprite Sprite_(const std::string& name) const { return rt->FindSprite(name); }
  // Lists ids in catalogue order. It reads each arrow's own switch, so a hidden parent would not
  // change the result.
  std::vector<std::string> ShownArrows() const {
    std::vector<std::string> out;
    for (const std::string& id : kCars)
      if (arrows.at(id)->activeSelf()) out.push_back(id);
    return out;
  }
  // T must be exactly the field's declared type, as in Field<int>("red_price"): the cast from the
  // raw address is unchecked. An unknown name throws, so a misspelling cannot pass silently.
  template <class T> T* Field(const std::string& name) {
    const FieldInfo* f = data->type().FindField(name);
    if (!f) throw std::runtime_error("Gamedata declares no field " + name);
    return static_cast<T*>(f->addr(*data));
  }
  void Set(const std::string& name, GameObject* o) { *Field<GameObject*>(name) = o; }
  // Runs the operation at once on Gamedata, without going through a button, so no click or frame
  // is needed first.
  void Call(const std::string& op) {
    const OpInfo* info = data->type().FindOp(op);
    if (!info) throw std::runtime_error("Gamedata declares no operation " + op);
    info->call(*data);
  }

  RecordingSettings* store = nullptr;
  std::unique_ptr<Runtime> rt;
  Gamedata* data = nullptr;
  SpriteRenderer* car = nullptr;
  SpriteRenderer* shadow = nullptr;
  std::map<std::string, GameObject*> buttons, icons, arrows;
  std::map<std::string, TextLabel*> texts;
  GameObject* notice = nullptr;
  TextLabel* noticeText = nullptr;
  // The colour each buy button is given at launch, for comparing with its colour after a purchase.
  static constexpr Color kBuyColor{1, 0.71f, 0.15f, 1};
};

}  // namespace zt::test

#pragma once
// The player's data: run score, best score, gem purse and games played, loaded from
// the stored settings at creation and written back the moment they change; and the
// car catalogue: prices, buying, selecting and the shop display.
#include <string>
#include <string_view>

#include "platform/component.h"
#include "platform/render.h"
#include "platform/ui.h"

// The 24 priced cars in catalogue order. Every per-car field, operation and stored
// key is derived from this one list; the starting car "yellow" is handled apart.
#define ZT_PRICED_CARS(X)                                                                     \
  X(red) X(pink) X(blue) X(green) X(orange) X(white) X(black) X(green_2) X(orange_2)          \
  X(green_3) X(white_3) X(yellow_3) X(black_2) X(white_2) X(yellow_2) X(green_4) X(blue_2)    \
  X(white_4) X(black_4) X(red_2) X(white_5) X(yellow_4) X(green_5) X(black_3)

namespace zt {

class Gamedata : public Component {
 public:
  static constexpr int kPricedCars = 24;
  static constexpr int kStartPrice = 30;

  static Gamedata* instance;
  static Gamedata* Instance() { return instance; }
  ~Gamedata() override;

  int BestScore = 0;
  int Gems = 0;
  int Score = 0;
  int GamePlayedCount = 0;

#define ZT_X(id) int id##_price = kStartPrice;
  ZT_PRICED_CARS(ZT_X)
#undef ZT_X
#define ZT_X(id) GameObject* id##_button = nullptr;
  ZT_PRICED_CARS(ZT_X)
#undef ZT_X
#define ZT_X(id) TextLabel* id##_text = nullptr;
  ZT_PRICED_CARS(ZT_X)
#undef ZT_X

 private:
  SpriteRenderer* carRend = nullptr;

 public:
  GameObject* renderHolder = nullptr;

 private:
  SpriteRenderer* shadowRend = nullptr;

 public:
  GameObject* ShadowHolder = nullptr;

  Sprite yellow_sprite;
#define ZT_X(id) Sprite id##_sprite;
  ZT_PRICED_CARS(ZT_X)
#undef ZT_X
#define ZT_X(id) GameObject* id##_icon = nullptr;
  ZT_PRICED_CARS(ZT_X)
#undef ZT_X
  GameObject* yellow_arrow = nullptr;
#define ZT_X(id) GameObject* id##_arrow = nullptr;
  ZT_PRICED_CARS(ZT_X)
#undef ZT_X

  void OnCreate() override;
  void OnStart() override;
  /// The shop refresh: price labels, buy buttons and owned icons from the data, then
  /// the stored current car applied again when it is a bought priced car.
  void OnFrame() override;

  void AddScore(int Score);
  void AddGems(int Gems);
  void SetBestScore(int BestScore);
  void AddGamePlayedCount(int GamePlayedCount);
  void Score_Bonus();
  void Gems_Bonus();
  void Init();

  // The shop's operations, one pair per priced car, plus the starting car's select.
#define ZT_X(id) \
  void Buy_##id##_car() { Buy(k_##id); } \
  void Select_##id() { Select(k_##id); }
  ZT_PRICED_CARS(ZT_X)
#undef ZT_X
  void Select_Yellow();

  /// The current car's id: the one last applied, "yellow" before any.
  std::string_view CurrentCar() const { return currentCar.empty() ? std::string_view(yellow_car) : currentCar; }
  /// The stored key of priced car i (0 = "red"): "Red_buyed", "Green_2_buyed", ...
  static const std::string& BoughtKey(int i);
  /// The id of priced car i (0 = "red").
  static std::string_view CarId(int i) { return kCarIds[i]; }
  /// 1 when priced car i is bought.
  int Bought(int i) const;

  static void Describe(TypeBuilder<Gamedata>& t);

 private:
  enum Car : int {
#define ZT_X(id) k_##id,
    ZT_PRICED_CARS(ZT_X)
#undef ZT_X
  };
  struct Slot;
  static const Slot kSlots[kPricedCars];
  static constexpr std::string_view kCarIds[kPricedCars] = {
#define ZT_X(id) #id,
      ZT_PRICED_CARS(ZT_X)
#undef ZT_X
  };

  void Buy(int i);
  void Select(int i);
  /// Puts a picture on the player car and its shadow, and shows only `arrow`.
  void Apply(Sprite sprite, GameObject* arrow);
  /// True while the last full shop refresh still holds: no price, stored value, shown
  /// object, label text or car picture has changed since, so running the refresh again
  /// would write exactly what the scene already shows.
  bool ShopAsShown() const;

  // What the last full shop refresh saw and left. The scene's and the store's change
  // counts stand for everything it wrote (shown objects, label texts) and read (the
  // stored current car); the prices and the pictures are plain fields, kept as copies.
  struct ShownShop {
    bool valid = false;  // cleared by every buy and select
    uint64_t scene_edits = 0;
    uint64_t settings_changes = 0;
    int prices[kPricedCars] = {};
    int selected = -1;  // the priced car the refresh selected, or -1
  };
  ShownShop shown_;

#define ZT_X(id) int id##_buyed = 0;
  ZT_PRICED_CARS(ZT_X)
#undef ZT_X
  std::string currentCar;
  std::string yellow_car = "yellow";
#define ZT_X(id) std::string id##_car = #id;
  ZT_PRICED_CARS(ZT_X)
#undef ZT_X
};

/// a + b for counts that only grow: stops at the largest 32-bit value instead of
/// wrapping into a negative number.
int SaturatingAdd(int a, int b);

}  // namespace zt

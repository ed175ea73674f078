#pragma once
// The player's data: run score, best score, gem purse and games played, loaded from
// the stored settings at creation and written back the moment they change; and the
// car catalogue: prices, buying, selecting and the shop display.
#include <array>
#include <string>
#include <string_view>

#include "platform/component.h"
#include "platform/render.h"
#include "platform/ui.h"

namespace zt {

class Gamedata : public Component {
 public:
  static constexpr int kPricedCars = 24;
  static constexpr int kStartPrice = 30;
  /// The priced cars in catalogue order (the starting car "yellow" is apart). Every
  /// per-car field, operation and stored key is named from this table.
  static constexpr std::array<std::string_view, kPricedCars> kCarIds = {
      "red",     "pink",    "blue",     "green",   "orange",  "white",   "black",   "green_2",
      "orange_2", "green_3", "white_3", "yellow_3", "black_2", "white_2", "yellow_2", "green_4",
      "blue_2",  "white_4", "black_4",  "red_2",   "white_5", "yellow_4", "green_5", "black_3"};

  static Gamedata* instance;
  static Gamedata* Instance() { return instance; }
  ~Gamedata() override;

  int BestScore = 0;
  int Gems = 0;
  int Score = 0;
  int GamePlayedCount = 0;

  GameObject* renderHolder = nullptr;
  GameObject* ShadowHolder = nullptr;
  Sprite yellow_sprite;
  GameObject* yellow_arrow = nullptr;
  /// The starting car's owned mark; like every car's, it says SELECTED while it drives.
  GameObject* yellow_icon = nullptr;
  /// A short message over the shop (a BUY the purse cannot pay) and its label.
  GameObject* noticeHolder = nullptr;
  TextLabel* noticeText = nullptr;

  void OnCreate() override;
  void OnStart() override;
  /// The shop refresh: price labels, buy buttons and owned marks from the data, then
  /// the stored current car applied again when it is a bought priced car.
  void OnFrame() override;

  void AddScore(int Score);
  void AddGems(int Gems);
  void SetBestScore(int BestScore);
  void AddGamePlayedCount(int GamePlayedCount);
  void Score_Bonus();
  void Gems_Bonus();
  void Init();
  void Select_Yellow();

  /// The current car's id: the one last applied, "yellow" before any.
  std::string_view CurrentCar() const { return currentCar.empty() ? std::string_view(yellow_car) : currentCar; }
  /// The stored key of priced car i (0 = "red"): "Red_buyed", "Green_2_buyed", ...
  static const std::string& BoughtKey(int i);
  /// The id of priced car i (0 = "red").
  static std::string_view CarId(int i) { return kCarIds[static_cast<size_t>(i)]; }
  /// 1 when priced car i is bought.
  int Bought(int i) const { return cars_[static_cast<size_t>(i)].buyed; }

  static void Describe(TypeBuilder<Gamedata>& t);

 private:
  // What the catalogue keeps of one priced car; the scene sets the first six by name
  // ("red_price", "red_button", ...).
  struct PricedCar {
    int price = kStartPrice;
    GameObject* button = nullptr;  // shown exactly while not bought
    TextLabel* text = nullptr;     // the price
    Sprite sprite;
    GameObject* icon = nullptr;    // the owned mark, shown exactly while bought
    GameObject* arrow = nullptr;   // shown exactly for the current car
    int buyed = 0;                 // 1 = bought; any other value is not
    Color buy_color{};             // the buy button's own colour, shown while the purse covers the price
  };

  void Buy(int i);
  void Select(int i);
  /// Puts a picture on the player car and its shadow, and shows only `arrow`.
  void Apply(Sprite sprite, GameObject* arrow);
  /// A bought car's mark reads SELECTED while its arrow shows, else OWNED.
  static void ShowOwnedMark(GameObject* icon, const GameObject* arrow);
  bool ShopShown() const;
  void ShowNotice(int missing);

  SpriteRenderer* carRend = nullptr;
  SpriteRenderer* shadowRend = nullptr;
  std::array<PricedCar, kPricedCars> cars_;
  std::string currentCar;
  std::string yellow_car = "yellow";
};

/// a + b for counts that only grow: stops at the largest 32-bit value instead of
/// wrapping into a negative number.
int SaturatingAdd(int a, int b);

}  // namespace zt

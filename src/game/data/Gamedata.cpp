#include "game/data/Gamedata.h"

#include <array>
#include <cctype>
#include <climits>
#include <optional>

#include "game/screens/EventsManager.h"
#include "game/services/GPGSIds.h"
#include "game/services/PlayGamesScript.h"
#include "platform/settings.h"

namespace zt {

Gamedata* Gamedata::instance = nullptr;

Gamedata::~Gamedata() {
  if (instance == this) instance = nullptr;
}

int SaturatingAdd(int a, int b) {
  long long r = static_cast<long long>(a) + b;
  if (r > INT_MAX) return INT_MAX;
  if (r < INT_MIN) return INT_MIN;
  return static_cast<int>(r);
}

// Per-car members of one priced car, so the catalogue steps are loops in order.
struct Gamedata::Slot {
  int Gamedata::*price;
  GameObject* Gamedata::*button;
  TextLabel* Gamedata::*text;
  Sprite Gamedata::*sprite;
  GameObject* Gamedata::*icon;
  GameObject* Gamedata::*arrow;
  int Gamedata::*buyed;
  std::string Gamedata::*car;
};

const Gamedata::Slot Gamedata::kSlots[kPricedCars] = {
#define ZT_X(id)                                                                                    \
  {&Gamedata::id##_price, &Gamedata::id##_button, &Gamedata::id##_text, &Gamedata::id##_sprite,     \
   &Gamedata::id##_icon, &Gamedata::id##_arrow, &Gamedata::id##_buyed, &Gamedata::id##_car},
    ZT_PRICED_CARS(ZT_X)
#undef ZT_X
};

const std::string& Gamedata::BoughtKey(int i) {
  static const std::array<std::string, kPricedCars> keys = [] {
    std::array<std::string, kPricedCars> k;
    for (int j = 0; j < kPricedCars; ++j) {
      k[static_cast<size_t>(j)] = std::string(CarId(j)) + "_buyed";
      k[static_cast<size_t>(j)][0] = static_cast<char>(std::toupper(static_cast<unsigned char>(k[static_cast<size_t>(j)][0])));
    }
    return k;
  }();
  return keys[static_cast<size_t>(i)];
}

int Gamedata::Bought(int i) const { return this->*kSlots[i].buyed; }

void Gamedata::Describe(TypeBuilder<Gamedata>& t) {
  // Loaded from the stored settings or reset at creation: a scene value never counts,
  // but none may be negative either.
  t.Field("BestScore", &Gamedata::BestScore)
      .Range(0, INT_MAX)
      .Field("Gems", &Gamedata::Gems)
      .Range(0, INT_MAX)
      .Field("Score", &Gamedata::Score)
      .Range(0, INT_MAX)
      .Field("GamePlayedCount", &Gamedata::GamePlayedCount)
      .Range(0, INT_MAX);
// A negative price would pay the player for buying.
#define ZT_X(id) t.Field(#id "_price", &Gamedata::id##_price).Range(0, INT_MAX);
  ZT_PRICED_CARS(ZT_X)
#undef ZT_X
#define ZT_X(id) t.Field(#id "_button", &Gamedata::id##_button);
  ZT_PRICED_CARS(ZT_X)
#undef ZT_X
#define ZT_X(id) t.Field(#id "_text", &Gamedata::id##_text);
  ZT_PRICED_CARS(ZT_X)
#undef ZT_X
  t.Field("renderHolder", &Gamedata::renderHolder).Field("ShadowHolder", &Gamedata::ShadowHolder);
  t.Field("yellow_sprite", &Gamedata::yellow_sprite);
#define ZT_X(id) t.Field(#id "_sprite", &Gamedata::id##_sprite);
  ZT_PRICED_CARS(ZT_X)
#undef ZT_X
#define ZT_X(id) t.Field(#id "_icon", &Gamedata::id##_icon);
  ZT_PRICED_CARS(ZT_X)
#undef ZT_X
  t.Field("yellow_arrow", &Gamedata::yellow_arrow);
#define ZT_X(id) t.Field(#id "_arrow", &Gamedata::id##_arrow);
  ZT_PRICED_CARS(ZT_X)
#undef ZT_X
  t.Operation("Score_Bonus", &Gamedata::Score_Bonus)
      .Operation("Gems_Bonus", &Gamedata::Gems_Bonus)
      .Operation("Init", &Gamedata::Init);
#define ZT_X(id) t.Operation("Buy_" #id "_car", &Gamedata::Buy_##id##_car);
  ZT_PRICED_CARS(ZT_X)
#undef ZT_X
#define ZT_X(id) t.Operation("Select_" #id, &Gamedata::Select_##id);
  ZT_PRICED_CARS(ZT_X)
#undef ZT_X
  t.Operation("Select_Yellow", &Gamedata::Select_Yellow);
}

namespace {
// A stored integer, or its first-launch value 0, stored now, when the key is missing or
// holds something that is not one (the store keeps the file as found aside first).
int LoadStored(Settings& s, const std::string& key) {
  if (std::optional<int> v = s.FindInt(key)) return *v;
  if (s.HasKey(key)) s.Discard(key);
  s.SetInt(key, 0);
  return 0;
}
}  // namespace

void Gamedata::OnCreate() {
  instance = this;
  Settings& s = settings();
  // Each key stands alone: one odd value never costs the player its neighbours.
  BestScore = LoadStored(s, "BestScore");
  Gems = LoadStored(s, "Gems");
  GamePlayedCount = LoadStored(s, "GamePlayedCount");
  for (int i = 0; i < kPricedCars; ++i) this->*kSlots[i].buyed = LoadStored(s, BoughtKey(i));
  carRend = renderHolder ? renderHolder->GetComponent<SpriteRenderer>() : nullptr;
  shadowRend = ShadowHolder ? ShadowHolder->GetComponent<SpriteRenderer>() : nullptr;
}

void Gamedata::OnStart() {
  if (yellow_arrow) yellow_arrow->SetActive(true);
  for (const Slot& c : kSlots)
    if (GameObject* a = this->*c.arrow) a->SetActive(false);
}

void Gamedata::OnFrame() {
  // Runs every frame on every screen, and nearly always finds the shop as it left it.
  if (ShopAsShown()) return;
  // The members are named here rather than reached through kSlots, which would cost a
  // table read per member on this path.
#define ZT_X(id) \
  if (id##_text) id##_text->SetNumber(id##_price);
  ZT_PRICED_CARS(ZT_X)
#undef ZT_X
#define ZT_X(id)                                            \
  if (id##_button) id##_button->SetActive(id##_buyed != 1); \
  if (id##_icon) id##_icon->SetActive(id##_buyed == 1);
  ZT_PRICED_CARS(ZT_X)
#undef ZT_X
  Settings& s = settings();
  if (s.HasKey("currentCar")) {
    currentCar.assign(s.GetString("currentCar"));
  } else {
    currentCar.assign(yellow_car);
  }
  int selected = -1;
  // The car names are constants: the ids compare without reaching into the members.
  for (int i = 0; i < kPricedCars; ++i) {
    if (currentCar == CarId(i)) {
      Select(i);
      if (Bought(i) == 1) selected = i;
    }
  }
  shown_.valid = true;
  shown_.scene_edits = sceneEdits();
  shown_.settings_changes = s.changes();
#define ZT_X(id) shown_.prices[k_##id] = id##_price;
  ZT_PRICED_CARS(ZT_X)
#undef ZT_X
  shown_.selected = selected;
}

bool Gamedata::ShopAsShown() const {
  if (!shown_.valid || shown_.scene_edits != sceneEdits()) return false;
  const uint64_t changes = settings().changes();
  if (changes == 0 || changes != shown_.settings_changes) return false;
  // Gathered into an array, the prices compare in a few wide steps instead of 24.
  const int prices[kPricedCars] = {
#define ZT_X(id) id##_price,
      ZT_PRICED_CARS(ZT_X)
#undef ZT_X
  };
  unsigned diff = 0;
  for (int i = 0; i < kPricedCars; ++i) diff |= static_cast<unsigned>(prices[i] ^ shown_.prices[i]);
  if (diff != 0) return false;
  if (shown_.selected < 0) return true;
  // A selected car's picture is put on both renderers again every frame.
  const Sprite car = this->*kSlots[shown_.selected].sprite;
  return (!carRend || carRend->sprite == car) && (!shadowRend || shadowRend->sprite == car);
}

void Gamedata::Buy(int i) {
  shown_.valid = false;
  const Slot& c = kSlots[i];
  const int price = this->*c.price;
  if (Gems < price) return;
  Settings& s = settings();
  currentCar.assign(this->*c.car);
  s.SetString("currentCar", currentCar);
  Gems = SaturatingAdd(Gems, price == INT_MIN ? INT_MAX : -price);
  s.SetInt("Gems", Gems);
  this->*c.buyed = 1;
  s.SetInt(BoughtKey(i), 1);
  if (GameObject* b = this->*c.button) b->SetActive(false);
  Apply(this->*c.sprite, this->*c.arrow);
}

void Gamedata::Select(int i) {
  shown_.valid = false;
  const Slot& c = kSlots[i];
  if (this->*c.buyed != 1) return;
  currentCar.assign(this->*c.car);
  settings().SetString("currentCar", currentCar);
  Apply(this->*c.sprite, this->*c.arrow);
}

void Gamedata::Select_Yellow() {
  shown_.valid = false;
  currentCar.assign(yellow_car);
  settings().SetString("currentCar", currentCar);
  Apply(yellow_sprite, yellow_arrow);
}

void Gamedata::Apply(Sprite sprite, GameObject* arrow) {
  if (carRend) carRend->sprite = sprite;
  if (shadowRend) shadowRend->sprite = sprite;
  if (yellow_arrow) yellow_arrow->SetActive(yellow_arrow == arrow);
  for (const Slot& c : kSlots)
    if (GameObject* a = this->*c.arrow) a->SetActive(a == arrow);
}

void Gamedata::AddScore(int Score) {
  this->Score = SaturatingAdd(this->Score, Score);
  EventsManager::Instance()->UpdateScore(this->Score);
}

void Gamedata::AddGems(int Gems) {
  this->Gems = SaturatingAdd(this->Gems, Gems);
  settings().SetInt("Gems", this->Gems);
}

void Gamedata::SetBestScore(int BestScore) {
  this->BestScore = BestScore;
  settings().SetInt("BestScore", BestScore);
  PlayGamesScript::AddScoreToLeaderboard(GPGSIds::leaderboard_high_score, static_cast<long long>(BestScore));
}

void Gamedata::AddGamePlayedCount(int GamePlayedCount) {
  this->GamePlayedCount = SaturatingAdd(this->GamePlayedCount, GamePlayedCount);
  settings().SetInt("GamePlayedCount", this->GamePlayedCount);
}

void Gamedata::Score_Bonus() {
  Score = SaturatingAdd(Score, 10);
  EventsManager::Instance()->UpdateScore(Score);
}

void Gamedata::Gems_Bonus() {
  Gems = SaturatingAdd(Gems, 10);
  settings().SetInt("Gems", Gems);
}

void Gamedata::Init() { Score = 0; }

}  // namespace zt

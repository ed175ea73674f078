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

const std::string& Gamedata::BoughtKey(int i) {
  static const std::array<std::string, kPricedCars> keys = [] {
    std::array<std::string, kPricedCars> k;
    for (size_t j = 0; j < k.size(); ++j) {
      k[j] = std::string(kCarIds[j]) + "_buyed";
      k[j][0] = static_cast<char>(std::toupper(static_cast<unsigned char>(k[j][0])));
    }
    return k;
  }();
  return keys[static_cast<size_t>(i)];
}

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
  // One group of fields after another, each in catalogue order, named "<id>_<what>".
  // A price is a count of gems: the designer may make a car free, never one that pays.
  auto group = [&t](const char* what, auto member, bool counts = false) {
    for (size_t i = 0; i < kPricedCars; ++i) {
      t.FieldAt(std::string(kCarIds[i]) + "_" + what, [i, member](Gamedata& g) -> auto& { return g.cars_[i].*member; });
      if (counts) t.Range(0, INT_MAX);
    }
  };
  group("price", &PricedCar::price, true);
  group("button", &PricedCar::button);
  group("text", &PricedCar::text);
  t.Field("renderHolder", &Gamedata::renderHolder).Field("ShadowHolder", &Gamedata::ShadowHolder);
  t.Field("yellow_sprite", &Gamedata::yellow_sprite);
  group("sprite", &PricedCar::sprite);
  group("icon", &PricedCar::icon);
  t.Field("yellow_arrow", &Gamedata::yellow_arrow);
  group("arrow", &PricedCar::arrow);
  t.Field("yellow_icon", &Gamedata::yellow_icon)
      .Field("noticeHolder", &Gamedata::noticeHolder)
      .Field("noticeText", &Gamedata::noticeText);
  t.Operation("Score_Bonus", &Gamedata::Score_Bonus)
      .Operation("Gems_Bonus", &Gamedata::Gems_Bonus)
      .Operation("Init", &Gamedata::Init);
  for (int i = 0; i < kPricedCars; ++i)
    t.Operation("Buy_" + std::string(CarId(i)) + "_car", [i](Gamedata& g) { g.Buy(i); });
  for (int i = 0; i < kPricedCars; ++i)
    t.Operation("Select_" + std::string(CarId(i)), [i](Gamedata& g) { g.Select(i); });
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
  for (int i = 0; i < kPricedCars; ++i) cars_[static_cast<size_t>(i)].buyed = LoadStored(s, BoughtKey(i));
  carRend = renderHolder ? renderHolder->GetComponent<SpriteRenderer>() : nullptr;
  shadowRend = ShadowHolder ? ShadowHolder->GetComponent<SpriteRenderer>() : nullptr;
}

void Gamedata::OnStart() {
  if (yellow_arrow) yellow_arrow->SetActive(true);
  for (PricedCar& c : cars_) {
    if (c.arrow) c.arrow->SetActive(false);
    if (const Image* img = c.button ? c.button->GetComponent<Image>() : nullptr) c.buy_color = img->color;
  }
}

void Gamedata::OnFrame() {
  // Everything is written every frame; what did not change costs a comparison.
  for (PricedCar& c : cars_)
    if (c.text) c.text->SetNumber(c.price);
  for (PricedCar& c : cars_) {
    const bool bought = c.buyed == 1;
    if (c.button) c.button->SetActive(!bought);
    if (c.icon) c.icon->SetActive(bought);
  }
  Settings& s = settings();
  if (s.HasKey("currentCar")) {
    currentCar.assign(s.GetString("currentCar"));
  } else {
    currentCar.assign(yellow_car);
  }
  if (currentCar == yellow_car) Apply(yellow_sprite, yellow_arrow);  // the starting car: nothing to store
  for (int i = 0; i < kPricedCars; ++i)
    if (currentCar == CarId(i)) Select(i);
  // The greyed prices and the owned marks are only for the eye: nothing to do while the
  // shop is closed.
  if (!ShopShown()) return;
  for (PricedCar& c : cars_) {
    // A BUY the purse cannot pay is greyed; tapped, it says how much is missing.
    if (Image* img = c.buyed != 1 && c.button ? c.button->GetComponent<Image>() : nullptr)
      img->color = Gems >= c.price ? c.buy_color : Color{0.42f, 0.45f, 0.55f, c.buy_color.a};
  }
  ShowOwnedMark(yellow_icon, yellow_arrow);
  for (const PricedCar& c : cars_) ShowOwnedMark(c.icon, c.arrow);
}

bool Gamedata::ShopShown() const {
  for (const PricedCar& c : cars_) {
    const GameObject* card = c.button ? c.button : c.icon;
    if (!card) continue;
    const Transform* parent = card->transform().parent();
    return parent && parent->gameObject().activeInHierarchy();
  }
  return true;  // a scene without cards: nothing tells, so refresh
}

void Gamedata::ShowOwnedMark(GameObject* icon, const GameObject* arrow) {
  TextLabel* label = icon ? icon->GetComponent<TextLabel>() : nullptr;
  if (!label) return;
  const bool selected = arrow && arrow->activeSelf();
  label->SetText(selected ? "SELECTED" : "OWNED");
  label->color = selected ? Color{1, 0.82f, 0.4f, 1} : Color{0.02f, 0.84f, 0.63f, 1};
}

void Gamedata::ShowNotice(int missing) {
  if (!noticeHolder) return;
  if (noticeText) noticeText->SetText("NEED " + std::to_string(missing) + (missing == 1 ? " MORE GEM" : " MORE GEMS"));
  // Shown afresh, so its timer and its entrance start again.
  noticeHolder->SetActive(false);
  noticeHolder->SetActive(true);
}

void Gamedata::Buy(int i) {
  PricedCar& c = cars_[static_cast<size_t>(i)];
  const int price = c.price;
  if (Gems < price) {
    ShowNotice(SaturatingAdd(price, Gems == INT_MIN ? INT_MAX : -Gems));
    return;
  }
  Settings& s = settings();
  currentCar.assign(CarId(i));
  s.SetString("currentCar", currentCar);
  Gems = SaturatingAdd(Gems, price == INT_MIN ? INT_MAX : -price);
  s.SetInt("Gems", Gems);
  c.buyed = 1;
  s.SetInt(BoughtKey(i), 1);
  if (c.button) c.button->SetActive(false);
  Apply(c.sprite, c.arrow);
}

void Gamedata::Select(int i) {
  const PricedCar& c = cars_[static_cast<size_t>(i)];
  if (c.buyed != 1) return;
  currentCar.assign(CarId(i));
  settings().SetString("currentCar", currentCar);
  Apply(c.sprite, c.arrow);
}

void Gamedata::Select_Yellow() {
  currentCar.assign(yellow_car);
  settings().SetString("currentCar", currentCar);
  Apply(yellow_sprite, yellow_arrow);
}

void Gamedata::Apply(Sprite sprite, GameObject* arrow) {
  if (carRend) carRend->sprite = sprite;
  if (shadowRend) shadowRend->sprite = sprite;
  if (yellow_arrow) yellow_arrow->SetActive(yellow_arrow == arrow);
  for (const PricedCar& c : cars_)
    if (c.arrow) c.arrow->SetActive(c.arrow == arrow);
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

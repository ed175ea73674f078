// The player's stored progress: first launch, later launches, the progress operations
// and counts that stop at the largest 32-bit integer instead of wrapping.
#include <gtest/gtest.h>

#include <climits>

#include "support/fixture.h"

namespace zt::test {
namespace {

// Starts a GameWorld on a settings store, changes the progress through Gamedata and compares three
// places: the fields in memory, the stored keys and the labels on screen. RecordingSettings also
// keeps the order of writes, which tells a first launch from a later one. A test that needs the
// store keeps a raw pointer to it, since the world takes ownership, and may use that pointer only
// while the world lives.
TEST(Gamedata, AFirstLaunchWritesTheProgressKeysWithZero) {
  auto settings = std::make_unique<RecordingSettings>();
  RecordingSettings* store = settings.get();
  GameWorld w(std::move(settings));
  w.Start();
  ASSERT_GE(store->writes.size(), 3u + 24u);
  EXPECT_EQ(store->writes[0], "BestScore");
  EXPECT_EQ(store->writes[1], "Gems");
  EXPECT_EQ(store->writes[2], "GamePlayedCount");
  for (const char* key : {"BestScore", "Gems", "GamePlayedCount", "Red_buyed", "Black_3_buyed"}) {
    EXPECT_TRUE(store->HasKey(key)) << key;
    // The default of -1 tells a stored zero from a key that is missing.
    EXPECT_EQ(store->GetInt(key, -1), 0) << key;
  }
  // The chosen car is not written at first launch; the yellow one comes from the default for a
  // missing key.
  EXPECT_FALSE(store->HasKey("currentCar"));
  EXPECT_EQ(w.data->CurrentCar(), "yellow");
}

TEST(Gamedata, ALaterLaunchWritesNothingAndReadsTheStore) {
  auto settings = std::make_unique<RecordingSettings>();
  RecordingSettings* store = settings.get();
  store->SetInt("BestScore", 12);
  store->SetInt("Gems", 40);
  store->SetInt("GamePlayedCount", 7);
  // Only the car at index 3 is stored as bought, so a mix-up of indexes would show at cars 2 and 3
  // below.
  for (int i = 0; i < Gamedata::kPricedCars; ++i) store->SetInt(Gamedata::BoughtKey(i), i == 3);
  store->SetInt("playing_music", 1);
  // Forgets the writes made by this setup, so whatever is recorded afterwards comes from the
  // launch.
  store->writes.clear();
  GameWorld w(std::move(settings));
  w.Start();
  EXPECT_TRUE(store->writes.empty()) << "first write: " << store->writes.front();
  EXPECT_EQ(w.data->BestScore, 12);
  EXPECT_EQ(w.data->Gems, 40);
  EXPECT_EQ(w.data->GamePlayedCount, 7);
  EXPECT_EQ(w.data->Bought(3), 1);
  EXPECT_EQ(w.data->Bought(2), 0);
}

TEST(Gamedata, SetBestScoreStoresALowerValueAsGiven) {
  GameWorld w;
  w.Start();
  w.data->SetBestScore(10);
  w.data->SetBestScore(3);
  EXPECT_EQ(w.data->BestScore, 3);
  EXPECT_EQ(w.runtime->settings().GetInt("BestScore"), 3);
}

TEST(Gamedata, AddScoreOfZeroStillReportsAndPulses) {
  GameWorld w;
  w.Start();
  w.Frames(20);  // the pulse of the run start, if any, is over
  // A text the game would not write proves that adding zero still refreshes the label.
  w.runLabel->SetText("stale");
  w.data->AddScore(0);
  EXPECT_EQ(w.runLabel->text(), "0");
  EXPECT_EQ(w.scoreAnim->current(), "pulse");
  EXPECT_FALSE(w.runtime->settings().HasKey("Score")) << "the run score is never stored";
}

TEST(Gamedata, ABonusAfterAGameOverShowsButIsNotStored) {
  GameWorld w;
  w.Start();
  w.data->AddScore(2);
  w.events->DisplayGameover();
  w.data->Score_Bonus();
  w.Frames(1);
  // The run's 2 points plus the bonus of 10. The best score was settled at the game over and stays
  // 2.
  EXPECT_EQ(w.scoreLabel->text(), "12");
  EXPECT_EQ(w.data->BestScore, 2);
  EXPECT_EQ(w.runtime->settings().GetInt("BestScore"), 2);
  w.data->Gems_Bonus();
  EXPECT_EQ(w.runtime->settings().GetInt("Gems"), 10);
}

TEST(Gamedata, CountsStopAtTheLargestIntegerInsteadOfWrapping) {
  struct Case {
    const char* what;
    // The lambdas capture nothing, so they convert to plain function pointers and the table can
    // pair each operation with the field it changes.
    void (*apply)(Gamedata&);
    int Gamedata::*field;
    const char* key;  // stored key, or null
  } cases[] = {
      {"AddGems", [](Gamedata& d) { d.AddGems(5); }, &Gamedata::Gems, "Gems"},
      {"Gems_Bonus", [](Gamedata& d) { d.Gems_Bonus(); }, &Gamedata::Gems, "Gems"},
      {"AddScore", [](Gamedata& d) { d.AddScore(1); }, &Gamedata::Score, nullptr},
      {"Score_Bonus", [](Gamedata& d) { d.Score_Bonus(); }, &Gamedata::Score, nullptr},
      {"AddGamePlayedCount", [](Gamedata& d) { d.AddGamePlayedCount(1); }, &Gamedata::GamePlayedCount,
       "GamePlayedCount"},
  };
  for (const Case& c : cases) {
    GameWorld w;
    w.Start();
    // One below the limit, applied twice: AddScore(1) first reaches INT_MAX exactly and then has
    // to stay there, while AddGems(5) already overshoots on the first call.
    w.data->*c.field = INT_MAX - 1;
    c.apply(*w.data);
    c.apply(*w.data);
    EXPECT_EQ(w.data->*c.field, INT_MAX) << c.what;
    if (c.key) EXPECT_EQ(w.runtime->settings().GetInt(c.key), INT_MAX) << c.what;
  }
}

}  // namespace
}  // namespace zt::test

// PlayGamesScript with the local game-services provider: sign-in, best-score
// submissions, the stored leaderboard and its screen.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "ads/game_fixture.h"
#include "game/services/GPGSIds.h"

namespace zt::test {
namespace {

namespace fs = std::filesystem;

// The process id in the name keeps test processes running side by side apart; two of these alive
// in one process would share one folder and delete each other's files. It is emptied first because
// ids are reused and an earlier process may have left something there.
struct TempDir {
  fs::path path = fs::temp_directory_path() / ("zigtail-services-" + std::to_string(::getpid()));
  TempDir() {
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~TempDir() { fs::remove_all(path); }
};

// One run ending with `score`, then Restart.
void RunEndingWith(Game& g, int score) {
  // The score is set directly, with no driving, and has to be in place before GameOver() ends the
  // run.
  g.data().Score = score;
  g.GameOver();
  g.Run(0.1);
  // A game over may bring up a full-screen ad, which has to be closed before Restart is pressed.
  if (g.ads->fullScreen() != LocalAdNetwork::FullScreen::kNone) g.Press("CloseAd");
  g.Press("Restart");
  g.Run(1);
}

TEST(Leaderboard, SignsInAtStartWithNothingEnabled) {
  Game g;
  EXPECT_FALSE(g.services->signedIn()) << "the answer comes on a later frame";
  g.Run(0.1);
  EXPECT_TRUE(g.services->signedIn());
  EXPECT_EQ(g.LogCount("Logged in to the game services"), 1);
  EXPECT_EQ(games::Social::Active(), g.services.get());
  const games::ClientConfiguration& c = g.services->configuration();
  EXPECT_FALSE(c.saved_games || c.request_email || c.request_id_token || c.request_server_auth_code || c.hide_popups);
  EXPECT_TRUE(c.account_name.empty() && c.scopes.empty());
}

TEST(Leaderboard, ANewBestIsSubmittedOnceAndAnEqualScoreNever) {
  TempDir dir;
  GameOptions o;
  o.services.data_dir = dir.path.string();
  Game g(o);
  g.Run(0.5);
  RunEndingWith(g, 12);
  RunEndingWith(g, 12);  // equal: not a new best
  RunEndingWith(g, 3);
  RunEndingWith(g, 13);
  // The second 12 and the 3 do not beat the best of 12, so just the first 12 and the 13 are sent.
  EXPECT_EQ(g.services->submissions(), (std::vector<int64_t>{12, 13}));
  auto best = g.services->Best();
  // Best() lists the stored scores from the highest down, so 13 comes before 12.
  ASSERT_EQ(best.size(), 2u);
  EXPECT_EQ(best[0].score, 13);
  EXPECT_EQ(best[0].date.size(), 10u);  // YYYY-MM-DD
  EXPECT_EQ(GPGSIds::leaderboard_high_score, "CgkI_zigtail_high_score");
  // The provider keeps its own file; the game's settings hold nothing of it.
  EXPECT_TRUE(fs::exists(dir.path / "leaderboard.db"));
  EXPECT_FALSE(g.runtime->settings().HasKey("leaderboard"));
}

TEST(Leaderboard, SignInFailureIsLoggedOnceAndTheGameGoesOn) {
  GameOptions o;
  o.services.sign_in_succeeds = false;
  Game g(o);
  g.Run(0.5);
  // Without a sign-in the game still keeps its own best score: 4 first, then 5 as a new best.
  RunEndingWith(g, 4);
  RunEndingWith(g, 5);
  EXPECT_EQ(g.LogCount("Unable to log in to the game services"), 1);
  EXPECT_EQ(g.LogCount("Logged in to the game services"), 0);
  EXPECT_EQ(g.data().BestScore, 5);
  // submissions() records what the game sent and Best() what the provider kept, so here the first
  // has two entries and the second none.
  EXPECT_EQ(g.services->submissions(), (std::vector<int64_t>{4, 5})) << "reported, whether signed in or not";
  EXPECT_TRUE(g.services->Best().empty()) << "a signed-out player's scores are not kept";
  g.GameOver();
  g.Press("ShowLeaderboard");
  g.Run(0.1);
  EXPECT_TRUE(g.Active("Leaderboard"));
}

TEST(Leaderboard, HomeSignsInAgainAndTheRepeatedInitialisationIsIgnored) {
  Game g;
  g.Run(0.5);
  g.GameOver();
  // Going Home starts the sign-in a second time, hence two log lines, while the initialisation is
  // counted just once.
  g.Press("Home");
  g.Run(1);
  EXPECT_EQ(g.LogCount("Logged in to the game services"), 2);
  EXPECT_EQ(g.services->initializations(), 1);
}

TEST(Leaderboard, TheScreenListsTheBestScoresWithDatesAndCloses) {
  Game g;
  g.Run(0.5);
  RunEndingWith(g, 8);
  RunEndingWith(g, 21);
  g.GameOver();
  g.Press("ShowLeaderboard");
  g.Run(0.1);
  ASSERT_TRUE(g.Active("Leaderboard"));
  // Each row: rank, date and score, best first; the rows below the scores stay hidden.
  auto cell = [&](const char* row, int i) {
    // A missing row fails the expectation and gives an empty string, so the test goes on instead
    // of dereferencing null.
    GameObject* r = g.scene().FindPath(row);
    EXPECT_TRUE(r && r->activeInHierarchy()) << row;
    return r ? r->transform().GetChild(i)->gameObject().GetComponent<TextLabel>()->text() : std::string();
  };
  EXPECT_EQ(cell("board_row_1", 0), "1.");
  EXPECT_EQ(cell("board_row_1", 2), "21");
  EXPECT_EQ(cell("board_row_1", 1).size(), 10u) << "a YYYY-MM-DD date: " << cell("board_row_1", 1);
  EXPECT_EQ(cell("board_row_2", 2), "8");
  EXPECT_EQ(g.Active("board_row_3"), nullptr);
  g.Press("CloseLeaderboard");
  g.Run(0.1);
  EXPECT_FALSE(g.Active("Leaderboard"));
}

}  // namespace
}  // namespace zt::test

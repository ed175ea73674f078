// The interface's main paths, the same on SQLite and on PostgreSQL.
#include <thread>

#include "server/api.h"
#include "server/server_test.h"
#include "server/store.h"

namespace zt::test {
namespace {

TEST_P(ServerTest, AProvenResultReachesBothBoardsAndItsReplayCanBeWatched) {
  auto server = Start();
  auto c = server->Client();
  // The replay is only proven on the seed it was made for, so the run handed out below must carry
  // seed 3 as well.
  Replay bot = FixtureReplay("bot_seed_3.txt", 3);
  ASSERT_GT(bot.score, 0);
  // The spaces at both ends test the trimming, and the markup characters test that the JSON
  // answers keep the name raw while the web page escapes it.
  Player ann = NewPlayer(c, "  Ann <b>&  ");
  RunId run = NewRun(c, ann);
  EXPECT_EQ(run.seed, 3u);

  Answer a = SendResult(c, ann, run.id, bot.score, bot.text);
  ASSERT_EQ(a.status, 200) << a.text;
  EXPECT_EQ(a.body["verified_score"], bot.score);
  EXPECT_EQ(a.body["rank"], 1);

  for (const char* board : {"all_time", "weekly"}) {
    Answer b = Get(c, std::string("/v1/leaderboards/") + board);
    ASSERT_EQ(b.status, 200) << board;
    ASSERT_EQ(b.body["entries"].size(), 1u) << board;
    const json& e = b.body["entries"][0];
    EXPECT_EQ(e["rank"], 1);
    EXPECT_EQ(e["name"], "Ann <b>&");  // trimmed, otherwise as given
    EXPECT_EQ(e["score"], bot.score);
    EXPECT_EQ(e["run_id"], run.id);
    EXPECT_TRUE(e["at"].is_string());
    // A null cursor marks the last page; the single entry fits on the first.
    EXPECT_TRUE(b.body["next"].is_null());
    Answer around = Get(c, std::string("/v1/leaderboards/") + board + "/around/" + ann.id);
    EXPECT_EQ(around.body["rank"], 1) << around.text;
  }
  Answer watch = Get(c, "/v1/runs/" + run.id + "/replay");
  ASSERT_EQ(watch.status, 200);
  EXPECT_EQ(watch.body["replay"], bot.text);
  EXPECT_EQ(watch.body["seed"], 3);
  EXPECT_EQ(watch.body["score"], bot.score);

  Answer page = Get(c, "/");
  EXPECT_EQ(page.status, 200);
  // The page must hold the escaped name, and the check after it makes sure the raw form is not
  // there too.
  EXPECT_NE(page.text.find("Ann &lt;b&gt;&amp;"), std::string::npos);
  EXPECT_EQ(page.text.find("<b>&"), std::string::npos);
  EXPECT_EQ(Get(c, "/healthz").status, 200);
}

TEST_P(ServerTest, RanksAreExactTiesGoToTheEarlierRunAndABestCountsOnce) {
  auto server = Start();
  auto c = server->Client();
  Replay wall = FixtureReplay("straight_into_wall.txt", 3);
  Replay bot = FixtureReplay("bot_seed_3.txt", 3);
  // The later steps need one score that is clearly better than the other.
  ASSERT_LT(wall.score, bot.score);
  std::vector<Player> p;
  std::vector<RunId> runs;
  for (const char* name : {"First", "Second", "Third"}) {
    p.push_back(NewPlayer(c, name));
    runs.push_back(NewRun(c, p.back()));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));  // distinct hand-out times
  }
  // Sent in the opposite order: the board goes by the runs' own order.
  for (int i = 2; i >= 0; --i) ASSERT_EQ(SendResult(c, p[i], runs[i].id, wall.score, wall.text).status, 200);

  // All three scores are equal, so a limit of 2 cuts the page in the middle of a tie. The second
  // page has to go on with Third at rank 3, neither repeating nor skipping a tied player.
  Answer top = Get(c, "/v1/leaderboards/all_time?limit=2");
  ASSERT_EQ(top.body["entries"].size(), 2u);
  EXPECT_EQ(top.body["entries"][0]["name"], "First");
  EXPECT_EQ(top.body["entries"][1]["name"], "Second");
  EXPECT_EQ(top.body["entries"][1]["rank"], 2);
  ASSERT_TRUE(top.body["next"].is_string());
  Answer rest = Get(c, "/v1/leaderboards/all_time?limit=2&after=" + top.body["next"].get<std::string>());
  ASSERT_EQ(rest.body["entries"].size(), 1u);
  EXPECT_EQ(rest.body["entries"][0]["name"], "Third");
  EXPECT_EQ(rest.body["entries"][0]["rank"], 3);
  EXPECT_TRUE(rest.body["next"].is_null());
  // A page cursor is the server's own: an edited one is refused, not trusted.
  std::string forged = top.body["next"].get<std::string>();
  // Picks whichever letter differs from the present one, so the cursor is sure to change.
  forged[2] = forged[2] == 'A' ? 'B' : 'A';
  EXPECT_EQ(Get(c, "/v1/leaderboards/all_time?after=" + forged).status, 400);

  // Third's better run moves Third to the top, once: a player's best counts once per board.
  RunId better = NewRun(c, p[2]);
  Answer a = SendResult(c, p[2], better.id, bot.score, bot.text);
  ASSERT_EQ(a.status, 200);
  // The order is now Third, First, Second: the two players still tied keep their order and each
  // drop one place.
  EXPECT_EQ(a.body["rank"], 1);
  Answer board = Get(c, "/v1/leaderboards/weekly?limit=10");
  ASSERT_EQ(board.body["entries"].size(), 3u);
  EXPECT_EQ(board.body["entries"][0]["name"], "Third");
  EXPECT_EQ(board.body["entries"][2]["name"], "Second");
  // A worse result later leaves the best in place.
  RunId worse = NewRun(c, p[2]);
  // The rank in the answer belongs to the player's best and not to the result just sent, so it
  // stays 1.
  EXPECT_EQ(SendResult(c, p[2], worse.id, wall.score, wall.text).body["rank"], 1);

  // With n=1 one neighbour on each side is asked for. Second is last at rank 3 and has nobody
  // below, so two entries come back instead of three.
  Answer around = Get(c, "/v1/leaderboards/all_time/around/" + p[1].id + "?n=1");
  EXPECT_EQ(around.body["rank"], 3);
  ASSERT_EQ(around.body["entries"].size(), 2u);
  EXPECT_EQ(around.body["entries"][0]["name"], "First");
  EXPECT_EQ(around.body["entries"][0]["rank"], 2);
  // An id of the right form that belongs to no player is 404, as is a board name that does not
  // exist.
  EXPECT_EQ(Get(c, "/v1/leaderboards/all_time/around/" + std::string(32, 'a')).status, 404);
  EXPECT_EQ(Get(c, "/v1/leaderboards/monthly").status, 404);
}

TEST_P(ServerTest, TheWeeklyBoardHoldsOnlyThisWeeksRuns) {
  auto server = Start();
  auto c = server->Client();
  Player now = NewPlayer(c, "This week");
  Replay wall = FixtureReplay("straight_into_wall.txt", 3);
  ASSERT_EQ(SendResult(c, now, NewRun(c, now).id, wall.score, wall.text).status, 200);
  {
    // A run handed out last week, stored as the server stores one, with a better score.
    server::Store store(server::OpenDb(db_, 1));
    // Exactly seven days back, 604,800,000 ms, lands in the previous week whatever the weekday on
    // which the test runs.
    const int64_t week_ago = server::NowMs() - 7LL * 86400 * 1000;
    store.AddPlayer(std::string(32, 'e'), "Last week", {"00", "00", 1}, week_ago);
    store.AddRun(std::string(32, 'd'), std::string(32, 'e'), 3, week_ago);
    // Writing to the store directly skips the replay check, so a score the replay does not earn
    // can be recorded. The extra 5 puts this run at the top of the all-time board, where it would
    // also lead the weekly one if the week were ignored.
    ASSERT_TRUE(store.Record(std::string(32, 'd'), *store.Run(std::string(32, 'd')), wall.score + 5, wall.text,
                             Version(), 3, week_ago));
  }
  Answer all = Get(c, "/v1/leaderboards/all_time");
  ASSERT_EQ(all.body["entries"].size(), 2u);
  EXPECT_EQ(all.body["entries"][0]["name"], "Last week");
  Answer weekly = Get(c, "/v1/leaderboards/weekly");
  ASSERT_EQ(weekly.body["entries"].size(), 1u);
  EXPECT_EQ(weekly.body["entries"][0]["name"], "This week");
  EXPECT_EQ(weekly.body["entries"][0]["rank"], 1);
  // A player who exists but has no run this week gets a null rank, unlike an unknown player, who
  // gets 404.
  EXPECT_TRUE(Get(c, "/v1/leaderboards/weekly/around/" + std::string(32, 'e')).body["rank"].is_null());
}

TEST_P(ServerTest, ARestartKeepsPlayersAndTokensAndANewerSchemaIsRefused) {
  Player kept;
  {
    // The empty list replaces the default options, so these servers run without the test flags.
    auto first = Start({});
    auto c = first->Client();
    kept = NewPlayer(c, "Kept");
    EXPECT_EQ(first->Stop(), 0);
  }
  {
    // The second server gets its own directory and shares only the database with the first.
    // Whatever survives must therefore have come from the database.
    auto again = Start({}, "again");
    auto c = again->Client();
    // The token was issued by the process that has since stopped.
    EXPECT_EQ(Post(c, "/v1/runs", "{}", kept.token).status, 201) << "the signing key is the database's";
    EXPECT_EQ(PostJson(c, "/v1/sessions", {{"player_id", kept.id}, {"secret", kept.secret}}).status, 200);
    EXPECT_EQ(again->Stop(), 0);
  }
  // Raises the stored version while no server is running, so the next one meets it at start.
  server::OpenDb(db_, 1)->Exec("UPDATE schema_version SET version = 99");
  try {
    // The harness throws when the server exits before it listens, and puts the server's log into
    // the message. That is how the text checked below gets here.
    Start({}, "newer");
    ADD_FAILURE() << "a server started on a schema newer than its own";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("newer than this server's"), std::string::npos) << e.what();
  }
}

TEST_P(ServerTest, OptionsForTestsNeedLoopbackAndAreStatedInTheLog) {
  auto server = Start();
  EXPECT_NE(server->log().find("--allow-fast-runs"), std::string::npos);
  EXPECT_NE(server->log().find("--fixed-seed"), std::string::npos);
  // The harness passes a loopback --listen of its own and appends these options after it, so the
  // check relies on the later --listen taking effect.
  EXPECT_THROW(ServerProcess(dir_ / "public", db_, {"--listen", "0.0.0.0", "--allow-fast-runs"}), std::runtime_error);
}

// Runs each ServerTest case once per database. GoogleTest instantiates by suite, so this one line
// also covers the ServerTest cases of other test files linked into the same program, and they need
// no instantiation of their own.
INSTANTIATE_TEST_SUITE_P(Db, ServerTest, ::testing::Values(Backend::kSqlite, Backend::kPostgres), ParamName);

}  // namespace
}  // namespace zt::test

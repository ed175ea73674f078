// What a cheat or an attacker tries, refused on both databases.
#include <future>
#include <thread>

#include "server/replay.h"
#include "server/server_test.h"

namespace zt::test {
namespace {

// True when the game, replaying `text` on `seed`, crashes with `score`.
bool Scores(uint64_t seed, const std::string& text, int64_t score) {
  server::ReplayOutcome o = server::ReplayRun(Assets(), seed, text, server::ReplayLimits{});
  // Both parts matter: a replay that reaches the score but does not end in a crash does not count.
  return o.kind == server::ReplayOutcome::kCrashed && o.score == score;
}

// Moves the first hold of a replay later, by as much as it takes to change the run.
std::string Tampered(uint64_t seed, const Replay& r) {
  // The text between the start of that line and " hold" is the time of the touch.
  size_t at = r.text.find(" hold");
  // If the hold is on the first line, rfind returns npos, and adding 1 wraps it to 0, the start of
  // the text.
  size_t start = r.text.rfind('\n', at) + 1;
  // A time of 1.5 becomes 1.750000 on the first try. A small shift may leave the run with the same
  // score, and such a replay would rightly be accepted, so larger ones are tried until the outcome
  // differs.
  for (double shift : {0.25, 0.5, 1.0, 2.0}) {
    std::string t = r.text.substr(0, start) + std::to_string(std::stod(r.text.substr(start, at - start)) + shift) +
                    r.text.substr(at);
    if (!Scores(seed, t, r.score)) return t;
  }
  ADD_FAILURE() << "no tampering changed the run";
  // The failure is already recorded; the unchanged text merely lets the caller go on.
  return r.text;
}

TEST_P(ServerTest, ResultsThatAreNotProvenAreRefused) {
  // Seeds handed out at random here, as for real players.
  auto server = Start({"--allow-fast-runs", "--verify-seconds", "300"});
  auto c = server->Client();
  Player ann = NewPlayer(c, "Ann"), bob = NewPlayer(c, "Bob");
  RunId ann_run = NewRun(c, ann);
  // Made for the seed Ann was given, so the replay is true for her run and the cases can each
  // spoil one thing about it.
  Replay own = BotReplay(ann_run.seed, 20);
  ASSERT_GT(own.score, 0);

  struct Case {
    const char* what;
    Player who;
    std::string run_id;
    int64_t score;
    std::string replay, version;
    int status;
    const char* says;
  };
  // A seed on which Ann's replay does not happen to drive the same: almost any.
  RunId bob_run = NewRun(c, bob);
  // Seeds are random, so a new run gives a new seed; five tries are enough unless the replay
  // scores the same nearly everywhere.
  for (int i = 0; i < 5 && Scores(bob_run.seed, own.text, own.score); ++i) bob_run = NewRun(c, bob);
  ASSERT_FALSE(Scores(bob_run.seed, own.text, own.score));
  // An empty version makes SendResult send the current one, and an empty last field means that
  // only the status is checked. Most cases use Ann's one run, so a refusal must leave it open for
  // the next case and for the true result at the end.
  const Case cases[] = {
      {"a forged score", ann, ann_run.id, own.score + 1, own.text, "", 422, "score of"},
      {"a tampered replay", ann, ann_run.id, own.score, Tampered(ann_run.seed, own), "", 422, ""},
      {"another player's replay as one's own", bob, bob_run.id, own.score, own.text, "", 422, ""},
      {"another player's run", bob, ann_run.id, own.score, own.text, "", 404, ""},
      {"a run never handed out", ann, std::string(32, 'f'), own.score, own.text, "", 404, ""},
      {"a game version the server does not carry", ann, ann_run.id, own.score, own.text, "0.0-000000000000", 422,
       "not carried"},
      {"the bot driving", ann, ann_run.id, own.score, "press PlayGame\nbot on\n", "", 422, "only press"},
      {"a seed of one's own choosing", ann, ann_run.id, own.score, "# seed 1\n" + own.text, "", 422, "seed"},
      {"a seed behind a byte-order mark", ann, ann_run.id, own.score, "\xEF\xBB\xBF# seed 1\n" + own.text, "", 422,
       "seed"},
      {"a replay that never crashes", ann, ann_run.id, 0, "", "", 422, "crash"},
      {"a negative score", ann, ann_run.id, -1, own.text, "", 422, ""},
  };
  for (const Case& k : cases) {
    Answer a = SendResult(c, k.who, k.run_id, k.score, k.replay, k.version);
    EXPECT_EQ(a.status, k.status) << k.what << ": " << a.text;
    // Searching for an empty string succeeds at position 0, which is why the cases without a
    // message pass here.
    EXPECT_NE(a.body.value("error", "").find(k.says), std::string::npos) << k.what << ": " << a.text;
  }
  // None of them left a trace; the run is still open to its true result, once.
  EXPECT_EQ(Get(c, "/v1/leaderboards/all_time").body["entries"].size(), 0u);
  EXPECT_EQ(SendResult(c, ann, ann_run.id, own.score, own.text).status, 200);
  EXPECT_EQ(SendResult(c, ann, ann_run.id, own.score, own.text).status, 200) << "the same result again is answered the same";
  // A different result for a run that is already settled is a conflict, whereas the repeat above
  // was identical.
  EXPECT_EQ(SendResult(c, ann, ann_run.id, 0, "press PlayGame\nhold\n").status, 409);
  EXPECT_EQ(Get(c, "/v1/leaderboards/all_time").body["entries"].size(), 1u);
}

TEST_P(ServerTest, ARunCannotBeSentSoonerThanItLasts) {
  // Leaves out --allow-fast-runs, so the server compares a run's length with the time since it was
  // handed out.
  auto server = Start({"--fixed-seed", "3"});
  auto c = server->Client();
  Player p = NewPlayer(c, "Quick");
  // The fixture is played through before the run is requested, so the time this takes does not
  // count towards the run's age.
  Replay bot = FixtureReplay("bot_seed_3.txt", 3);
  RunId run = NewRun(c, p);
  Answer a = SendResult(c, p, run.id, bot.score, bot.text);
  EXPECT_EQ(a.status, 422) << a.text;
  EXPECT_NE(a.text.find("sooner"), std::string::npos);
  // A short run, sent once its length has passed, counts.
  Replay wall = FixtureReplay("straight_into_wall.txt", 3);
  // The wait is measured from this hand-out, so the run must be requested before the sleep. The
  // extra 0.2 s keeps the result clear of the limit.
  RunId quick = NewRun(c, p);
  std::this_thread::sleep_for(std::chrono::duration<double>(wall.run_seconds + 0.2));
  EXPECT_EQ(SendResult(c, p, quick.id, wall.score, wall.text).status, 200);
}

TEST_P(ServerTest, BadBodiesAndNamesAreRefusedAndSqlInANameIsJustAName) {
  auto server = Start();
  auto c = server->Client();
  // Each of these fails before any rule about names applies: the text does not parse, or it parses
  // without a string under "name".
  const std::pair<const char*, std::string> bodies[] = {
      {"not JSON", "{\"name\": "}, {"an array", "[1, 2]"}, {"a number for the name", "{\"name\": 5}"},
      {"no name", "{}"}, {"nothing", ""},
  };
  for (auto& [what, body] : bodies) EXPECT_EQ(Post(c, "/v1/players", body).status, 400) << what;
  // As JSON text: some of these cannot even be written by a JSON library.
  const std::pair<const char*, std::string> names[] = {
      {"empty", R"({"name": ""})"}, {"only spaces", R"({"name": "   "})"},
      {"25 characters", "{\"name\": \"" + std::string(25, 'x') + "\"}"},
      {"a control character", R"({"name": "a\u0001z"})"}, {"a right-to-left override", R"({"name": "ab\u202Ecd"})"},
      {"broken UTF-8", "{\"name\": \"ab\xC3\"}"}, {"an overlong encoding", "{\"name\": \"\xC0\xAF\"}"},
  };
  for (auto& [what, body] : names) EXPECT_EQ(Post(c, "/v1/players", body).status, 400) << what;
  // These take 72 bytes, so the limit of 24 counts characters and not bytes.
  EXPECT_EQ(PostJson(c, "/v1/players", {{"name", "\u4E00\u4E01\u4E02\u4E03\u4E04\u4E05\u4E06\u4E07\u4E08\u4E09\u4E0A\u4E0B"
                                                 "\u4E0C\u4E0D\u4E0E\u4E0F\u4E10\u4E11\u4E12\u4E13\u4E14\u4E15\u4E16\u4E17"}})
                .status,
            201)
      << "24 characters of three bytes each";

  Player p = NewPlayer(c, "'; DROP TABLE runs;--");
  RunId run = NewRun(c, p);
  Replay wall = FixtureReplay("straight_into_wall.txt", 3);
  ASSERT_EQ(SendResult(c, p, run.id, wall.score, wall.text).status, 200);
  Answer board = Get(c, "/v1/leaderboards/all_time");
  ASSERT_EQ(board.body["entries"].size(), 1u);
  EXPECT_EQ(board.body["entries"][0]["name"], "'; DROP TABLE runs;--");
  // Creating another player shows that the database still works after the name above was stored.
  EXPECT_EQ(NewPlayer(c, "After").id.size(), 32u);

  // A body past the limit is 413; four hours of touches fit below it.
  std::string huge = "{\"name\": \"" + std::string(5 << 20, 'a') + "\"}";
  // The name alone is 5 << 20, or 5,242,880, bytes.
  EXPECT_EQ(Post(c, "/v1/players", huge).status, 413);
  std::string four_hours = "press PlayGame\n";
  // Each turn is half a second of touches, so 28,800 turns make 14,400 s, or four hours. At 25
  // bytes a turn that is 720,000 bytes, plus one more for each newline escaped in JSON.
  for (int i = 0; i < 4 * 3600 * 2; ++i) four_hours += "+0.25 hold\n+0.25 release\n";
  RunId long_run = NewRun(c, p);
  Answer a = SendResult(c, p, long_run.id, 0, four_hours);
  // The replay's verdict is left open; what counts is that neither the size nor the form of the
  // body was the reason for a refusal.
  EXPECT_NE(a.status, 413);
  EXPECT_NE(a.status, 400);
}

TEST_P(ServerTest, SignInFailuresLookTheSameAndNoSecretReachesTheLog) {
  // A lifetime of one second lets the test see a token expire.
  auto server = Start({"--token-seconds", "1"});
  auto c = server->Client();
  Player p = NewPlayer(c, "Secretive");
  Answer wrong = PostJson(c, "/v1/sessions", {{"player_id", p.id}, {"secret", p.secret + "x"}});
  Answer unknown = PostJson(c, "/v1/sessions", {{"player_id", std::string(32, '0')}, {"secret", p.secret}});
  EXPECT_EQ(wrong.status, 401);
  EXPECT_EQ(unknown.status, 401);
  // Equal texts keep the answer from telling whether a player id exists.
  EXPECT_EQ(wrong.text, unknown.text);

  std::string forged = p.token;
  // Changes one character inside the token and keeps its length.
  forged[forged.size() / 3] = forged[forged.size() / 3] == 'A' ? 'B' : 'A';
  Answer bad = Post(c, "/v1/runs", "{}", forged);
  Answer none = Post(c, "/v1/runs", "{}", "");
  EXPECT_EQ(bad.status, 401);
  EXPECT_EQ(none.status, 401);
  EXPECT_EQ(bad.text, none.text);
  // Well past the token's one second.
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));
  Answer expired = Post(c, "/v1/runs", "{}", p.token);
  EXPECT_EQ(expired.status, 401);
  EXPECT_EQ(expired.text, none.text);

  std::string log = server->log();
  EXPECT_EQ(log.find(p.secret), std::string::npos);
  // Searching for the first 20 characters also catches a token that was logged in shortened form.
  EXPECT_EQ(log.find(p.token.substr(0, 20)), std::string::npos);
  for (const Answer& a : {wrong, unknown, bad, expired}) {
    EXPECT_EQ(a.text.find(p.secret), std::string::npos);
    EXPECT_EQ(a.text.find(p.token.substr(0, 20)), std::string::npos);
  }
}

TEST_P(ServerTest, AFloodFromOneAddressIsSlowedAndAFullVerifierSaysWhenToComeBack) {
  // One worker and one waiting place hold at most two results at a time, so eight sent together
  // must overflow. The limit per address stays at its default for the second half of the test.
  auto server = Start({"--allow-fast-runs", "--fixed-seed", "3", "--workers", "1", "--queue", "1"});
  auto c = server->Client();
  Player p = NewPlayer(c, "Busy");
  // A long run keeps the single worker occupied while the other requests arrive.
  Replay slow = BotReplay(3, 600);
  std::vector<RunId> runs;
  // The runs are all handed out first, so that the results can be sent close together.
  for (int i = 0; i < 8; ++i) runs.push_back(NewRun(c, p));
  std::vector<std::future<Answer>> sent;
  for (const RunId& r : runs)
    sent.push_back(std::async(std::launch::async, [&, id = r.id] {
      // A client of its own gives each task a separate connection; sharing one would send the
      // requests in turn and the queue might never fill.
      auto own = server->Client();
      return SendResult(own, p, id, slow.score, slow.text);
    }));
  int accepted = 0, busy = 0;
  for (auto& f : sent) {
    Answer a = f.get();
    if (a.status == 200) ++accepted;
    if (a.status == 429) {
      ++busy;
      EXPECT_TRUE(a.headers.count("Retry-After"));
    }
  }
  // Each result is either stored or told to wait; a sum below 8 means that some other status or no
  // answer came back.
  EXPECT_EQ(accepted + busy, 8);
  EXPECT_GE(accepted, 1);
  EXPECT_GE(busy, 1);

  int limited = 0;
  // Sent one after another without a pause, to go beyond what the server allows one address.
  for (int i = 0; i < 300; ++i) {
    Answer a = Get(c, "/v1/leaderboards/all_time");
    if (a.status == 429) {
      ++limited;
      EXPECT_TRUE(a.headers.count("Retry-After"));
    }
  }
  EXPECT_GT(limited, 100);
  // The health check must still answer while the same address is being held back.
  EXPECT_EQ(Get(c, "/healthz").status, 200);
}

TEST_P(ServerTest, AReplayPastItsCpuBudgetIsRefused) {
  // Two milliseconds of CPU time, far too little to replay the long run made below.
  auto server = Start({"--allow-fast-runs", "--fixed-seed", "3", "--verify-cpu", "0.002"});
  auto c = server->Client();
  Player p = NewPlayer(c, "Long");
  Replay slow = BotReplay(3, 600);
  Answer a = SendResult(c, p, NewRun(c, p).id, slow.score, slow.text);
  EXPECT_EQ(a.status, 422) << a.text;
  // Other refusals are 422 as well, so the text has to name the budget.
  EXPECT_NE(a.text.find("budget"), std::string::npos);
}

}  // namespace
}  // namespace zt::test

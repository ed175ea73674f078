// Renaming the signed-in player: the boards and the next sign-in show the new name.
#include "server/server_test.h"

namespace zt::test {
namespace {

TEST_P(ServerTest, ASignedInPlayerRenamesThemselfAndTheBoardsFollow) {
  auto server = Start();
  auto c = server->Client();
  // The seed matches the `--fixed-seed 3` that Start() passes by default, so the replay fits the
  // run the server hands out.
  Replay wall = FixtureReplay("straight_into_wall.txt", 3);
  Player ann = NewPlayer(c, "Driver 1234");
  Player bob = NewPlayer(c, "Bob");
  RunId run = NewRun(c, ann);
  // Ann needs an accepted score to be on the board; Bob sends none, so her row is entry 0 in the
  // checks below.
  ASSERT_EQ(SendResult(c, ann, run.id, wall.score, wall.text).status, 200);

  // Stored as text, whatever it looks like; trimmed as a new player's name is.
  const std::string name = "  Ann'); DROP TABLE x;--  ";
  Answer a = PostJson(c, "/v1/players/me/name", {{"name", name}}, ann.token);
  ASSERT_EQ(a.status, 200) << a.text;
  EXPECT_EQ(a.body["name"], "Ann'); DROP TABLE x;--");
  EXPECT_EQ(Get(c, "/v1/leaderboards/all_time").body["entries"][0]["name"], "Ann'); DROP TABLE x;--");
  // The old id and secret still sign in, so a rename changes the name and not the credentials.
  Answer again = PostJson(c, "/v1/sessions", {{"player_id", ann.id}, {"secret", ann.secret}});
  EXPECT_EQ(again.body["name"], "Ann'); DROP TABLE x;--");
  // Only the token's own player changes.
  EXPECT_EQ(PostJson(c, "/v1/sessions", {{"player_id", bob.id}, {"secret", bob.secret}}).body["name"], "Bob");

  struct Case {
    const char* what;
    std::string body, token;
    int status;
  };
  // 25 characters is one past the longest name CleanName accepts in its own test. The last two
  // rows carry a usable name, so their 401 can come only from the token.
  const Case refused[] = {
      {"a name too long", json{{"name", std::string(25, 'x')}}.dump(), ann.token, 400},
      {"only spaces", R"({"name": "   "})", ann.token, 400},
      {"a control character", R"({"name": "a\u0007b"})", ann.token, 400},
      {"no name", R"({"nom": "x"})", ann.token, 400},
      {"not JSON", "name=x", ann.token, 400},
      {"no token", R"({"name": "Mallory"})", "", 401},
      {"a forged token", R"({"name": "Mallory"})", ann.token + "x", 401},
  };
  for (const Case& k : refused) {
    Answer r = Post(c, "/v1/players/me/name", k.body, k.token);
    EXPECT_EQ(r.status, k.status) << k.what << ": " << r.text;
    EXPECT_TRUE(r.body.contains("error") && r.body["error"].is_string()) << k.what;
  }
  // Ann's row still has the name from before the loop, so none of the refused requests renamed
  // her.
  EXPECT_EQ(Get(c, "/v1/leaderboards/all_time").body["entries"][0]["name"], "Ann'); DROP TABLE x;--");
}

}  // namespace
}  // namespace zt::test

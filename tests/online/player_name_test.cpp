// The leaderboard name in the settings panel, as a player changes it: the panel opened,
// the name tapped, typed and confirmed by an input script (through the hit test and the
// runtime's text input, as the window's keys and a phone's keyboard go), against a real
// zigtail-server on loopback. The game runs in this process so the panel's row can be
// read as it is drawn.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "app/session.h"
#include "clients/player_name_field.h"
#include "engine/scene.h"
#include "platform/text_field.h"
#include "platform/ui.h"
#include "online/launch.h"
#include "server/server_test.h"

namespace zt::test {
namespace {

// The name row as the player sees it at the end of a script.
struct NameRow {
  std::string field, status;  // the status lines joined by a space
  bool editable = false, editing = false;
  bool menu_open = false;
};

NameRow Play(const fs::path& data, const std::string& url, const std::string& script) {
  static int n = 0;
  const fs::path in = data.parent_path() / ("name_script" + std::to_string(++n) + ".txt");
  std::ofstream(in) << script;
  Options o;
  o.mode = Options::kHeadless;
  o.assets_dir = Assets();
  o.data_dir = data.string();
  o.input_file = in.string();
  o.services_url = url;
  o.seed = 3;
  Session s(o);
  while (!s.headless_over()) s.Frame(1.0f / 60);
  NameRow row;
  row.menu_open = s.Report()["menu_open"] == true;
  GameObject* holder = s.runtime().scene().Find("PlayerName");
  if (!holder) {
    ADD_FAILURE() << "the settings panel's name row is not shown";
    return row;
  }
  auto* name = holder->GetComponent<PlayerNameField>();
  auto* field = name->Field->GetComponent<TextField>();
  row.field = field->text();
  row.editable = field->interactable;
  row.editing = field->editing();
  for (GameObject* line : name->Status) {
    const std::string& t = line->GetComponent<TextLabel>()->text();
    if (t.empty()) continue;
    row.status += (row.status.empty() ? "" : " ") + t;
  }
  return row;
}

const std::string kOpen = "0.5 press OpenCloseSettings\n+0.5 press EditName\n";
// Clears the field whatever it holds: Backspace on nothing does nothing.
std::string ClearField() {
  std::string s;
  for (int i = 0; i < 26; ++i) s += "key backspace\n";
  return s;
}
const std::string kConfirm = "key enter\n+0.5 report\nquit\n";



std::vector<std::string> BoardNames(ServerProcess& server) {
  httplib::Client c = server.Client();
  std::vector<std::string> names;
  const Answer board = Get(c, "/v1/leaderboards/all_time?limit=10");
  for (const json& e : board.body["entries"]) names.push_back(e["name"]);
  return names;
}

class PlayerNameTest : public ServerTest {};

TEST_P(PlayerNameTest, TheNameTypedInTheSettingsPanelIsTheBoardsAndARefusedOneKeepsTheOldWithTheServersReason) {
  auto server = Start();
  const std::string url = "http://127.0.0.1:" + std::to_string(server->port());
  const fs::path data = dir_ / "game";

  // The first launch makes the player with its friendly name, shown in the panel.
  NameRow first = Play(data, url, "0.5 press OpenCloseSettings\n+0.5 report\nquit\n");
  EXPECT_TRUE(std::regex_match(first.field, std::regex("Driver [0-9]{4}"))) << first.field;
  EXPECT_TRUE(first.editable);
  EXPECT_EQ(first.status, "");

  // The player's account gets a score on the board (a proven run of its own).
  {
    const json account = json::parse(ReadAll(data / "online_account.json"))[url];
    httplib::Client c = server->Client();
    Answer session = PostJson(c, "/v1/sessions", {{"player_id", account["player_id"]}, {"secret", account["secret"]}});
    ASSERT_EQ(session.status, 200) << session.text;
    Player me{account["player_id"], account["secret"], session.body["token"]};
    Replay wall = FixtureReplay("straight_into_wall.txt", 3);
    RunId run = NewRun(c, me);
    Answer sent = SendResult(c, me, run.id, wall.score, wall.text);
    ASSERT_EQ(sent.status, 200) << sent.text;
  }
  ASSERT_EQ(BoardNames(*server), std::vector<std::string>{first.field});

  // Tapped, cleared, typed and confirmed: the server has it and the board lists it.
  NameRow renamed = Play(data, url, kOpen + ClearField() + "type Zed Racer\n" + kConfirm);
  EXPECT_EQ(renamed.field, "Zed Racer");
  EXPECT_EQ(renamed.status, "Saved");
  EXPECT_FALSE(renamed.editing);
  EXPECT_TRUE(renamed.menu_open);  // Enter went to the field, not to Play
  EXPECT_EQ(BoardNames(*server), std::vector<std::string>{"Zed Racer"});
  // The next launch shows the new name.
  EXPECT_EQ(Play(data, url, "0.5 press OpenCloseSettings\n+0.5 report\nquit\n").field, "Zed Racer");

  // What the server says of a name it refuses, asked directly.
  std::string rule;
  {
    httplib::Client c = server->Client();
    rule = Post(c, "/v1/players", R"({"name": "   "})").body["error"];
    ASSERT_FALSE(rule.empty());
  }
  struct Case {
    const char* what;
    std::string typing;
  };
  const Case refused[] = {
      {"nothing", ""},
      {"only spaces", "type \"   \"\n"},
      {"an invisible character", "type \xE2\x80\x8B\n"},  // U+200B, which no control filter drops
  };
  for (const Case& k : refused) {
    SCOPED_TRACE(k.what);
    NameRow r = Play(data, url, kOpen + ClearField() + k.typing + kConfirm);
    EXPECT_EQ(r.field, "Zed Racer");  // the old name stays
    // The server's reason, as the panel words it.
    std::string want = rule;
    want[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(want[0])));
    EXPECT_EQ(r.status, want);
    EXPECT_EQ(BoardNames(*server), std::vector<std::string>{"Zed Racer"});
  }

  // Too long cannot be typed: the field stops at 24 characters, and that name is taken.
  NameRow capped = Play(data, url, kOpen + ClearField() + "type Abcdefghij Klmnopqrst Uvwxyz\n" + kConfirm);
  EXPECT_EQ(capped.field, "Abcdefghij Klmnopqrst Uv");
  EXPECT_EQ(BoardNames(*server), std::vector<std::string>{"Abcdefghij Klmnopqrst Uv"});

  // Escape leaves the name as it was, and sends nothing.
  NameRow escaped = Play(data, url, kOpen + "type  More\nkey escape\n+0.5 report\nquit\n");
  EXPECT_EQ(escaped.field, "Abcdefghij Klmnopqrst Uv");
  EXPECT_EQ(escaped.status, "");

  // The server gone: the name kept from the last sign-in shows, and a rename says why it
  // did not happen instead of claiming it did.
  server.reset();
  NameRow away = Play(data, url, kOpen + ClearField() + "type Later\n" + kConfirm);
  EXPECT_EQ(away.field, "Abcdefghij Klmnopqrst Uv");
  EXPECT_NE(away.status, "");
  EXPECT_NE(away.status, "Saved");
  EXPECT_NE(away.status, "Saving...");
}

TEST(PlayerNameOffline, WithoutAServerTheRowSaysOfflineAndATapTypesNothing) {
  const fs::path dir = FreshDir("online", "name_offline");
  NameRow r = Play(dir / "game", "", kOpen + "type Zed\nkey backspace\n+0.5 report\nquit\n");
  EXPECT_EQ(r.field, "offline");
  EXPECT_FALSE(r.editable);
  EXPECT_FALSE(r.editing);
  EXPECT_NE(r.status.find("online"), std::string::npos) << r.status;
  EXPECT_TRUE(r.menu_open);
}

INSTANTIATE_TEST_SUITE_P(Db, PlayerNameTest, ::testing::Values(Backend::kSqlite), ParamName);

}  // namespace
}  // namespace zt::test

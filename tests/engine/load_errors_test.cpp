// Faults in scene and template files: one LoadError naming the file, the object and
// the field, never a crash; the program turns it into exit code 2 and one line.
// Also the input-script parser's table of good and bad lines.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

#include "app/input_script.h"
#include "support/fixture.h"

namespace zt::test {
namespace {

namespace fs = std::filesystem;

fs::path FreshAssets(const std::string& name, const std::map<std::string, std::string>& files) {
  fs::path dir = fs::path(::testing::TempDir()) / ("zt_load_" + name);
  fs::remove_all(dir);
  for (auto& [rel, text] : files) {
    fs::create_directories((dir / rel).parent_path());
    std::ofstream(dir / rel) << text;
  }
  return dir;
}

std::string OneObject(const std::string& id, const std::string& component) {
  return R"({"objects": [{"id": ")" + id + R"(", "components": [)" + component + "]}]}";
}

struct BadScene {
  const char* name;
  std::map<std::string, std::string> files;  // relative to the assets folder; the scene is scenes/main.json
  std::vector<std::string> named;            // what the message must name
};

class LoadErrors : public ::testing::TestWithParam<BadScene> {};

TEST_P(LoadErrors, NameTheFileTheObjectAndTheField) {
  const BadScene& c = GetParam();
  fs::path dir = FreshAssets(c.name, c.files);
  Harness h(nullptr, TestOptions(dir.string()));
  try {
    h.runtime->LoadSceneNow("main");
    FAIL() << "loaded a bad scene";
  } catch (const LoadError& e) {
    std::string msg = e.what();
    for (const std::string& part : c.named) EXPECT_NE(msg.find(part), std::string::npos) << "'" << part << "' in: " << msg;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Scene, LoadErrors,
    ::testing::Values(
        BadScene{"unknown_component", {{"scenes/main.json", OneObject("car", R"({"type": "Hovercraft"})")}},
                 {"scenes/main.json", "'car'", "type", "Hovercraft"}},
        BadScene{"unknown_field", {{"scenes/main.json", OneObject("seg", R"({"type": "Tail", "wobble": 1})")}},
                 {"scenes/main.json", "'seg'", "Tail.wobble"}},
        BadScene{"mistyped", {{"scenes/main.json", OneObject("seg", R"({"type": "Tail", "overTime": "slow"})")}},
                 {"scenes/main.json", "'seg'", "Tail.overTime"}},
        BadScene{"tail_without_car", {{"scenes/main.json", OneObject("seg", R"({"type": "Tail"})")}},
                 {"scenes/main.json", "'seg'", "Tail", "'Player'", "Controller"}},
        BadScene{"over_time_range", {{"scenes/main.json", OneObject("seg", R"({"type": "Tail", "overTime": 1.5})")}},
                 {"scenes/main.json", "'seg'", "Tail.overTime"}},
        BadScene{"angle_zero",
                 {{"scenes/main.json", OneObject("car", R"({"type": "Controller", "AngleInDegrees": 0})")}},
                 {"scenes/main.json", "'car'", "Controller.AngleInDegrees"}},
        BadScene{"angle_91",
                 {{"scenes/main.json", OneObject("car", R"({"type": "Shadow", "AngleInDegrees": 91})")}},
                 {"scenes/main.json", "'car'", "Shadow.AngleInDegrees"}},
        BadScene{"dangling",
                 {{"scenes/main.json", OneObject("menu", R"({"type": "Menu", "MenuPanel": "ghost"})")}},
                 {"scenes/main.json", "'menu'", "Menu.MenuPanel", "ghost"}},
        BadScene{"malformed", {{"scenes/main.json", R"({"objects": [{"id": "x",)"}}, {"scenes/main.json", "JSON"}},
        BadScene{"self_prefab",
                 {{"scenes/main.json", R"({"objects": [{"id": "slot", "prefab": "patches/loop.json"}]})"},
                  {"patches/loop.json",
                   R"({"root": {"id": "r", "children": [{"id": "again", "prefab": "patches/loop.json"}]}})"}},
                 {"patches/loop.json", "'again'", "prefab", "itself"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LoadErrors, TheProgramExitsTwoWithOneLineNamingFileObjectAndField) {
  fs::path dir = FreshAssets("program", {{"scenes/main.json", OneObject("menu", R"({"type": "Menu", "MenuPanel": "ghost"})")}});
  fs::path err = dir / "stderr.txt";
  std::string cmd = std::string(ZT_BINARY_DIR) + "/zigtail --headless --seconds 1 --assets " + dir.string() + " 2> " +
                    err.string() + " > /dev/null";
  int status = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
  std::ifstream in(err);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 1u);
  for (const char* part : {"scenes/main.json", "'menu'", "Menu.MenuPanel"})
    EXPECT_NE(lines[0].find(part), std::string::npos) << part << " in: " << lines[0];
}

TEST(InputScript, GoodLines) {
  auto actions = ParseInputScript(
      "# a comment line\n"
      "0.5 press PlayGame\n"
      "+1.25 hold   # held\n"
      "release\n"
      "drag Pager -300\n"
      "2 press Settings/Close\n"
      "wait gameover 30\n"
      "wait gameover\n"
      "+0 bot on\n"
      "bot off\n"
      "report\n"
      "\n"
      "10 quit\n"
      "type  Ada  L\xC3\xB6ve \t # spaces inside kept, after it not\n"
      "key backspace\n"
      "type \"  \"\n",
      "good.txt");
  ASSERT_EQ(actions.size(), 14u);
  using K = ScriptAction;
  struct Want {
    K::Kind kind;
    bool relative;
    double time;
    const char* name;
    double amount;
    int line;
  } want[] = {{K::kPress, false, 0.5, "PlayGame", 0, 2},    {K::kHold, true, 1.25, "", 0, 3},
              {K::kRelease, true, 0, "", 0, 4},             {K::kDrag, true, 0, "Pager", -300, 5},
              {K::kPress, false, 2, "Settings/Close", 0, 6}, {K::kWaitGameover, true, 0, "", 30, 7},
              {K::kWaitGameover, true, 0, "", 0, 8},        {K::kBotOn, true, 0, "", 0, 9},
              {K::kBotOff, true, 0, "", 0, 10},             {K::kReport, true, 0, "", 0, 11},
              {K::kQuit, false, 10, "", 0, 13},             {K::kType, true, 0, "Ada  L\xC3\xB6ve", 0, 14},
              {K::kKey, true, 0, "backspace", 0, 15},       {K::kType, true, 0, "  ", 0, 16}};
  for (size_t i = 0; i < actions.size(); ++i) {
    SCOPED_TRACE("action " + std::to_string(i));
    EXPECT_EQ(actions[i].kind, want[i].kind);
    EXPECT_EQ(actions[i].relative, want[i].relative);
    EXPECT_DOUBLE_EQ(actions[i].time, want[i].time);
    EXPECT_EQ(actions[i].name, want[i].name);
    EXPECT_DOUBLE_EQ(actions[i].amount, want[i].amount);
    EXPECT_EQ(actions[i].line, want[i].line);
  }
}

TEST(InputScript, ABadLineThrowsNamingItsNumber) {
  const char* bad[] = {
      "press",               // no name
      "press A B",           // too many words
      "1 fly",               // unknown action
      "1.5",                 // a time without an action
      "-1 hold",             // negative time
      "+x hold",             // not a number
      "1e9 hold",            // too far away
      "hold now",            // stray word
      "drag Pager far",      // distance not a number
      "wait gameover -1",    // a limit must be positive
      "wait forever",        // only gameover
      "bot maybe",           // on or off
      "nan press PlayGame",  // not finite
      "type",                // nothing to type
      "type # a comment",    // still nothing
      "key",                 // which key
      "key space",           // only enter, escape, backspace
      "key enter now",       // stray word
  };
  for (const char* line : bad) {
    std::string script = "0.5 press PlayGame\n# fine so far\n" + std::string(line) + "\n";
    try {
      ParseInputScript(script, "bad.txt");
      ADD_FAILURE() << "accepted: " << line;
    } catch (const ScriptError& e) {
      EXPECT_NE(std::string(e.what()).find("bad.txt:3"), std::string::npos) << line << " -> " << e.what();
    }
  }
}

// What the error says, not only where: a time that is no time is called a bad time, and
// a word with a NUL byte is shown whole.
TEST(InputScript, ABadLineSaysWhatIsWrongWithIt) {
  const std::pair<std::string, std::string> cases[] = {
      {"-1 quit", "bad time '-1'"},
      {"nan quit", "bad time 'nan'"},
      {"inf quit", "bad time 'inf'"},
      {"+inf quit", "bad time '+inf'"},
      {"-0.5 hold", "bad time '-0.5'"},
      {"frame 1e-300", "bad frame time"},
      {"frame 1e-9", "bad frame time"},
      {std::string("0.5 press Pl\0ayGame", 19), "'Pl\\x00ayGame'"},
      {std::string("1 re\0lease", 10), "'re\\x00lease'"},
  };
  for (const auto& [line, want] : cases) {
    try {
      ParseInputScript("0.5 hold\n" + line + "\n", "bad.txt");
      ADD_FAILURE() << "accepted: " << line;
    } catch (const ScriptError& e) {
      EXPECT_NE(std::string(e.what()).find("bad.txt:2: "), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(want), std::string::npos) << "want " << want << " in: " << e.what();
    }
  }
}

// The shortest frame the window records, written as it writes it, replays.
TEST(InputScript, TheShortestRecordedFrameIsAccepted) {
  char line[64];
  std::snprintf(line, sizeof line, "frame %.9g\n", static_cast<double>(1e-4f));
  auto actions = ParseInputScript(line, "rec.txt");
  ASSERT_EQ(actions.size(), 1u);
  EXPECT_EQ(static_cast<float>(actions[0].amount), 1e-4f);
}

TEST(InputScript, AByteOrderMarkAtTheStartIsAccepted) {
  auto actions = ParseInputScript("\xEF\xBB\xBF" "0.5 hold\n1 release\n", "bom.txt");
  ASSERT_EQ(actions.size(), 2u);
  EXPECT_EQ(actions[0].kind, ScriptAction::kHold);
  EXPECT_DOUBLE_EQ(actions[0].time, 0.5);
  // Only at the start: further in it is a stray word.
  EXPECT_THROW(ParseInputScript("0.5 hold\n\xEF\xBB\xBF" "1 release\n", "bom.txt"), ScriptError);
}

// A designer number without a range lets a scene break the game (a negative price pays
// the player for buying): every whole number and every float a scene may set has one.
TEST(DesignerValues, EveryNumberAComponentDeclaresHasARange) {
  Harness h;
  std::vector<std::string> open;
  for (const TypeInfo* t : h.runtime->registry().Types())
    for (const FieldInfo& f : t->fields)
      if ((f.kind == FieldKind::Int || f.kind == FieldKind::Float) && !f.has_range) open.push_back(t->name + "." + f.name);
  std::sort(open.begin(), open.end());
  std::string list;
  for (const std::string& name : open) list += "\n  " + name;
  EXPECT_TRUE(open.empty()) << open.size() << " without a range:" << list;
}

}  // namespace
}  // namespace zt::test

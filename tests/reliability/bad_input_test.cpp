// Malformed options, scripts, recorded runs and scene files given to the real program:
// exit code 2 and one line naming where the fault is, never a crash or a hang. The
// cases already run by tests/e2e and tests/engine are not repeated here.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <climits>
#include <map>

#include "app/options.h"
#include "app/session.h"
#include "program.h"

namespace zt::test {
namespace {

// "<fifo>": a named pipe nobody writes to; "<zero>": a link to /dev/zero. False for
// any other text, which is written as the file's content.
bool Special(const fs::path& target, const std::string& text) {
  // When mkfifo fails, the comma expression still yields true after recording the failure, so the
  // caller doesn't go on to write the text "<fifo>" as ordinary content.
  if (text == "<fifo>") return mkfifo(target.c_str(), 0600) == 0 || (ADD_FAILURE() << "mkfifo", true);
  // This overload of create_symlink throws on error, so reaching the value after the comma means
  // the link exists.
  if (text == "<zero>") return fs::create_symlink("/dev/zero", target), true;
  return false;
}

// An assets folder sharing the real one's files, with some JSON files of its own.
// Folders that get a file of their own are real folders of links, so nothing is ever
// written into the real assets.
fs::path AssetsWith(const fs::path& dir, const std::map<std::string, std::string>& files) {
  fs::path assets = dir / "assets";
  fs::create_directories(assets);
  const fs::path real = fs::path(ZT_SOURCE_DIR) / "assets";
  // Compares a folder of the real assets with the direct parent of each file given. For
  // "scenes/main.json" the parent is "scenes", so that folder answers true and gets a real folder
  // of its own.
  auto own = [&](const fs::path& sub) {
    for (const auto& [rel, _] : files)
      if (fs::path(rel).parent_path() == sub) return true;
    return false;
  };
  for (const auto& e : fs::directory_iterator(real)) {
    const fs::path name = e.path().filename();
    if (e.is_directory() && own(name)) {
      fs::create_directories(assets / name);
      // Entries are linked one by one here, so that a single one can be replaced below while its
      // neighbours still lead to the real files.
      for (const auto& s : fs::directory_iterator(e.path())) fs::create_symlink(s.path(), assets / name / s.path().filename());
    } else {
      // Plain files, and folders that receive nothing, need just one link for the whole entry.
      fs::create_symlink(e.path(), assets / name);
    }
  }
  for (const auto& [rel, text] : files) {
    const fs::path target = assets / rel;
    if (fs::is_symlink(target.parent_path())) ADD_FAILURE() << "would write into the real assets: " << rel;
    // Removing a link leaves the file it points to alone. Without this step a plain write would
    // follow the link into the real asset, and mkfifo or create_symlink would fail because the
    // name is taken. A name that does not exist yet is no error.
    fs::remove(target);
    fs::create_directories(target.parent_path());
    // Creates the target itself as a folder along with a subfolder, so a folder stands where a
    // file is expected.
    if (text == "<folder>") fs::create_directories(target / "inside");
    else Special(target, text) || WriteFile(target, text).empty();
  }
  return assets;
}

// Nested(2, "[", "]") gives "[[]]". With an opening such as {"a": the innermost object has a key
// and no value, so that text is malformed as well as deep.
std::string Nested(int depth, const std::string& open, const std::string& close) {
  std::string s;
  // Exact for one-character brackets; for a longer opening it is just a first guess and the string
  // grows as needed.
  s.reserve(static_cast<size_t>(depth) * 2);
  for (int i = 0; i < depth; ++i) s += open;
  for (int i = 0; i < depth; ++i) s += close;
  return s;
}

// Objects each holding the next as its only child, `depth` deep.
std::string Chain(int depth) {
  // Chain(2) gives {"id": "n0", "children": [{"id": "n1", "children": []}]}. The text is
  // well-formed JSON with a different id at each level, which leaves the depth as the thing to
  // refuse.
  std::string s;
  for (int i = 0; i < depth; ++i) s += "{\"id\": \"n" + std::to_string(i) + "\", \"children\": [";
  for (int i = 0; i < depth; ++i) s += "]}";
  return s;
}

// The component is pasted in as raw text, not built through a JSON library, so a case can hold
// invalid bytes or a number like 1e999.
std::string OneComponent(const std::string& component) {
  return R"({"objects": [{"id": "thing", "components": [)" + component + "]}]}";
}

// The name serves both as the test's name and as part of its folder's name. Keep it to letters,
// digits and underscores, and different across all three lists below, because the folder name does
// not include the list's.
struct Bad {
  const char* name;
  std::vector<std::string> args;  // after --headless --seconds 2 --data-dir D; "@S" is the script, "@D" the folder
  std::string script;             // written to the script file when not empty
  std::map<std::string, std::string> assets;  // files of a private assets folder, when not empty
  std::string expect;             // a piece of the first line on stderr
  bool usage = false;             // an option fault: the usage text follows the line
};

class Refused : public ::testing::TestWithParam<Bad> {};

TEST_P(Refused, WithExitTwoAndOneLineNamingTheFault) {
  const Bad& b = GetParam();
  fs::path dir = FreshDir(std::string("bad_") + b.name);
  // These arguments come first and the case's own are appended, so a case that passes --seconds
  // gives the option a second time, and one that passes --screenshot combines it with --headless.
  std::vector<std::string> argv = {ProgramPath(), "--headless", "--seconds", "2", "--data-dir", (dir / "data").string()};
  std::string script = (dir / "script.txt").string();
  // Special runs first and creates the pipe or link itself; when it returns false the text is
  // written as a normal file. An empty script creates no file at all.
  if (!b.script.empty() && !Special(script, b.script)) WriteFile(script, b.script);
  if (!b.assets.empty()) {
    argv.push_back("--assets");
    argv.push_back(AssetsWith(dir, b.assets).string());
  }
  // Works on a copy because the parameter is const. "@S" has to be the whole argument, while "@D"
  // is a prefix whose rest is kept: "@D/x.png" becomes the test folder followed by "/x.png".
  for (std::string a : b.args) {
    if (a == "@S") a = script;
    if (a.rfind("@D", 0) == 0) a = dir.string() + a.substr(2);
    argv.push_back(a);
  }
  Child c = RunProgram(argv, {}, 60);
  // These two checks are fatal and come first, because the exit code and the error text say little
  // about a child that hung or was killed by a signal.
  ASSERT_FALSE(c.timed_out) << "hangs";
  ASSERT_EQ(c.signal, 0) << "crashed\n" << c.err;
  EXPECT_EQ(c.exit_code, 2) << c.err;
  auto lines = c.ErrLines();
  ASSERT_FALSE(lines.empty());
  // rfind with position 0 can match only at the start of the line, which makes it a prefix test.
  EXPECT_EQ(lines[0].rfind("zigtail: ", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find(b.expect), std::string::npos) << "want '" << b.expect << "' in: " << lines[0];
  // An option fault may print any number of usage lines after the first; every other fault must
  // leave exactly one line.
  if (b.usage) {
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[1].rfind("usage:", 0), 0u) << lines[1];
  } else {
    EXPECT_EQ(lines.size(), 1u) << c.err;
  }
  EXPECT_TRUE(c.out.empty()) << "a refused run reports nothing: " << c.out.substr(0, 200);
}

// A report that cannot be written fails the run, also when it goes to standard output.
TEST(FullOutput, AReportToAFullStandardOutputIsExitTwoWithOneLine) {
  fs::path dir = FreshDir("stdout_full");
  // The shell is there for the redirection. With exec the program replaces it, so the exit code
  // and error text are the program's own. Writes to /dev/full fail as on a full disk.
  Child c = RunProgram({"/bin/sh", "-c",
                        "exec '" + ProgramPath() + "' --headless --seconds 1 --data-dir '" + (dir / "data").string() +
                            "' --report - >/dev/full"});
  EXPECT_EQ(c.exit_code, 2) << c.err;
  ASSERT_EQ(c.ErrLines().size(), 1u) << c.err;
  EXPECT_NE(c.err.find("standard output"), std::string::npos) << c.err;
}

const std::string kPlay = "0.5 press PlayGame\n";

// 18446744073709551616 is 2^64, one past the largest unsigned 64-bit value, and 1e400 is beyond a
// double. In value_missing, --input ends the command line. The pipe and /dev/zero cases guard
// against hangs: opening a pipe for reading blocks until a writer comes, and /dev/zero never ends.
// Cases marked true are faults in the options themselves, so they expect the usage text; the
// others concern what a path leads to.
INSTANTIATE_TEST_SUITE_P(
    Options, Refused,
    ::testing::Values(
        Bad{"seed_too_big", {"--seed", "18446744073709551616"}, "", {}, "--seed", true},
        Bad{"seed_negative", {"--seed", "-1"}, "", {}, "--seed", true},
        Bad{"seed_empty", {"--seed", ""}, "", {}, "--seed", true},
        Bad{"size_zero", {"--size", "0x0"}, "", {}, "--size", true},
        Bad{"size_half", {"--size", "640x"}, "", {}, "--size", true},
        Bad{"seconds_negative", {"--seconds", "-1"}, "", {}, "--seconds", true},
        Bad{"seconds_huge", {"--seconds", "1e400"}, "", {}, "--seconds", true},
        Bad{"value_missing", {"--input"}, "", {}, "--input needs a value", true},
        Bad{"both_modes", {"--screenshot", "@D/x.png"}, "", {}, "do not go together", true},
        Bad{"report_no_folder", {"--report", "@D/no/such/folder/r.json"}, "", {}, "no/such/folder/r.json"},
        Bad{"report_folder", {"--report", "@D"}, "", {}, "cannot write the report"},
        Bad{"input_missing", {"--input", "@D/none.txt"}, "", {}, "none.txt: cannot be read"},
        Bad{"input_folder", {"--input", "@D"}, "", {}, "is a folder"},
        Bad{"input_fifo", {"--input", "@S"}, "<fifo>", {}, "script.txt: is not a regular file"},
        Bad{"input_dev_zero", {"--input", "@S"}, "<zero>", {}, "script.txt: is not a regular file"},
        Bad{"size_fraction", {"--size", "16.5x16"}, "", {}, "--size", true},
        Bad{"report_dev_full", {"--report", "/dev/full"}, "", {}, "cannot write the report to '/dev/full'"}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Scripts, Refused,
    ::testing::Values(
        Bad{"seed_words", {"--input", "@S"}, "# seed soon\n" + kPlay, {}, "script.txt:1: the seed"},
        Bad{"seed_wraps", {"--input", "@S"}, "# seed -5\n" + kPlay, {}, "script.txt:1: the seed"},
        Bad{"seed_overflows", {"--input", "@S"}, "# seed 99999999999999999999999\n", {}, "script.txt:1: the seed"},
        Bad{"frame_zero", {"--input", "@S"}, "# seed 3\nframe 0\n", {}, "script.txt:2: bad frame time"},
        Bad{"frame_long", {"--input", "@S"}, "# seed 3\nframe 0.01\nframe 2\n", {}, "script.txt:3: bad frame time"},
        Bad{"frame_words", {"--input", "@S"}, "frame 0.01 0.02\n", {}, "script.txt:1: wrong number of words"},
        Bad{"not_utf8", {"--input", "@S"}, "0.5 pr\xff\xfe" "ess PlayGame\n", {}, "script.txt:1: unknown action"},
        Bad{"nul_byte", {"--input", "@S"}, std::string("0.5 hold\n1 re\0lease\n", 21), {}, "script.txt:2"},
        Bad{"huge_number", {"--input", "@S"}, "1" + std::string(400, '0') + " hold\n", {}, "script.txt:1"},
        Bad{"huge_drag", {"--input", "@S"}, kPlay + "1 drag Pager 1e300\n", {}, "script.txt:2: bad drag distance"}),
    [](const auto& info) { return std::string(info.param.name); });

// scene_too_big pads a valid scene with 9 << 20 = 9437184 spaces, so its size is the fault and not
// its syntax. The 100000 levels are meant to exhaust the stack of a parser that recurses without a
// limit. 2147483648 is one more than the largest 32-bit int. In the ring, a.json includes b.json,
// which includes a.json again, so the loop shows up only after two steps.
INSTANTIATE_TEST_SUITE_P(
    Scenes, Refused,
    ::testing::Values(
        Bad{"scene_empty", {}, "", {{"scenes/main.json", ""}}, "scenes/main.json: malformed JSON at line 1"},
        Bad{"scene_not_utf8", {}, "", {{"scenes/main.json", OneComponent("{\"type\": \"Ta\xff\xfeil\"}")}},
            "scenes/main.json: malformed JSON"},
        Bad{"scene_folder", {}, "", {{"scenes/main.json", "<folder>"}}, "scenes/main.json: is a folder"},
        Bad{"scene_fifo", {}, "", {{"scenes/main.json", "<fifo>"}}, "scenes/main.json: is not a regular file"},
        Bad{"scene_dev_zero", {}, "", {{"scenes/main.json", "<zero>"}}, "scenes/main.json: is not a regular file"},
        Bad{"scene_too_big", {}, "", {{"scenes/main.json", "{\"objects\": []}" + std::string(9 << 20, ' ')}},
            "scenes/main.json: is larger than"},
        Bad{"sprite_garbage", {}, "", {{"sprites/car_red.png", "not a picture at all, just words"}},
            "sprites/car_red.png is not a PNG picture"},
        Bad{"sprite_empty", {}, "", {{"sprites/car_red.png", ""}}, "sprites/car_red.png is not a PNG picture"},
        Bad{"template_fifo", {}, "", {{"patches/normal_long.json", "<fifo>"}}, "patches/normal_long.json"},
        Bad{"scene_deep_arrays", {}, "", {{"scenes/main.json", Nested(100000, "[", "]")}}, "scenes/main.json"},
        Bad{"scene_deep_objects", {}, "", {{"scenes/main.json", Nested(100000, "{\"a\":", "}")}}, "scenes/main.json"},
        Bad{"scene_deep_children", {}, "",
            {{"scenes/main.json", "{\"objects\": [" + Chain(200) + "]}"}},
            "nested deeper than"},
        Bad{"number_overflows", {}, "", {{"scenes/main.json", OneComponent(R"({"type": "Tail", "overTime": 1e999})")}},
            "scenes/main.json"},
        Bad{"price_negative", {}, "", {{"scenes/main.json", OneComponent(R"({"type": "Gamedata", "red_price": -1000})")}},
            "Gamedata.red_price': -1000 is outside its range 0 to 2147483647"},
        Bad{"speed_negative", {}, "", {{"scenes/main.json", OneComponent(R"({"type": "Controller", "ForwardSpeed": -3})")}},
            "Controller.ForwardSpeed': -3 is outside its range 0 to 1000"},
        Bad{"int_too_big", {}, "", {{"scenes/main.json", OneComponent(R"({"type": "Gamedata", "Gems": 2147483648})")}},
            "Gamedata.Gems"},
        Bad{"missing_template", {}, "",
            {{"scenes/main.json", R"({"objects": [{"id": "slot", "prefab": "patches/nowhere.json"}]})"}},
            "'slot', field 'prefab': no template file 'patches/nowhere.json'"},
        Bad{"template_folder", {}, "",
            {{"scenes/main.json", R"({"objects": [{"id": "slot", "prefab": "patches"}]})"}}, "'slot', field 'prefab'"},
        Bad{"template_is_scene", {}, "",
            {{"scenes/main.json", R"({"objects": [{"id": "slot", "prefab": "scenes/main.json"}]})"}}, "includes itself"},
        Bad{"templates_in_a_ring", {}, "",
            {{"scenes/main.json", R"({"objects": [{"id": "slot", "prefab": "patches/a.json"}]})"},
             {"patches/a.json", R"({"root": {"id": "a", "children": [{"id": "to_b", "prefab": "patches/b.json"}]}})"},
             {"patches/b.json", R"({"root": {"id": "b", "children": [{"id": "to_a", "prefab": "patches/a.json"}]}})"}},
            "includes itself"},
        Bad{"template_shape", {}, "",
            {{"scenes/main.json", R"({"objects": [{"id": "slot", "prefab": "patches/odd.json"}]})"},
             {"patches/odd.json", R"([1, 2, 3])"}},
            "patches/odd.json"},
        Bad{"template_empty", {}, "",
            {{"scenes/main.json", R"({"objects": [{"id": "slot", "prefab": "patches/empty.json"}]})"},
             {"patches/empty.json", ""}},
            "patches/empty.json: malformed JSON"}),
    [](const auto& info) { return std::string(info.param.name); });

// Stored counts at the largest integer stay there through a whole game over.
TEST(StoredCounts, AtTheLargestIntegerAGameOverLeavesThemThereNeverNegative) {
  fs::path dir = FreshDir("int_max");
  fs::path data = dir / "data";
  // SQLite creates a missing database file but not a missing folder, so the folder has to exist
  // before the shell runs.
  fs::create_directories(data);
  {
    // Gems starts one below the limit, at 2147483646, so a first gem still fits and a second would
    // overflow. The other two start at the limit, where adding one would already overflow.
    std::string setup = "CREATE TABLE settings(key TEXT PRIMARY KEY NOT NULL, value NOT NULL) WITHOUT ROWID;"
                        "INSERT INTO settings VALUES('Gems', " + std::to_string(INT_MAX - 1) + "), ('GamePlayedCount', " +
                        std::to_string(INT_MAX) + "), ('BestScore', " + std::to_string(INT_MAX) + ");";
    Child c = RunProgram({"/usr/bin/sqlite3", (data / "settings.db").string(), setup});
    if (c.exit_code != 0) GTEST_SKIP() << "no sqlite3 shell to prepare the file: " << c.err;
  }
  std::string script = WriteFile(dir / "play.txt", "0.5 press PlayGame\n0.5 bot on\n20 bot off\nwait gameover 30\n+1 quit\n");
  Child c = RunProgram({ProgramPath(), "--headless", "--seconds", "40", "--data-dir", data.string(), "--input", script,
                 "--report", "-"});
  ASSERT_EQ(c.exit_code, 0) << c.err;
  nlohmann::json r = c.LastReport();
  // Proves that the run got as far as a game over; without that, unchanged counts would show
  // nothing.
  EXPECT_EQ(r["screen"], "gameover");
  EXPECT_EQ(r["games_played"], INT_MAX);
  EXPECT_EQ(r["best_score"], INT_MAX);
  // A lower bound, because the test does not fix how many gems the bot takes: 2147483646 and
  // 2147483647 both pass, and a wrapped negative value fails.
  EXPECT_GE(r["gems"].get<int>(), INT_MAX - 1) << "a gem the bot takes saturates, never wraps";
  // A second process on the same data folder, with no script to play, so the counts it reports
  // come from the stored file and not from the first run's memory.
  Child again = RunProgram({ProgramPath(), "--headless", "--seconds", "0.1", "--data-dir", data.string(), "--report", "-"});
  nlohmann::json r2 = again.LastReport();
  EXPECT_EQ(r2["games_played"], INT_MAX) << "stored as it was shown";
  EXPECT_EQ(r2["best_score"], INT_MAX);
}

// The social button opens only an http or https address, passed on as it is.
struct Url {
  const char* name;
  std::string setting;
  bool opened;
};

// These cases run a Session inside the test process instead of starting the program, which lets
// them read the runtime's list of opened addresses and its log directly.
class SocialUrl : public ::testing::TestWithParam<Url> {};

TEST_P(SocialUrl, OnlyAWebAddressIsOpenedAndAnyOtherIsLogged) {
  const Url& u = GetParam();
  fs::path dir = FreshDir(std::string("url_") + u.name);
  // Starts from the real scene and replaces one setting, so the address is what differs between
  // cases and the button under test is the one in the real scene.
  std::ifstream in(fs::path(ZT_SOURCE_DIR) / "assets" / "scenes" / "main.json");
  nlohmann::json scene = nlohmann::json::parse(in);
  scene["settings"]["social_url"] = u.setting;
  Options o;
  o.mode = Options::kHeadless;
  o.assets_dir = AssetsWith(dir, {{"scenes/main.json", scene.dump()}}).string();
  o.data_dir = (dir / "data").string();
  o.input_file = WriteFile(dir / "in.txt", "0.5 press OpenCloseSettings\n2 press OpenIg\n");
  Session s(o);
  // 180 frames of 1/60 second make 3 seconds, which leaves about a second after the press at 2 for
  // its effect to appear.
  for (int f = 0; f < 180; ++f) s.Frame(1.0f / 60.0f);
  const auto& opened = s.runtime().opened_urls;
  bool logged = false;
  // The log may hold other lines, so one that mentions OpenIg is enough.
  for (const std::string& line : s.runtime().log()) logged |= line.find("OpenIg") != std::string::npos;
  if (u.opened) {
    // Fatal, because the next line reads element 0.
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], u.setting);
    EXPECT_FALSE(logged);
  } else {
    // The message is evaluated only when the check fails, and then the list has an element 0 to
    // print.
    EXPECT_TRUE(opened.empty()) << opened[0];
    EXPECT_TRUE(logged);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Settings, SocialUrl,
    ::testing::Values(Url{"https", "https://www.example.com/zigtail/", true},
                      Url{"http", "http://example.com/a?b=c&d=e", true},
                      Url{"javascript", "javascript:alert(1)", false},
                      Url{"file", "file:///etc/passwd", false},
                      Url{"shell", "; rm -rf ~", false},
                      Url{"shell_after_scheme", "https://example.com/\n; rm -rf ~", false},
                      Url{"space", "https://example.com/ --help", false},
                      Url{"leading_space", " https://example.com/", false},
                      Url{"no_host", "https://", false},
                      Url{"empty", "", false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zt::test

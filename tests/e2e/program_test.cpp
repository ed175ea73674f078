// The real program, run headless, read through its report.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "support/fresh_dir.h"

namespace {

namespace fs = std::filesystem;

// Launches the built program through the shell and judges it by its exit code, its messages and
// its JSON report. Script writes the timed actions to a file, Zigtail runs the command and keeps
// all the output plus the final report, and the tests read fields from that. State passes between
// launches only through the data folder, so a test that launches twice with one folder checks what
// was stored. Bad options, scripts and scenes must end with code 2 and a message that names the
// cause.
struct RunResult {
  int exit_code = -1;
  std::string out;  // stdout and stderr
  nlohmann::json last;
};

fs::path TempDir(const std::string& name) { return zt::test::FreshDir("e2e", name); }

// The arguments go to a shell as they are, so paths in them must not hold spaces. Errors are
// merged into the same stream, which lets the tests search messages and report together.
RunResult Zigtail(const std::string& args) {
  std::string cmd = std::string(ZT_BINARY_DIR) + "/zigtail " + args + " 2>&1";
  RunResult r;
  FILE* p = popen(cmd.c_str(), "r");
  std::array<char, 4096> buf{};
  while (p && fgets(buf.data(), buf.size(), p)) r.out += buf.data();
  // The loop above has read the output to its end, so the program is not left blocked on a full
  // pipe while pclose waits for it.
  int status = p ? pclose(p) : -1;
  // A program killed by a signal has no exit code and gives -1, as does a failed popen, so neither
  // can pass for a clean 0 or a refusal's 2.
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // Looks for the last line that opens with a brace. When the report is the very first line there
  // is no newline before it, and the whole output is taken instead. Text without a report leaves
  // last as a null value.
  size_t start = r.out.rfind("\n{");
  std::string line = start == std::string::npos ? r.out : r.out.substr(start + 1);
  if (!line.empty() && line[0] == '{') r.last = nlohmann::json::parse(line, nullptr, false);
  return r;
}

std::string Script(const fs::path& dir, const std::string& text) {
  fs::path f = dir / "input.txt";
  // The stream is a temporary, destroyed at the end of this statement, so the file is written and
  // closed before the program is launched to read it.
  std::ofstream(f) << text;
  return f.string();
}

// The finger goes down at 3.5 s and is still held when the run ends at 6 s. A positive heading
// means left, while a car without a finger on the screen heads to the right.
TEST(Program, PlayThenHoldDrivesUpAndTurnsLeft) {
  fs::path dir = TempDir("play");
  RunResult r = Zigtail("--headless --seconds 6 --data-dir " + dir.string() + " --input " +
                  Script(dir, "0.5 press PlayGame\n3.5 hold\n") + " --report -");
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(r.last["menu_open"], false);
  EXPECT_EQ(r.last["screen"], "gameplay");
  EXPECT_GT(r.last["car"]["y"].get<double>(), -7.27);
  EXPECT_GT(r.last["car"]["heading"].get<double>(), 0);
}

TEST(Program, WithoutPlayTheCarWaitsAtItsStart) {
  fs::path dir = TempDir("wait");
  RunResult r = Zigtail("--headless --seconds 10 --data-dir " + dir.string() + " --report -");
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_NEAR(r.last["car"]["x"].get<double>(), -2, 1e-5);
  EXPECT_NEAR(r.last["car"]["y"].get<double>(), -7.27, 1e-5);
  EXPECT_EQ(r.last["menu_open"], true);
}

TEST(Program, ReportFieldsHaveTheirTypes) {
  fs::path dir = TempDir("types");
  RunResult r = Zigtail("--headless --seconds 1 --data-dir " + dir.string() + " --report -");
  ASSERT_EQ(r.exit_code, 0) << r.out;
  const auto& j = r.last;
  for (const char* k : {"score", "best_score", "gems", "games_played", "tail_count", "objects", "frames",
                        "physics_steps", "patches_placed", "peak_memory_kb"})
    EXPECT_TRUE(j[k].is_number_integer()) << k;
  // The program's own peak: a megabyte or two of code alone, far from a harness's.
  EXPECT_GT(j["peak_memory_kb"].get<long>(), 1000);
  // The figure is in kilobytes, so the limit is 64 MB.
  EXPECT_LT(j["peak_memory_kb"].get<long>(), 64 * 1024);
  for (const char* k : {"menu_open", "music_on", "level_up"}) EXPECT_TRUE(j[k].is_boolean()) << k;
  EXPECT_TRUE(j["shadow"]["visible"].is_boolean());
  EXPECT_TRUE(j["log"].is_array());
  // One simulated second is 60 frames but 50 physics steps, because physics runs on its own fixed
  // step of 0.02 s.
  EXPECT_EQ(j["frames"], 60);
  EXPECT_EQ(j["physics_steps"], 50);
}

// Nobody steers, so the car runs into a wall by itself. The wait of 29 s, begun at 0.5 s, ends
// before the run's 30 s do.
TEST(Program, ACrashIsCountedAndStoredAcrossLaunches) {
  fs::path dir = TempDir("crash");
  RunResult first = Zigtail("--headless --seconds 30 --data-dir " + dir.string() + " --input " +
                      Script(dir, "0.5 press PlayGame\nwait gameover 29\nreport\nquit\n") + " --report -");
  ASSERT_EQ(first.exit_code, 0) << first.out;
  EXPECT_EQ(first.last["screen"], "gameover");
  EXPECT_EQ(first.last["games_played"], 1);
  // The same data folder, but one second without pressing Play: the count of 1 can only come from
  // storage. The game-over screen is not carried over.
  RunResult second = Zigtail("--headless --seconds 1 --data-dir " + dir.string() + " --report -");
  EXPECT_EQ(second.last["games_played"], 1);
  EXPECT_EQ(second.last["screen"], "gameplay");
}

TEST(Program, RestartAndHomeStartNewRuns) {
  fs::path dir = TempDir("restart");
  RunResult r = Zigtail("--headless --seconds 80 --data-dir " + dir.string() + " --input " +
                  Script(dir,
                         "0.5 press PlayGame\nwait gameover 30\n+1 press Restart\n+1 report\nwait gameover 30\n"
                         "+1 press Home\n+1 report\nquit\n") +
                  " --report -");
  ASSERT_EQ(r.exit_code, 0) << r.out;
  std::vector<nlohmann::json> lines;
  size_t pos = 0;
  // Collects each report as the text from a brace to the end of its line, so nested braces do not
  // start new entries. If the last line has no newline, end is npos, the rest is taken and the
  // next search finds nothing.
  while ((pos = r.out.find('{', pos)) != std::string::npos) {
    size_t end = r.out.find('\n', pos);
    lines.push_back(nlohmann::json::parse(r.out.substr(pos, end - pos), nullptr, false));
    pos = end;
  }
  ASSERT_GE(lines.size(), 2u) << r.out;
  EXPECT_EQ(lines[0]["screen"], "gameplay");  // restarted, driving again without the menu
  EXPECT_EQ(lines[0]["menu_open"], false);
  EXPECT_EQ(lines[1]["menu_open"], true);  // home brings the menu back
  // Two waits for game over mean two finished runs; restarting and going home add none.
  EXPECT_EQ(lines[1]["games_played"], 2);
}

struct BadInput {
  const char* name;
  const char* args;
  const char* script;
  const char* expect;  // a piece of the one-line message
};

class ProgramRefuses : public ::testing::TestWithParam<BadInput> {};

TEST_P(ProgramRefuses, WithExitCodeTwoAndAClearMessage) {
  const BadInput& c = GetParam();
  fs::path dir = TempDir(c.name);
  // The case's own arguments come after the valid ones, so '--seconds soon' must be refused even
  // though '--seconds 3' was already given.
  std::string args = std::string("--headless --seconds 3 --data-dir ") + dir.string() + " " + c.args;
  // An empty script means the case is about the options alone, and no input file is passed.
  if (*c.script) args += " --input " + Script(dir, c.script);
  RunResult r = Zigtail(args);
  EXPECT_EQ(r.exit_code, 2) << r.out;
  EXPECT_NE(r.out.find(c.expect), std::string::npos) << r.out;
}

// The names serve as test names and folder names, so they must be unique and, as GoogleTest
// requires, made of letters, digits and underscores. Lines in the messages count from 1. Restart
// exists but is not active at 0.5 s, so it gets the same message as a button that does not exist.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProgramRefuses,
    ::testing::Values(BadInput{"option", "--frobnicate", "", "unknown option '--frobnicate'"},
                      BadInput{"seconds", "--seconds soon", "", "--seconds"},
                      BadInput{"action", "", "0.5 press PlayGame\n1 jump\n", "input.txt:2: unknown action 'jump'"},
                      BadInput{"button", "", "0.5 press NoSuchButton\n", "input.txt:1: no active button"},
                      BadInput{"hidden", "", "0.5 press Restart\n", "input.txt:1: no active button"},
                      BadInput{"wait", "", "wait gameover 1\n", "input.txt:1: no game over within"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Program, HelpPrintsTheUsageAndExitsZero) {
  for (const char* flag : {"--help", "-h"}) {
    RunResult r = Zigtail(flag);
    EXPECT_EQ(r.exit_code, 0) << flag << ": " << r.out;
    // Searching backwards from position 0 can only match at the very start, so this checks that
    // the output begins with the usage text.
    EXPECT_EQ(r.out.rfind("usage: zigtail", 0), 0u) << flag << ": " << r.out;
    EXPECT_NE(r.out.find("--headless"), std::string::npos) << r.out;
  }
}

TEST(Program, ADanglingReferenceInTheSceneExitsTwoNamingFileObjectAndField) {
  fs::path dir = TempDir("dangling");
  fs::path assets = dir / "assets";
  fs::create_directories(assets / "scenes");
  // A scene with a single object whose Player names an id that no object has. The loader has to
  // stop there and report the file, the object, the field and the missing id, each of which is
  // checked below.
  std::ofstream(assets / "scenes" / "main.json")
      << R"({"objects": [{"id": "cam", "components": [{"type": "CameraFollow", "Player": "no_such_car"}]}]})";
  RunResult r = Zigtail("--headless --seconds 1 --assets " + assets.string() + " --data-dir " + dir.string());
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.out.find("scenes/main.json"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("'cam'"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Player"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("no_such_car"), std::string::npos) << r.out;
}

}  // namespace

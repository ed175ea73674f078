// Taps through the real program: scripts' `tap X Y` and `press NAME` go through the
// same hit test as a finger in the window. Points are fractions of the 1080 x 1920
// canvas from its top-left corner.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "app/session.h"
#include "support/fresh_dir.h"

namespace {

namespace fs = std::filesystem;

struct ProgramRun {
  int exit_code = -1;
  std::string out;                     // stdout and stderr
  std::vector<nlohmann::json> reports;  // every report line, the last one at the end
};

ProgramRun Zigtail(const std::string& name, const std::string& script, const std::string& args = "") {
  fs::path dir = zt::test::FreshDir("taps", name);
  std::ofstream(dir / "input.txt") << script;
  std::string cmd = std::string(ZT_BINARY_DIR) + "/zigtail --headless --report - --data-dir " + dir.string() +
                    " --input " + (dir / "input.txt").string() + " " + args + " 2>&1";
  ProgramRun r;
  FILE* p = popen(cmd.c_str(), "r");
  std::array<char, 1 << 16> buf{};
  while (p && fgets(buf.data(), buf.size(), p)) {
    std::string line = buf.data();
    if (line[0] == '{') r.reports.push_back(nlohmann::json::parse(line, nullptr, false));
    else r.out += line;
  }
  int status = p ? pclose(p) : -1;
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  fs::remove_all(dir);
  return r;
}

// A canvas point (units from the centre, +y up) as a script's fractions.
std::string At(float x, float y) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.5f %.5f", (x + 540) / 1080, (960 - y) / 1920);
  return buf;
}

const std::string kGameOver = "0.5 press PlayGame\nwait gameover 30\n";
// Where Play, Restart and Exit sit on the canvas.
const std::string kOnPlay = At(220, -270);  // beside the settings panel's CLOSE when the panel is open
const std::string kOnRestart = At(0, -420);
const std::string kOnExit = At(300, -640);

TEST(Taps, TheReportedCasesNoLongerReachTheButtonsUnderneath) {
  struct Case {
    const char* name;
    std::string covered, bare;  // the tap with the panel or screen up, and without it
    const char* field;
    nlohmann::json covered_value, bare_value;
  };
  const Case cases[] = {
      // The settings panel open: a tap on it beside CLOSE starts no run.
      {"settings", "0.5 press OpenCloseSettings\n1 tap " + kOnPlay + "\n2.5 report\nquit\n",
       "1 tap " + kOnPlay + "\n2.5 report\nquit\n", "menu_open", true, false},
      // The leaderboard up at game over: a tap on an empty part of the board does not restart.
      {"leaderboard", kGameOver + "+1 press ShowLeaderboard\n+1 tap " + kOnRestart + "\n+1.5 report\nquit\n",
       kGameOver + "+1 tap " + kOnRestart + "\n+1.5 report\nquit\n", "screen", "gameover", "gameplay"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramRun covered = Zigtail(std::string(c.name) + "-covered", c.covered);
    ProgramRun bare = Zigtail(std::string(c.name) + "-bare", c.bare);
    ASSERT_EQ(covered.exit_code, 0) << covered.out;
    ASSERT_EQ(bare.exit_code, 0) << bare.out;
    ASSERT_EQ(covered.reports.size(), 2u);
    ASSERT_EQ(bare.reports.size(), 2u);
    EXPECT_EQ(covered.reports[0][c.field], c.covered_value);
    EXPECT_EQ(bare.reports[0][c.field], c.bare_value) << "the same tap without the panel presses the button";
  }
}

TEST(Taps, ATapOnTheRewardedVideoPressesNothingAndTheRewardIsKept) {
  const std::string upto = kGameOver + "+0.5 report\n+0.5 press Display_Reward_Video\n+1 tap " + kOnExit + "\n";
  ProgramRun r = Zigtail("video", upto + "+7 report\nquit\n");
  ASSERT_EQ(r.exit_code, 0) << r.out;
  ASSERT_EQ(r.reports.size(), 3u) << "the program did not quit at the tap";
  EXPECT_EQ(r.reports[1]["ads"]["rewards"], 1);
  EXPECT_EQ(r.reports[1]["score"].get<int>(), r.reports[0]["score"].get<int>() + 10);
  EXPECT_EQ(r.reports[1]["screen"], "gameover");

  // Without the video the same tap is on Exit.
  ProgramRun bare = Zigtail("video-bare", kGameOver + "+0.5 report\n+1.5 tap " + kOnExit + "\n+7 report\nquit\n");
  ASSERT_EQ(bare.exit_code, 0) << bare.out;
  EXPECT_EQ(bare.reports.size(), 2u) << "Exit ends the run before the second report";
}

TEST(Taps, RandomTapsWhileAModalScreenIsUpNeverChangeTheScreenBeneath) {
  struct Modal {
    const char* name;
    std::string up;     // brings the screen up, then reports
    float close_x, close_y, close_size;  // its own close button, left out of the taps
    std::string down;   // takes it down (a press that fails if it is gone already), then reports
    int reward;
  };
  const Modal modals[] = {
      {"leaderboard", kGameOver + "+1 press ShowLeaderboard\n+0.5 report\n", 0, -745, 380,
       "+0.2 press CloseLeaderboard\n+0.5 report\nquit\n", 0},
      {"interstitial",
       kGameOver + "+0.8 press Restart\nwait gameover 30\n+0.8 press Restart\nwait gameover 30\n+0.5 report\n", 430,
       850, 170, "+0.2 press CloseAd\n+0.5 report\nquit\n", 0},
      {"video", kGameOver + "+0.5 press Display_Reward_Video\n+0.3 report\n", 430, 850, 170, "+5 report\nquit\n", 10},
  };
  std::mt19937 rng(14);
  std::uniform_real_distribution<float> x(-540, 540), y(-960, 960);
  for (const Modal& m : modals) {
    SCOPED_TRACE(m.name);
    std::string taps;
    for (int i = 0; i < 50;) {
      float px = x(rng), py = y(rng);
      if (std::abs(px - m.close_x) < m.close_size / 2 && std::abs(py - m.close_y) < m.close_size / 2) continue;
      taps += "+0.03 tap " + At(px, py) + "\n";
      ++i;
    }
    ProgramRun r = Zigtail(m.name, m.up + taps + m.down);
    ASSERT_EQ(r.exit_code, 0) << r.out;
    ASSERT_EQ(r.reports.size(), 3u);
    const auto &before = r.reports[0], &after = r.reports[1];
    if (std::string(m.name) == "interstitial") EXPECT_EQ(before["ads"]["interstitials_shown"], 1);
    for (const char* k : {"screen", "menu_open", "games_played", "best_score", "gems", "current_car", "music_on"})
      EXPECT_EQ(after[k], before[k]) << k;
    EXPECT_EQ(after["score"].get<int>(), before["score"].get<int>() + m.reward);
    EXPECT_EQ(after["ads"]["rewards"].get<int>(), m.reward / 10);
  }
}

TEST(Taps, PressRefusesAButtonAPlayerCouldNotTap) {
  struct Case {
    const char* name;
    std::string script;
    const char* expect;
  };
  const Case cases[] = {
      {"faded", "0.5 press PlayGame\n1.5 press openCarShop\n", "input.txt:2: button 'openCarShop' is transparent"},
      {"covered", "0.5 press OpenCloseSettings\n1 press PlayGame\n",
       "input.txt:2: button 'PlayGame' is covered at its centre by 'CloseSettings'"},
      {"off-canvas", "0.5 press openCarShop\n1.5 press Buy_orange_car\n", "input.txt:2: button 'Buy_orange_car' is off the canvas"},
      {"hidden", "0.5 press Buy_red_car\n", "input.txt:1: no active button named 'Buy_red_car' (no such button, or it is hidden)"},
      {"tap-words", "tap 0.5\n", "input.txt:1: wrong number of words for 'tap'"},
      {"tap-point", "tap left top\n", "input.txt:1: bad point 'left top'"},
      {"hold-point", "hold 0.5\n", "input.txt:1: 'hold' takes no point or X Y"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramRun r = Zigtail(c.name, c.script, "--seconds 3");
    EXPECT_EQ(r.exit_code, 2) << r.out;
    EXPECT_NE(r.out.find(c.expect), std::string::npos) << r.out;
  }
  // The same buttons once the player can see them.
  ProgramRun ok = Zigtail("shown", "0.5 press openCarShop\n1.5 drag ShopPages -1000\n2 press Buy_orange_car\n", "--seconds 3");
  EXPECT_EQ(ok.exit_code, 0) << ok.out;
}

TEST(Taps, AFingerHeldOnTheScoreSteersAndLetsGoWhereItWasHeld) {
  // The score label over the play field is tap-through: a finger held there steers.
  ProgramRun r = Zigtail("hold", "0.5 press PlayGame\n3.5 hold " + At(0, 760) + "\n5 report\n5.2 release\n5.5 report\nquit\n");
  ASSERT_EQ(r.exit_code, 0) << r.out;
  ASSERT_EQ(r.reports.size(), 3u);
  EXPECT_GT(r.reports[0]["car"]["heading"].get<double>(), 0) << "held: turned left";
  EXPECT_LT(r.reports[1]["car"]["heading"].get<double>(), r.reports[0]["car"]["heading"].get<double>())
      << "released where it was held";
}

TEST(Taps, TheMenusOpenFieldStartsARunAndItsOtherButtonsDoOnlyTheirOwn) {
  struct Case {
    const char* name;
    std::string script;
    bool menu_open;
  };
  const Case cases[] = {
      {"field", "1 tap " + At(0, 100) + "\n", false},
      {"shop-button", "1 tap " + At(-170, -480) + "\n", true},
      {"settings-button", "1 tap " + At(170, -480) + "\n", true},
      // While the shop is up the menu around its panel takes no tap; once it slid away it does.
      {"beside-shop", "0.5 press openCarShop\n1.5 tap " + At(0, 850) + "\n", true},
      {"shop-gone", "0.5 press openCarShop\n1.5 press closeCarShop\n2.1 tap " + At(0, 850) + "\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramRun r = Zigtail(c.name, c.script + "3 report\nquit\n");
    ASSERT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(r.reports[0]["menu_open"], c.menu_open);
  }
}

TEST(Taps, SpaceOrEnterOnTheMenuIsATapOnPlayThatAPanelOverItKeeps) {
  for (bool settings_open : {false, true}) {
    SCOPED_TRACE(settings_open ? "settings open" : "menu alone");
    fs::path dir = zt::test::FreshDir("taps", "keys");
    zt::Options o;
    o.mode = zt::Options::kHeadless;
    o.assets_dir = ZT_SOURCE_DIR "/assets";
    o.data_dir = dir.string();
    zt::Session s(o);
    auto run = [&](double sec) { for (int i = 0; i < sec * 60; ++i) s.Frame(1.0f / 60); };
    run(0.5);
    if (settings_open) {
      zt::UILayout layout;
      layout.Compute(s.runtime().scene(), s.canvas_frame());
      const zt::UIElement* button = layout.Find(*s.runtime().scene().Find("OpenCloseSettings"));
      ASSERT_NE(button, nullptr);
      s.pointers().Push(zt::PointerRouter::Phase::kDown, 1, button->center);
      s.pointers().Push(zt::PointerRouter::Phase::kUp, 1, button->center);
      run(0.5);
    }
    s.TapPlayOnMenu();  // as the window does for Space or Enter, between frames
    run(0.1);
    EXPECT_EQ(s.Report()["menu_open"], settings_open);
  }
}

TEST(Taps, ScriptsTapOnTheReferenceCanvasUnlessASizeIsGiven) {
  // Just above the settings button on the 1920-high canvas; on it on a 2400-high one,
  // where the same fraction lies lower under the centred menu.
  const std::string script = "1 tap " + At(170, -344) + "\n2 report\nquit\n";
  ProgramRun reference = Zigtail("reference", script);
  ProgramRun tall = Zigtail("tall", script, "--size 1080x2400");
  ASSERT_EQ(reference.exit_code, 0) << reference.out;
  ASSERT_EQ(tall.exit_code, 0) << tall.out;
  EXPECT_EQ(reference.reports[0]["menu_open"], false) << "the menu's open field: TAP TO PLAY";
  EXPECT_EQ(tall.reports[0]["menu_open"], true) << "the settings button";
}

TEST(Taps, AScriptThatQuitsRunsToItsQuitPastTheDefaultMinute) {
  const std::string script = "0.5 press PlayGame\n0.5 bot on\n75 report\n80 quit\n";
  ProgramRun whole = Zigtail("whole", script);
  ASSERT_EQ(whole.exit_code, 0) << whole.out;
  ASSERT_EQ(whole.reports.size(), 2u);
  EXPECT_NEAR(whole.reports.back()["simulated_seconds"].get<double>(), 80, 0.02);
  // --seconds still caps it; a script without quit keeps the minute.
  ProgramRun capped = Zigtail("capped", script, "--seconds 30");
  EXPECT_NEAR(capped.reports.back()["simulated_seconds"].get<double>(), 30, 0.02);
  ProgramRun open = Zigtail("open", "0.5 press PlayGame\n");
  EXPECT_NEAR(open.reports.back()["simulated_seconds"].get<double>(), 60, 0.02);
  // A recording that lost its quit (the window was killed) plays to its last frame.
  std::string recording = "# seed 3\n0 bot on\n0.5 press PlayGame\n";
  for (int i = 0; i < 70 * 60; ++i) recording += "frame 0.0166666675\n";
  ProgramRun replay = Zigtail("recording", recording);
  ASSERT_EQ(replay.exit_code, 0) << replay.out;
  EXPECT_EQ(replay.reports.back()["frames"], 70 * 60);
}

}  // namespace

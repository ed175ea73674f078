// The real program, headless, with the local ad network and game services.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Runs the built zigtail program as a child process and judges it from outside, by its exit code
// and printed JSON reports. Zigtail writes a timed input script into a temporary directory, starts
// the program on it through a shell and gathers the output in a ProgramRun. The tests then compare
// reports taken at chosen moments of the script, so the order of the script's report lines decides
// which index holds which moment.
struct ProgramRun {
  int exit_code = -1;
  std::string out;
  std::vector<nlohmann::json> reports;
};

// The directory name joins the test's name and the process id, so tests running side by side do
// not share settings. The data directory starts empty, which is why gems can be compared with
// absolute numbers.
ProgramRun Zigtail(const std::string& name, const std::string& script, double seconds) {
  fs::path dir = fs::temp_directory_path() / ("zigtail-ads-e2e-" + name + "-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  // The temporary stream is destroyed at the end of this statement, so the script is flushed and
  // closed before the program opens it.
  std::ofstream(dir / "input.txt") << script;
  std::string cmd = std::string(ZT_BINARY_DIR) + "/zigtail --headless --seconds " + std::to_string(seconds) +
                    " --data-dir " + (dir / "data").string() + " --input " + (dir / "input.txt").string() +
                    " --report - 2>&1";
  ProgramRun r;
  FILE* p = popen(cmd.c_str(), "r");
  std::array<char, 65536> buf{};
  while (p && fgets(buf.data(), buf.size(), p)) {
    std::string line = buf.data();
    r.out += line;
    // With exceptions off, a malformed line becomes a discarded JSON value instead of throwing out
    // of the helper.
    if (!line.empty() && line[0] == '{') r.reports.push_back(nlohmann::json::parse(line, nullptr, false));
  }
  int status = p ? pclose(p) : -1;
  // A failed popen or a death by signal gives -1, which no normal exit code can equal.
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  fs::remove_all(dir);
  return r;
}

TEST(ProgramAds, ThreeGameOversInOneLaunchShowOneInterstitialThatHoldsTheGame) {
  ProgramRun r = Zigtail("interstitial",
                  "0.5 press PlayGame\nwait gameover 30\n"
                  "+0.5 press Restart\nwait gameover 30\n"
                  "+0.5 press Restart\nwait gameover 30\n"
                  "+0.5 report\n+2 report\npress CloseAd\n+1 report\n",
                  60);
  ASSERT_EQ(r.exit_code, 0) << r.out;
  // At least three, because the program also reports by itself when it ends; the test of the
  // services state relies on that with an empty script.
  ASSERT_GE(r.reports.size(), 3u) << r.out;
  const auto &up = r.reports[0], &later = r.reports[1], &closed = r.reports[2];
  EXPECT_EQ(up["ads"]["interstitials_shown"], 1);
  EXPECT_EQ(up["games_played"], 3);
  EXPECT_EQ(later["physics_steps"], up["physics_steps"]) << "the game stands while the ad is up";
  EXPECT_GT(closed["physics_steps"].get<int>(), later["physics_steps"].get<int>());
  EXPECT_EQ(r.reports.back()["ads"]["interstitials_shown"], 1);
}

TEST(ProgramAds, RewardedVideoOnTheGameOverScreenAddsTenToTheScore) {
  ProgramRun r = Zigtail("reward-score",
                  "0.5 press PlayGame\nwait gameover 30\nreport\n"
                  "press Display_Reward_Video\n+7 report\npress Display_Reward_Video\n",
                  60);
  // The second press finds no active button, so the script fails and the program ends with code 2.
  EXPECT_EQ(r.exit_code, 2) << "the watch-video button is gone after the reward: " << r.out;
  // The failing press is the script's sixth line, and the error names it.
  EXPECT_NE(r.out.find(":6:"), std::string::npos) << r.out;
  ASSERT_EQ(r.reports.size(), 2u) << r.out;
  EXPECT_EQ(r.reports[1]["score"].get<int>(), r.reports[0]["score"].get<int>() + 10);
  EXPECT_EQ(r.reports[1]["gems"], r.reports[0]["gems"]);
  EXPECT_EQ(r.reports[1]["ads"]["rewards"], 1);
  EXPECT_EQ(r.reports[1]["ads"]["videos_shown"], 1);
}

TEST(ProgramAds, RewardedVideoFromTheShopAddsTenGems) {
  ProgramRun r = Zigtail("reward-gems", "0.5 press openCarShop\n+1 press Display_Reward_Video\n+7 report\n", 10);
  ASSERT_EQ(r.exit_code, 0) << r.out;
  ASSERT_GE(r.reports.size(), 1u);
  EXPECT_EQ(r.reports[0]["gems"], 10);
  EXPECT_EQ(r.reports[0]["score"], 0);
  EXPECT_EQ(r.reports[0]["ads"]["rewards"], 1);
}

TEST(ProgramAds, ReportsTheServicesState) {
  ProgramRun r = Zigtail("fields", "", 1);
  ASSERT_EQ(r.exit_code, 0) << r.out;
  const auto& j = r.reports.back();
  EXPECT_TRUE(j["ads"]["banner_visible"].is_boolean());
  EXPECT_EQ(j["leaderboard"]["signed_in"], true);
  EXPECT_TRUE(j["leaderboard"]["submissions"].is_array());
  bool logged = false;
  for (auto& l : j["log"]) logged |= l == "Logged in to the game services";
  EXPECT_TRUE(logged);
}

}  // namespace

// Progress survives SIGKILL: the real program runs a stream of game overs (each stores
// the games-played count and the best score in one frame) and is killed at a random
// moment, thirty times over the same data folder. Each time the file must pass its
// integrity check, hold a state the game really had at the end of a frame, and miss at
// most what was written in the last 100 ms of wall time.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <random>
#include <sstream>

#include "program.h"

namespace zt::test {
namespace {

using Clock = std::chrono::steady_clock;

// Drive, let go into a wall, wait for the game over, restart: with a report line
// every 0.1 s of simulated time, so the parent sees the stored counts as they grow.
std::string CycleScript(int cycles) {
  std::ostringstream s;
  s << "0.5 press PlayGame\n";
  for (int c = 0; c < cycles; ++c) {
    s << "+0 bot on\n";
    for (int i = 0; i < 60 + (c * 17) % 60; ++i) s << "+0.1 report\n";
    s << "+0 bot off\nwait gameover 30\n";
    for (int i = 0; i < 12; ++i) s << "+0.1 report\n";
    s << "+0 press Restart\n";
    for (int i = 0; i < 12; ++i) s << "+0.1 report\n";
  }
  s << "quit\n";
  return s.str();
}

struct Stored {
  std::string integrity;
  std::map<std::string, long long> ints;
};

Stored ReadStore(const fs::path& file) {
  Stored st;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    st.integrity = std::string("cannot open: ") + sqlite3_errmsg(db);
    sqlite3_close(db);
    return st;
  }
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &s, nullptr);
  if (sqlite3_step(s) == SQLITE_ROW) st.integrity = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
  sqlite3_finalize(s);
  sqlite3_prepare_v2(db, "SELECT key, value FROM settings WHERE typeof(value) = 'integer'", -1, &s, nullptr);
  while (s && sqlite3_step(s) == SQLITE_ROW)
    st.ints[reinterpret_cast<const char*>(sqlite3_column_text(s, 0))] = sqlite3_column_int64(s, 1);
  sqlite3_finalize(s);
  sqlite3_close(db);
  return st;
}

struct Line {
  double read_ms;  // wall time since the start when the parent read it; < 0: drained after the kill
  long long games, best, gems;
};

// Runs the program until `kill_after_ms` of wall time (or its end), then SIGKILL.
// Returns the report lines; *killed says whether the kill landed before the end.
std::vector<Line> RunAndKill(const std::vector<std::string>& argv, double kill_after_ms, bool* killed,
                             double* ran_ms) {
  int out_fd = -1, err_fd = -1;
  pid_t pid = Spawn(argv, {"ZIGTAIL_AD_FILL_RATE=0"}, &out_fd, &err_fd);
  close(err_fd);
  std::vector<Line> lines;
  std::string pending;
  auto t0 = Clock::now();
  auto ms = [&] { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); };
  auto take = [&](double stamp) {
    size_t nl;
    while ((nl = pending.find('\n')) != std::string::npos) {
      auto j = nlohmann::json::parse(pending.substr(0, nl), nullptr, false);
      pending.erase(0, nl + 1);
      if (j.is_object())
        lines.push_back({stamp, j["games_played"].get<long long>(), j["best_score"].get<long long>(),
                         j["gems"].get<long long>()});
    }
  };
  char buf[65536];
  bool eof = false;
  while (!eof) {
    double left = kill_after_ms - ms();
    if (left <= 0) break;
    pollfd p{out_fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left) + 1) <= 0) continue;
    ssize_t n = read(out_fd, buf, sizeof buf);
    if (n <= 0) {
      eof = true;
      break;
    }
    pending.append(buf, static_cast<size_t>(n));
    take(ms());
  }
  kill(pid, SIGKILL);
  *ran_ms = ms();
  int status = 0;
  waitpid(pid, &status, 0);
  *killed = WIFSIGNALED(status);
  // What was written before the kill but not read yet still sits in the pipe.
  for (ssize_t n; (n = read(out_fd, buf, sizeof buf)) > 0;) pending.append(buf, static_cast<size_t>(n));
  take(-1);  // a last line cut short by the kill does not parse and is dropped
  close(out_fd);
  return lines;
}

TEST(KilledMidStream, TheStoreHoldsAFrameEndStateAndLosesAtMostTheLast100ms) {
  fs::path dir = FreshDir("kill");
  fs::path data = dir / "data";
  std::string script = WriteFile(dir / "cycles.txt", CycleScript(40));
  const std::vector<std::string> argv = {ProgramPath(), "--headless", "--seconds", "100000", "--data-dir",
                                         data.string(), "--input", script, "--report", "-"};
  // One whole run first, to spread the kills over its length.
  bool killed = false;
  double whole_ms = 0;
  std::vector<Line> whole = RunAndKill(argv, 120000, &killed, &whole_ms);
  ASSERT_FALSE(killed) << "the whole run did not end within two minutes";
  ASSERT_FALSE(whole.empty());
  ASSERT_GE(whole.back().games, 40) << "the script's runs did not end in game overs";
  fs::remove_all(data);
  // The killed runs have far more to do, so a kill lands midway however loaded the machine is.
  std::string long_script = WriteFile(dir / "long_cycles.txt", CycleScript(400));
  std::vector<std::string> long_argv = argv;
  long_argv[7] = long_script;

  const unsigned seed = static_cast<unsigned>(std::random_device{}());
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> delay(20, std::max(40.0, whole_ms * 0.9));
  int killed_midway = 0, checked_bound = 0;
  long long before_games = -1, before_best = 0, before_gems = 0;
  for (int round = 0; round < 30; ++round) {
    SCOPED_TRACE("round " + std::to_string(round) + ", seed " + std::to_string(seed));
    double kill_ms = delay(rng), ran_ms = 0;
    std::vector<Line> lines = RunAndKill(long_argv, kill_ms, &killed, &ran_ms);
    killed_midway += killed;

    if (!fs::exists(data / "settings.db")) {
      // Killed before the store was first made (an early kill in a slow build): nothing
      // was stored, so nothing can be lost; a store that existed must never go.
      EXPECT_TRUE(lines.empty());
      EXPECT_LT(before_games, 0) << "the settings file of an earlier run went missing";
      continue;
    }
    Stored st = ReadStore(data / "settings.db");
    ASSERT_EQ(st.integrity, "ok");
    if (lines.empty()) {
      // Killed before its first report: nothing new may have been stored either.
      if (before_games >= 0) EXPECT_EQ(st.ints["GamePlayedCount"], before_games);
      continue;
    }
    if (before_games >= 0) {
      // The relaunch starts from what the killed run left.
      EXPECT_EQ(lines.front().games, before_games);
      EXPECT_EQ(lines.front().best, before_best);
      EXPECT_EQ(lines.front().gems, before_gems);
    }
    ASSERT_TRUE(st.ints.count("GamePlayedCount") && st.ints.count("BestScore") && st.ints.count("Gems"));
    const long long games = st.ints["GamePlayedCount"], best = st.ints["BestScore"], gems = st.ints["Gems"];

    // A state the game had: each games-played value comes with one best score, since a
    // game over stores both in one frame. One more game over may follow the last line.
    std::map<long long, long long> best_at;
    for (const Line& l : lines) best_at[l.games] = l.best;
    const Line& last = lines.back();
    if (best_at.count(games)) {
      EXPECT_EQ(best, best_at[games]) << "games played and best score from different frames";
    } else {
      EXPECT_EQ(games, last.games + 1) << "a count the game never had";
      EXPECT_GE(best, last.best);
    }
    EXPECT_GE(gems, lines.front().gems);
    EXPECT_LE(gems, last.gems + 1);

    // Nothing older than 100 ms of wall time is missing.
    const Line* old = nullptr;
    for (const Line& l : lines)
      if (l.read_ms >= 0 && l.read_ms < ran_ms - 100) old = &l;
    if (old) {
      ++checked_bound;
      EXPECT_GE(games, old->games) << "lost games read " << ran_ms - old->read_ms << " ms before the kill";
      EXPECT_GE(best, old->best);
      EXPECT_GE(gems, old->gems);
    }
    before_games = games;
    before_best = best;
    before_gems = gems;
  }
  std::printf("[ kill test ] whole run %.0f ms; %d of 30 runs killed midway, %d with lines older than 100 ms\n",
              whole_ms, killed_midway, checked_bound);
  EXPECT_GE(killed_midway, 20);
  EXPECT_GE(checked_bound, 10);
}

}  // namespace
}  // namespace zt::test

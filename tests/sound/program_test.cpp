// The music switch through the real program, across launches.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "support/fresh_dir.h"

namespace {

namespace fs = std::filesystem;

fs::path TempDir(const std::string& name) { return zt::test::FreshDir("sound", name); }

// Blocks until the program exits, then hands back its report. The settings live in `dir`, so two
// calls with the same `dir` act as one player's successive launches. Output that can't be parsed
// gives a discarded JSON value instead of a parse exception.
nlohmann::json Launch(const fs::path& dir, const std::string& script, const std::string& extra = "") {
  fs::path in = dir / "input.txt";
  // The unnamed stream closes at the end of this statement, so the script is on disk before the
  // program starts.
  std::ofstream(in) << script;
  std::string cmd = std::string(ZT_BINARY_DIR) + "/zigtail --headless --seconds 12 --data-dir " + dir.string() +
                    " --input " + in.string() + " " + extra + " --report - 2>&1";
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  std::array<char, 4096> buf{};
  while (p && fgets(buf.data(), buf.size(), p)) out += buf.data();
  // -1 is not a normal exit status, so a pipe that never opened fails the check below.
  int status = p ? pclose(p) : -1;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
  // Log lines may come before the report, so the last line that begins with a brace is taken as
  // its start. No match means the whole output is parsed.
  size_t start = out.rfind("\n{");
  return nlohmann::json::parse(start == std::string::npos ? out : out.substr(start + 1), nullptr, false);
}

// Gives "absent" when the database can't be opened or has no such row, and an empty string for a
// NULL value.
std::string Stored(const fs::path& dir, const std::string& key) {
  sqlite3* db = nullptr;
  std::string v = "absent";
  if (sqlite3_open_v2((dir / "settings.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    std::string sql = "SELECT value FROM settings WHERE key = '" + key + "'";
    sqlite3_exec(
        db, sql.c_str(),
        [](void* out, int, char** col, char**) {
          *static_cast<std::string*>(out) = col[0] ? col[0] : "";
          return 0;
        },
        &v, nullptr);
  }
  // Needed after a failed open too, since SQLite usually still allocates a handle.
  sqlite3_close(db);
  return v;
}

// A run that would be heard: buttons, pickups under the bot, a crash.
const char* kPlay = "0.5 press PlayGame\n";

TEST(SoundProgram, FirstLaunchStoresMusicOnAndIsHeard) {
  fs::path dir = TempDir("first");
  auto r = Launch(dir, kPlay, "--bot");
  EXPECT_EQ(Stored(dir, "playing_music"), "1");
  EXPECT_EQ(r["music_on"], true);
  EXPECT_GE(r["sounds_played"].get<int>(), 2);  // the music and the Play button at least
  fs::remove_all(dir);
}

TEST(SoundProgram, SwitchedOffInTheSettingsStaysOffAndSilentOnTheNextLaunch) {
  fs::path dir = TempDir("off");
  auto r = Launch(dir, "0.5 press OpenCloseSettings\n1 press StopMusic\n");
  EXPECT_EQ(r["music_on"], false);
  EXPECT_EQ(Stored(dir, "playing_music"), "0");
  // Kept now because the next launch overwrites `r`.
  int heard = r["sounds_played"].get<int>();
  r = Launch(dir, "0.5 press openCarShop\n1 press closeCarShop\n3 press PlayGame\n", "--bot");
  EXPECT_EQ(r["music_on"], false);
  EXPECT_EQ(r["sounds_played"], 0) << r["log"];
  EXPECT_GE(heard, 2);  // the first launch was heard until the switch
  // And one press brings it all back.
  r = Launch(dir, "0.5 press OpenCloseSettings\n1 press StopMusic\n");
  EXPECT_EQ(r["music_on"], true);
  EXPECT_EQ(Stored(dir, "playing_music"), "1");
  fs::remove_all(dir);
}

}  // namespace

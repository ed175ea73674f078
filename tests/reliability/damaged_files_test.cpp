// Damaged, foreign or unreachable settings.db and leaderboard.db: the real game starts
// and plays, says once in its log what happened and where, sets a damaged file aside
// instead of deleting it, and keeps for the session what it cannot store.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <random>

#include "program.h"

namespace zt::test {
namespace {

// Drives long enough for a score, crashes, opens the leaderboard: both files in use.
constexpr const char* kPlay =
    "0.5 press PlayGame\n0.5 bot on\n20 bot off\nwait gameover 30\n+1 press ShowLeaderboard\n+1 quit\n";

Child Play(const fs::path& dir, const std::string& data_dir) {
  std::string script = WriteFile(dir / "play.txt", kPlay);
  return RunProgram({ProgramPath(), "--headless", "--seconds", "40", "--data-dir", data_dir, "--input", script, "--report",
              "-"});
}

std::string Bytes(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng());
  return s;
}

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void Sql(const fs::path& file, const char* sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
}

// A data folder holding both files, as a finished launch leaves them.
void RealFiles(const fs::path& dir, const fs::path& data) {
  Child c = Play(dir, data.string());
  ASSERT_EQ(c.exit_code, 0) << c.err;
  ASSERT_TRUE(fs::exists(data / "settings.db") && fs::exists(data / "leaderboard.db"));
}

struct Damage {
  const char* name;
  const char* file;  // the file it is done to
  std::function<void(const fs::path& dir, const fs::path& data)> make;
  bool set_aside;
};

class DamagedFile : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedFile, TheGamePlaysSaysSoOnceAndKeepsTheFileAside) {
  const Damage& d = GetParam();
  fs::path dir = FreshDir(std::string("damaged_") + d.name + "_" + d.file);
  fs::path data = dir / "data";
  fs::create_directories(data);
  d.make(dir, data);
  if (HasFatalFailure()) return;
  const fs::path target = data / d.file;
  const bool was_file = fs::is_regular_file(target);
  const std::string before = was_file ? ReadAll(target) : "";

  Child c = Play(dir, data.string());
  ASSERT_EQ(c.exit_code, 0) << "signal " << c.signal << "\n" << c.err;
  nlohmann::json r = c.LastReport();
  ASSERT_TRUE(r.is_object()) << c.out;
  EXPECT_EQ(r["screen"], "gameover");
  EXPECT_EQ(r["games_played"], 1);
  ASSERT_FALSE(r["leaderboard"]["submissions"].empty()) << "the run reported no score";

  std::vector<std::string> about;
  for (const auto& line : r["log"]) {
    std::string s = line.get<std::string>();
    if (s.find(d.file) != std::string::npos) about.push_back(s);
    const char* other = std::string(d.file) == "settings.db" ? "leaderboard.db" : "settings.db";
    EXPECT_EQ(s.find(other), std::string::npos) << "the other file is fine: " << s;
  }
  ASSERT_EQ(about.size(), 1u) << r["log"].dump();
  EXPECT_NE(about[0].find(data.string()), std::string::npos) << "where: " << about[0];

  if (d.set_aside) {
    std::vector<fs::path> aside;
    for (const auto& e : fs::directory_iterator(data))
      if (e.path().filename().string().rfind(std::string(d.file) + ".damaged-", 0) == 0 &&
          e.path().extension() != ".db-wal")
        aside.push_back(e.path());
    ASSERT_FALSE(aside.empty()) << "the damaged file is gone";
    EXPECT_NE(about[0].find(aside[0].filename().string()), std::string::npos) << about[0];
    if (was_file) {
      std::string kept;
      for (const fs::path& p : aside)
        if (fs::is_regular_file(p) && p.string().find("-wal") == std::string::npos &&
            p.string().find("-shm") == std::string::npos)
          kept = ReadAll(p);
      EXPECT_EQ(kept, before) << "the file set aside is not the one found";
    }
    // The fresh file works: a second launch stores and says nothing about it.
    Child again = Play(dir, data.string());
    ASSERT_EQ(again.exit_code, 0) << again.err;
    nlohmann::json r2 = again.LastReport();
    EXPECT_EQ(r2["games_played"], 2);
    for (const auto& line : r2["log"]) EXPECT_EQ(line.get<std::string>().find(d.file), std::string::npos) << line;
  }
}

const auto kRandom = [](const fs::path&, const fs::path& data) {
  WriteFile(data / "settings.db", Bytes(4096, 1));
  WriteFile(data / "leaderboard.db", Bytes(4096, 2));
};

std::vector<Damage> Damages() {
  std::vector<Damage> out;
  for (const char* file : {"settings.db", "leaderboard.db"}) {
    const std::string f = file;
    out.push_back({"random_bytes", file,
                   [f](const fs::path&, const fs::path& data) { WriteFile(data / f, Bytes(4096, 7)); }, true});
    out.push_back({"truncated", file,
                   [f](const fs::path& dir, const fs::path& data) {
                     RealFiles(dir, data);
                     // Grown past one page first, so cutting it loses pages it claims to have.
                     if (f == "settings.db")
                       Sql(data / f, "PRAGMA journal_mode=DELETE; WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL "
                                     "SELECT i + 1 FROM n WHERE i < 400) INSERT INTO settings SELECT 'pad' || i, "
                                     "printf('%.40c', 'x') FROM n;");
                     else
                       Sql(data / f, "PRAGMA journal_mode=DELETE; WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL "
                                     "SELECT i + 1 FROM n WHERE i < 400) INSERT INTO scores SELECT 'x', i, "
                                     "'2020-01-01' FROM n;");
                     fs::resize_file(data / f, fs::file_size(data / f) / 2 + 100);
                     // The other file starts afresh, so this launch counts and scores as the first.
                     fs::remove(data / (f == "settings.db" ? "leaderboard.db" : "settings.db"));
                   },
                   true});
    out.push_back({"directory", file, [f](const fs::path&, const fs::path& data) { fs::create_directories(data / f / "x"); },
                   true});
  }
  // A newer game's table shapes: set aside rather than read wrongly or overwritten.
  out.push_back({"future_schema", "settings.db",
                 [](const fs::path&, const fs::path& data) {
                   Sql(data / "settings.db",
                       "CREATE TABLE settings(key TEXT PRIMARY KEY, value, profile INTEGER NOT NULL DEFAULT 0);"
                       "INSERT INTO settings VALUES('Gems', 5, 1);");
                 },
                 true});
  out.push_back({"future_schema", "leaderboard.db",
                 [](const fs::path&, const fs::path& data) {
                   // A nullable date that is NULL: read as text it used to crash the board.
                   Sql(data / "leaderboard.db",
                       "CREATE TABLE scores(leaderboard TEXT, score INTEGER, date TEXT, player TEXT);"
                       "INSERT INTO scores VALUES('board', 99, NULL, 'someone');");
                 },
                 true});
  return out;
}

INSTANTIATE_TEST_SUITE_P(Files, DamagedFile, ::testing::ValuesIn(Damages()),
                         [](const auto& info) { return std::string(info.param.name) + "_" +
                                                       (std::string(info.param.file) == "settings.db" ? "settings"
                                                                                                      : "leaderboard"); });

// The log lines about a file, from the end-of-run report.
std::vector<std::string> LinesAbout(const nlohmann::json& r, const std::string& file) {
  std::vector<std::string> out;
  for (const auto& line : r["log"])
    if (line.get<std::string>().find(file) != std::string::npos) out.push_back(line.get<std::string>());
  return out;
}

void ExpectSessionOnlyOnce(const nlohmann::json& r, const std::string& where) {
  for (const char* file : {"settings.db", "leaderboard.db"}) {
    auto lines = LinesAbout(r, file);
    ASSERT_EQ(lines.size(), 1u) << file << ": " << r["log"].dump();
    EXPECT_NE(lines[0].find(where), std::string::npos) << lines[0];
    EXPECT_TRUE(lines[0].find("session") != std::string::npos || lines[0].find("memory") != std::string::npos)
        << "does not say the progress is kept for the session: " << lines[0];
  }
}

TEST(UnwritableFolder, APathThroughAFileIsLoggedOnceAndTheSessionKeepsItsProgress) {
  fs::path dir = FreshDir("through_file");
  WriteFile(dir / "plain", "not a folder");
  Child c = Play(dir, (dir / "plain" / "data").string());
  ASSERT_EQ(c.exit_code, 0) << c.err;
  nlohmann::json r = c.LastReport();
  ASSERT_TRUE(r.is_object()) << c.out;
  EXPECT_EQ(r["games_played"], 1);
  EXPECT_GT(r["best_score"].get<int>(), 0) << "the session's best score";
  ExpectSessionOnlyOnce(r, (dir / "plain").string());
  EXPECT_TRUE(fs::is_regular_file(dir / "plain"));
}

// Read-only and full file systems need a mount; a private mount namespace keeps it
// from anyone else and takes it away when the run ends.
bool CanMount() {
  Child c = RunProgram({"/usr/bin/unshare", "-m", "sh", "-c", "d=$(mktemp -d) && mount -t tmpfs -o size=64k tmpfs $d"}, {},
                10);
  return c.exit_code == 0;
}

// Runs `prepare` (shell) inside a fresh tmpfs at `mount_point`, then the game on it.
Child PlayOnTmpfs(const fs::path& dir, const fs::path& mount_point, const std::string& size, const std::string& prepare) {
  std::string script = WriteFile(dir / "play.txt", kPlay);
  std::string cmd = "mount -t tmpfs -o size=" + size + " tmpfs '" + mount_point.string() + "' && " + prepare +
                    " && exec '" + ProgramPath() + "' --headless --seconds 40 --data-dir '" + mount_point.string() +
                    "' --input '" + script + "' --report -";
  return RunProgram({"/usr/bin/unshare", "-m", "sh", "-c", cmd});
}

// A data folder as a finished launch leaves it, to copy onto the test file system.
fs::path Progress(const fs::path& dir) {
  fs::path seed = dir / "seed";
  fs::create_directories(seed);
  Child c = Play(dir, seed.string());
  EXPECT_EQ(c.exit_code, 0) << c.err;
  return seed;
}

TEST(UnwritableFolder, AReadOnlyFileSystemIsLoggedOnceAndTheStoredProgressStillLoads) {
  if (!CanMount()) GTEST_SKIP() << "cannot mount a file system here (needs a private mount namespace)";
  fs::path dir = FreshDir("read_only");
  fs::path seed = Progress(dir);
  fs::path mnt = dir / "mnt";
  fs::create_directories(mnt);
  Child c = PlayOnTmpfs(dir, mnt, "4m",
                        "cp '" + seed.string() + "'/*.db '" + mnt.string() + "'/ && mount -o remount,ro '" +
                            mnt.string() + "'");
  ASSERT_EQ(c.exit_code, 0) << "signal " << c.signal << "\n" << c.err;
  nlohmann::json r = c.LastReport();
  ASSERT_TRUE(r.is_object()) << c.out;
  EXPECT_EQ(r["games_played"], 2) << "the stored game and this session's " << r["log"].dump();
  ExpectSessionOnlyOnce(r, mnt.string());
}

TEST(UnwritableFolder, AFullDiskIsLoggedOnceAndTheSessionKeepsItsProgress) {
  if (!CanMount()) GTEST_SKIP() << "cannot mount a file system here (needs a private mount namespace)";
  fs::path dir = FreshDir("full");
  fs::path seed = Progress(dir);
  fs::path mnt = dir / "mnt";
  fs::create_directories(mnt);
  Child c = PlayOnTmpfs(dir, mnt, "1m",
                        "cp '" + seed.string() + "'/settings.db '" + mnt.string() + "'/ && (dd if=/dev/zero of='" +
                            mnt.string() + "/filler' bs=4k 2>/dev/null; true)");
  ASSERT_EQ(c.exit_code, 0) << "signal " << c.signal << "\n" << c.err;
  nlohmann::json r = c.LastReport();
  ASSERT_TRUE(r.is_object()) << c.out;
  EXPECT_EQ(r["games_played"], 2) << r["log"].dump();
  ExpectSessionOnlyOnce(r, mnt.string());
}

}  // namespace
}  // namespace zt::test

namespace zt::test {
namespace {

// Hundreds of runs on a disk of 256 KB: every game played reaches the file and the next
// launch starts from it. The log of commits used to grow until it filled such a disk.
TEST(SmallDisk, EveryGamePlayedIsStoredAndTheNextLaunchReadsIt) {
  if (!CanMount()) GTEST_SKIP() << "cannot mount a file system here (needs root and a private mount namespace)";
  fs::path dir = FreshDir("small_disk");
  std::string script = "0.5 press PlayGame\n";
  for (int i = 0; i < 200; ++i) script += "+0.5 hold\nwait gameover 30\n+1.5 press Restart\n";
  script += "+1 quit\n";
  const std::string path = WriteFile(dir / "cycles.txt", script);
  fs::path mnt = dir / "mnt";
  fs::create_directories(mnt);
  const std::string run = "ZIGTAIL_AD_FILL_RATE=0 '" + ProgramPath() + "' --headless --seconds 100000 --data-dir '" +
                          mnt.string() + "' --input '" + path + "' --report -";
  const std::string second = "'" + ProgramPath() + "' --headless --seconds 1 --data-dir '" + mnt.string() + "' --report -";
  Child c = RunProgram({"/usr/bin/unshare", "-m", "sh", "-c",
                        "mount -t tmpfs -o size=256k tmpfs '" + mnt.string() + "' && " + run + " && " + second});
  ASSERT_EQ(c.exit_code, 0) << c.err;
  nlohmann::json last = c.LastReport();
  ASSERT_TRUE(last.is_object()) << c.out;
  EXPECT_EQ(last["games_played"], 200) << "the second launch reads what the first stored: " << last["log"].dump();
  for (const auto& line : last["log"]) EXPECT_EQ(line.get<std::string>().find("settings"), std::string::npos) << line;
  EXPECT_EQ(c.out.find("cannot save"), std::string::npos) << "the first launch could not save";
}

}  // namespace
}  // namespace zt::test

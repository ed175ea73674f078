// Stored progress read key by key from a real settings file: a usable key is kept, a
// missing one starts at its first-launch value, and an unusable one does too, but only
// after the file as found has been copied aside and the key and its value logged.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/fixture.h"
#include "support/fresh_dir.h"

namespace zt::test {
namespace {

namespace fs = std::filesystem;

// Writes a settings database with raw SQL, lets the game open it and then inspects the files with
// SQLite again, so the store's own reading is not used to check itself. Each Case gives the rows
// as found, the values the game must show and the keys that must be reported unusable. The test
// records the stored forms first, runs a GameWorld in an inner scope, and after that scope
// compares the log, the copy set aside and the live file with them.
void Sql(const fs::path& file, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
}

// "type:value" of a key in a file, or "absent".
std::string Stored(const fs::path& file, const std::string& key) {
  sqlite3* db = nullptr;
  std::string out = "absent";
  // Read-only mode does not create a missing file, so looking cannot change what is being checked.
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    // Type and quoted value together keep look-alikes apart: the number 100 reads as integer:100,
    // the text as text:'100'.
    sqlite3_prepare_v2(db, "SELECT typeof(value) || ':' || quote(value) FROM settings WHERE key = ?1", -1, &st, nullptr);
    sqlite3_bind_text(st, 1, key.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(st) == SQLITE_ROW) out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    // The statement must be finalized before the close, or SQLite refuses to close the connection.
    // The column's text has been copied into out by then, as its pointer ends with the statement.
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return out;
}

std::vector<fs::path> Aside(const fs::path& data) {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(data)) {
    const std::string name = e.path().filename().string();
    // The copy's -wal and -shm companions are skipped, so one copied database counts once.
    if (name.rfind("settings.db.damaged-", 0) == 0 && name.find("-wal") == std::string::npos &&
        name.find("-shm") == std::string::npos)
      out.push_back(e.path());
  }
  return out;
}

struct Case {
  const char* name;
  const char* rows;  // VALUES of the settings table as found
  int best, gems, played;
  bool red_bought;
  std::vector<std::string> unusable;  // keys logged, each with its stored value
};

// GoogleTest finds this by its name and prints the case's name on failure instead of its raw
// bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class StoredProgress : public ::testing::TestWithParam<Case> {};

TEST_P(StoredProgress, EachKeyStandsAloneAndNothingUnusableIsLostUnseen) {
  const Case& c = GetParam();
  const fs::path data = FreshDir("data", std::string("stored_") + c.name);
  const fs::path db = data / "settings.db";
  // The value column has no declared type, so SQLite stores each value as inserted. With an
  // INTEGER column the text '100' would turn into a number and the text cases would test nothing.
  Sql(db, std::string("CREATE TABLE settings(key TEXT PRIMARY KEY NOT NULL, value NOT NULL) WITHOUT ROWID;"
                      "INSERT INTO settings VALUES ") + c.rows + ";");
  std::vector<std::string> found_as;
  // Taken before the store opens the file, because start-up may replace values. A key without a
  // row is recorded as "absent".
  for (const char* key : {"BestScore", "Gems", "GamePlayedCount", "Red_buyed"}) found_as.push_back(Stored(db, key));

  std::vector<std::string> log;
  {
    // The callback writes to log by reference, so log is declared outside the scope and outlives
    // the store.
    auto store = SettingsStore::Open(data.string(), [&](std::string_view l) { log.emplace_back(l); });
    ASSERT_TRUE(store->persistent());
    // The world takes the store and destroys it at the end of the scope, so the file is read below
    // only after the game has let go of it.
    GameWorld w(std::move(store));
    w.Start();
    EXPECT_EQ(w.data->BestScore, c.best);
    EXPECT_EQ(w.data->Gems, c.gems);
    EXPECT_EQ(w.data->GamePlayedCount, c.played);
    EXPECT_EQ(w.data->Bought(0), c.red_bought ? 1 : 0);
    w.Frames(2);
  }

  for (const std::string& key : c.unusable) {
    int lines = 0;
    // The quotes around the key make the match exact, and the count catches a key logged twice as
    // well as one left out.
    for (const std::string& l : log) lines += l.find("'" + key + "'") != std::string::npos;
    EXPECT_EQ(lines, 1) << key << " is not named once with its value: " << ::testing::PrintToString(log);
  }
  const std::vector<fs::path> aside = Aside(data);
  if (c.unusable.empty()) {
    EXPECT_TRUE(aside.empty());
    EXPECT_TRUE(log.empty()) << ::testing::PrintToString(log);
  } else {
    ASSERT_EQ(aside.size(), 1u) << "the file as found is copied aside once";
    const char* keys[] = {"BestScore", "Gems", "GamePlayedCount", "Red_buyed"};
    // Absent keys are compared too, so the copy must predate the filling in of first-launch
    // values.
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(Stored(aside[0], keys[i]), found_as[i]) << keys[i];
    for (const std::string& l : log) EXPECT_NE(l.find(aside[0].filename().string()), std::string::npos) << l;
  }
  // What is stored now: the values the game shows, a usable key as it was found.
  const std::pair<const char*, int> now[] = {{"BestScore", c.best}, {"Gems", c.gems}, {"GamePlayedCount", c.played}};
  for (size_t i = 0; i < 3; ++i) {
    // An unusable or absent key must now hold the shown value as an integer: Gems of 100.5 becomes
    // integer:0. A usable key keeps its form, so the text '100' stays text:'100' although the game
    // reads 100.
    const bool replaced = std::find(c.unusable.begin(), c.unusable.end(), now[i].first) != c.unusable.end() ||
                          found_as[i] == "absent";
    EXPECT_EQ(Stored(db, now[i].first), replaced ? "integer:" + std::to_string(now[i].second) : found_as[i])
        << now[i].first;
  }
}

// Both 3000000000 and 5000000000 exceed the 32-bit maximum of 2147483647. Text counts as a number
// only in its plain form: '-4' is read, while a leading space, a plus sign or '1.0' makes it
// unusable. The case with only Gems shows that missing keys alone cause neither a copy nor a log
// line.
const Case kCases[] = {
    {"gems_beyond_32_bits", "('BestScore', 12), ('Gems', 5000000000), ('GamePlayedCount', 3)", 12, 0, 3, false,
     {"Gems"}},
    {"gems_real", "('BestScore', 12), ('Gems', 100.5), ('GamePlayedCount', 3)", 12, 0, 3, false, {"Gems"}},
    {"gems_blob", "('BestScore', 12), ('Gems', x'00ff'), ('GamePlayedCount', 3)", 12, 0, 3, false, {"Gems"}},
    {"gems_word", "('BestScore', 12), ('Gems', 'lots'), ('GamePlayedCount', 3)", 12, 0, 3, false, {"Gems"}},
    {"best_beyond_32_bits", "('BestScore', 3000000000), ('Gems', 100), ('GamePlayedCount', 3)", 0, 100, 3, false,
     {"BestScore"}},
    {"two_unusable_one_copy", "('BestScore', 3000000000), ('Gems', 1.5), ('GamePlayedCount', 3)", 0, 0, 3, false,
     {"BestScore", "Gems"}},
    {"only_gems", "('Gems', 500)", 0, 500, 0, false, {}},
    {"numbers_as_text", "('BestScore', '-4'), ('Gems', '100'), ('GamePlayedCount', '7'), ('Red_buyed', '1')", -4,
     100, 7, true, {}},
    {"text_not_exactly_a_number", "('BestScore', 12), ('Gems', ' 100'), ('GamePlayedCount', '+7'), ('Red_buyed', '1.0')",
     12, 0, 0, false, {"Gems", "GamePlayedCount", "Red_buyed"}},
};

// The case name becomes part of the test's name, so it may hold only letters, digits and
// underscores and must be unique; it also names the case's data directory.
INSTANTIATE_TEST_SUITE_P(Files, StoredProgress, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zt::test

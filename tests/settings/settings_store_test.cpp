/*
 * Checks the settings store by writing values through one store and reading them back through a
 * second store on the same folder or through Peer, a separate SQLite connection that sees only
 * what is committed. Writes gather until EndFrame() hands them over as one frame, Flush() waits
 * until they have been dealt with, and closing the store hands over the rest. The tests pin down
 * which writes cost a commit, that a frame lands whole, and what happens with damaged files,
 * unusable folders and failing commits.
 */
#include "engine/settings_store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/runtime.h"
#include "platform/threads.h"
#include "test_support.h"

namespace zt {
namespace {

namespace fs = std::filesystem;
using test::LogCatcher;
using test::Peer;
using test::TempDir;

// Binary mode keeps the bytes as stored, so two reads can be compared exactly. A file that cannot
// be opened reads as empty.
std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void WriteFile(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

std::vector<fs::path> DamagedCopies(const TempDir& dir) {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(dir.path())) {
    if (e.path().filename().string().rfind("settings.db.damaged-", 0) == 0) out.push_back(e.path());
  }
  return out;
}

// --- Values and their types ------------------------------------------------

struct Expected {
  const char* key;
  // Chooses the field that counts: `number` for an integer, `text` for a text. The other one is
  // filler.
  bool is_int;
  int number;
  std::string text;
};

TEST(SettingsStoreRoundTrip, ValuesSurviveReopenWithTheirTypes) {
  TempDir dir;
  {
    auto s = SettingsStore::Open(dir.str(), nullptr);
    ASSERT_TRUE(s->persistent());
    s->SetInt("zero", 0);
    s->SetInt("negative", -7);
    s->SetInt("min", INT_MIN);
    s->SetInt("max", INT_MAX);
    s->SetString("name", "Zig");
    s->SetString("empty", "");
    s->SetString("digits", "007");  // must stay a text, not become 7
    s->SetString("utf8", "f\xC3\xBCr \xE2\x9C\x93");
    s->SetString("nul", std::string_view("a\0b", 3));
    // The same key is written twice in one frame with different types; the later write decides
    // both the value and its type.
    s->SetString("text_then_int", "x");
    s->SetInt("text_then_int", 5);
    s->SetInt("int_then_text", 3);
    s->SetString("int_then_text", "three");
    s->EndFrame();
  }

  const Expected cases[] = {
      {"zero", true, 0, ""},
      {"negative", true, -7, ""},
      {"min", true, INT_MIN, ""},
      {"max", true, INT_MAX, ""},
      {"name", false, 0, "Zig"},
      {"empty", false, 0, ""},
      {"digits", false, 0, "007"},
      {"utf8", false, 0, "f\xC3\xBCr \xE2\x9C\x93"},
      {"nul", false, 0, std::string("a\0b", 3)},
      {"text_then_int", true, 5, ""},
      {"int_then_text", false, 0, "three"},
  };
  LogCatcher log;
  // The first store was closed at the end of its scope, so these values come from the file and not
  // from its memory.
  auto s = SettingsStore::Open(dir.str(), log.fn());
  EXPECT_TRUE(log.lines().empty());
  for (const Expected& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_TRUE(s->HasKey(c.key));
    if (c.is_int) {
      // 99 is not among the expected numbers, so getting it back would mean the integer was not
      // found. An integer is not turned into text either: GetString gives an empty string.
      EXPECT_EQ(s->GetInt(c.key, 99), c.number);
      EXPECT_EQ(s->GetString(c.key), "");
    } else {
      // A text reads as an integer only when it is exactly one ("007" is 7).
      EXPECT_EQ(s->GetInt(c.key, 99), DecimalInt(c.text).value_or(99));
      EXPECT_EQ(s->GetString(c.key), c.text);
    }
  }
  EXPECT_FALSE(s->HasKey("missing"));
  EXPECT_EQ(s->GetInt("missing", 42), 42);
  EXPECT_EQ(s->GetString("missing"), "");

  // Peer reports a value as "type:value", so this shows the stored SQLite type, which the store's
  // own getters could hide.
  Peer peer(dir.db());
  EXPECT_EQ(peer.Read("max"), "integer:2147483647");
  EXPECT_EQ(peer.Read("digits"), "text:007");
  EXPECT_EQ(peer.Read("text_then_int"), "integer:5");
}

TEST(SettingsStoreLoad, OddValuesArePresentUnreadableAndKeptUntilAReaderReplacesThem) {
  TempDir dir;
  {
    Peer peer(dir.db());
    // The table has the layout the store accepts, so only values are odd: a real, a blob and
    // 1099511627776, which is 2^40 and too large for an int.
    peer.Exec(
        "CREATE TABLE settings(key TEXT PRIMARY KEY NOT NULL, value NOT NULL) WITHOUT ROWID;"
        "INSERT INTO settings VALUES('Speed', 1.5), ('Blob', x'00ff'), ('Huge', 1099511627776),"
        "('Gems', 7), ('Name', 'Zig'), ('Count', '12');");
  }
  LogCatcher log;
  {
    auto s = SettingsStore::Open(dir.str(), log.fn());
    ASSERT_TRUE(s->persistent());
    EXPECT_TRUE(log.lines().empty()) << "nothing is wrong until a reader needs the value";
    for (const char* key : {"Speed", "Blob", "Huge"}) {
      EXPECT_TRUE(s->HasKey(key)) << key;
      EXPECT_EQ(s->FindInt(key), std::nullopt) << key;
      EXPECT_EQ(s->GetString(key), "") << key;
    }
    EXPECT_EQ(s->FindInt("Gems"), 7);
    EXPECT_EQ(s->FindInt("Count"), 12);
    EXPECT_EQ(s->FindInt("Name"), std::nullopt);
    EXPECT_EQ(s->GetString("Name"), "Zig");

    // Each Discard() logs the value it gives up, and the two together leave a single copy of the
    // database.
    s->Discard("Speed");
    s->Discard("Blob");
    s->SetInt("Speed", 2);
    s->SetInt("Blob", 0);
    s->EndFrame();
    s->Flush();
    ASSERT_EQ(log.lines().size(), 2u);
    EXPECT_NE(log.lines()[0].find("'Speed' holds 1.5"), std::string::npos) << log.lines()[0];
    EXPECT_NE(log.lines()[1].find("'Blob' holds X'00FF'"), std::string::npos) << log.lines()[1];
  }
  Peer peer(dir.db());
  // Huge was neither discarded nor written, so it is untouched, and reading Count as 12 did not
  // turn the stored text into an integer.
  EXPECT_EQ(peer.ReadMany({"Speed", "Huge", "Count"}),
            (std::vector<std::string>{"integer:2", "integer:1099511627776", "text:12"}));
  ASSERT_EQ(DamagedCopies(dir).size(), 1u);
  // The copy still has Speed as 1.5, so it was taken before the new values were stored, and it
  // holds the other settings too.
  EXPECT_EQ(Peer(DamagedCopies(dir)[0].string()).ReadMany({"Speed", "Gems"}),
            (std::vector<std::string>{"real:1.5", "integer:7"}));
}

// --- Commits ---------------------------------------------------------------

TEST(SettingsStoreCommits, WritingTheStoredValueQueuesNothing) {
  TempDir dir;
  {
    auto s = SettingsStore::Open(dir.str(), nullptr);
    s->EndFrame();  // nothing written: nothing to commit
    s->Flush();
    EXPECT_EQ(s->commits(), 0u);

    s->SetInt("Gems", 5);
    s->SetString("Car", "red");
    s->EndFrame();
    s->Flush();
    EXPECT_EQ(s->commits(), 1u);

    s->SetInt("Gems", 5);
    s->SetString("Car", "red");
    s->EndFrame();
    s->Flush();
    EXPECT_EQ(s->commits(), 1u);

    s->SetInt("Gems", 6);
    s->EndFrame();
    s->Flush();
    EXPECT_EQ(s->commits(), 2u);
  }
  // Values loaded from the file count as stored too.
  auto s = SettingsStore::Open(dir.str(), nullptr);
  s->SetInt("Gems", 6);
  s->SetString("Car", "red");
  s->EndFrame();
  s->Flush();
  EXPECT_EQ(s->commits(), 0u);
}

TEST(SettingsStoreCommits, OneFramesWritesLandInOneTransaction) {
  TempDir dir;
  auto s = SettingsStore::Open(dir.str(), nullptr);
  Peer peer(dir.db());
  const std::vector<std::string> purchase = {"Gems", "Owned.Car2", "Receipt"};

  s->SetInt("Gems", 90);
  s->SetInt("Owned.Car2", 1);
  s->SetString("Receipt", "r1");
  EXPECT_EQ(peer.ReadMany(purchase),
            (std::vector<std::string>{"absent", "absent", "absent"}));  // not before EndFrame
  s->EndFrame();
  s->Flush();
  EXPECT_EQ(s->commits(), 1u);
  EXPECT_EQ(peer.ReadMany(purchase),
            (std::vector<std::string>{"integer:90", "integer:1", "text:r1"}));
}

// The page has no threads: a frame's writes are committed at EndFrame itself, whole,
// where a reload after the frame finds them without a Flush.
TEST(SettingsStoreCommits, SingleThreadedCommitsAFrameAtItsEnd) {
  // The flag is global, so its old value is put back below, after the store's scope has ended; the
  // store thus lives in one mode from Open() to close.
  const bool was = single_threaded;
  single_threaded = true;
  TempDir dir;
  {
    auto s = SettingsStore::Open(dir.str(), nullptr);
    Peer peer(dir.db());
    s->SetInt("Gems", 90);
    s->SetInt("Owned.Car2", 1);
    EXPECT_EQ(peer.Read("Gems"), "absent");
    s->EndFrame();
    EXPECT_EQ(s->commits(), 1u);
    EXPECT_EQ(peer.ReadMany({"Gems", "Owned.Car2"}), (std::vector<std::string>{"integer:90", "integer:1"}));
    s->SetInt("Gems", 80);
    s->EndFrame();
    EXPECT_EQ(peer.Read("Gems"), "integer:80");
  }
  single_threaded = was;
  EXPECT_EQ(SettingsStore::Open(dir.str(), nullptr)->GetInt("Gems"), 80);
}

// Frames written faster than the disk keeps up get coalesced; a reader must
// still never see a frame half stored.
TEST(SettingsStoreCommits, ConcurrentReaderNeverSeesAHalfStoredFrame) {
  TempDir dir;
  auto s = SettingsStore::Open(dir.str(), nullptr);
  constexpr int kFrames = 300;
  std::atomic<bool> done{false};
  std::atomic<int> torn{0};
  std::atomic<int> reads{0};
  std::string first_torn;
  std::string read_error;  // written by the reader, read after join
  std::atomic<bool> read_failed{false};

  std::thread reader([&] {
    Peer peer(dir.db());
    const std::vector<std::string> keys = {"Gems", "Owned", "Receipt"};
    while (!done.load()) {
      std::vector<std::string> v;
      try {
        v = peer.ReadMany(keys);
      } catch (const std::exception& e) {
        // exchange lets only the first error through, so `read_error` is written once. The flag
        // also releases the writer loop from waiting for more reads.
        if (!read_failed.exchange(true)) read_error = e.what();
        continue;
      }
      ++reads;
      if (v[0] == "absent" && v[1] == "absent" && v[2] == "absent") continue;
      // Frame i wrote Gems=1000-i, Owned=i, Receipt="r<i>".
      int owned = v[1].rfind("integer:", 0) == 0 ? std::stoi(v[1].substr(8)) : -1;
      // `owned` tells the frame, or is -1 when the value is not an integer. Frame 7 has to show
      // integer:993 and text:r7; a mix of two frames fails one of the comparisons.
      bool ok = owned >= 0 && v[0] == "integer:" + std::to_string(1000 - owned) &&
                v[2] == "text:r" + std::to_string(owned);
      // && stops at a good read, so `torn` counts bad ones alone, and the first of them keeps its
      // values for the failure message.
      if (!ok && torn++ == 0) first_torn = v[0] + " " + v[1] + " " + v[2];
    }
  });

  // Keep writing until the reader has looked often, however threads get scheduled.
  int frames = 0;
  // Writes at least 300 frames, then goes on until 50 reads are in. A failed reader or the cap of
  // 1,000,000 frames ends the wait, which bounds the loop.
  while (frames < kFrames || (reads.load() < 50 && !read_failed.load() && frames < 1000000)) {
    ++frames;
    s->SetInt("Gems", 1000 - frames);
    s->SetInt("Owned", frames);
    s->SetString("Receipt", "r" + std::to_string(frames));
    s->EndFrame();
    // Waiting only at every 50th frame lets frames pile up in between, which gives the store a
    // chance to merge them.
    if (frames % 50 == 0) s->Flush();
  }
  s->Flush();
  done = true;
  reader.join();

  EXPECT_EQ(torn.load(), 0) << first_torn;
  EXPECT_EQ(read_error, "");
  EXPECT_GE(reads.load(), 50);
  EXPECT_GE(s->commits(), 1u);
  EXPECT_LE(s->commits(), static_cast<uint64_t>(frames));
  EXPECT_EQ(Peer(dir.db()).Read("Owned"), "integer:" + std::to_string(frames));
}

TEST(SettingsStoreCommits, ClosingStoresWritesNotYetHandedOver) {
  TempDir dir;
  {
    auto s = SettingsStore::Open(dir.str(), nullptr);
    s->SetInt("Gems", 1);
    s->EndFrame();
    s->SetInt("Gems", 2);  // no EndFrame before quitting
  }
  // The store has been closed by here, and closing committed the write that no EndFrame()
  // followed.
  EXPECT_EQ(Peer(dir.db()).Read("Gems"), "integer:2");
}

// Gems collected a millisecond apart share commits, and each reaches the file with no
// Flush, as one would before a crash.
TEST(SettingsStoreCommits, ABurstOfWritesSharesCommitsAndReachesTheFileUnasked) {
  TempDir dir;
  auto s = SettingsStore::Open(dir.str(), nullptr);
  Peer peer(dir.db());
  auto lands = [&](const std::string& value) {
    // Looks up to 500 times, 10 ms apart, so it gives up after roughly five seconds of sleeping
    // and stops early once the value is there.
    for (int i = 0; i < 500 && peer.Read("Gems") != value; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return peer.Read("Gems") == value;
  };
  s->SetInt("Gems", 1);
  s->EndFrame();
  EXPECT_TRUE(lands("integer:1"));
  // Taken after the first value has landed, so that value's commit is not charged to the burst.
  const uint64_t before = s->commits();
  const int kBurst = 60;
  for (int i = 2; i <= kBurst + 1; ++i) {
    s->SetInt("Gems", i);
    s->EndFrame();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(lands("integer:" + std::to_string(kBurst + 1)));
  // The 60 frames may cost at most 60 / 4 = 15 commits.
  EXPECT_LE(s->commits() - before, static_cast<uint64_t>(kBurst / 4)) << "one commit a write";
}

// --- Faults ----------------------------------------------------------------

// A file that holds real settings, spread over many pages.
void MakeBigDatabase(const TempDir& dir) {
  // 300 values of 200 bytes are 60,000 bytes, so cutting the file in half loses real data. The
  // store closes on return, so no commit is under way when a caller then damages the file.
  auto s = SettingsStore::Open(dir.str(), nullptr);
  for (int i = 0; i < 300; ++i) s->SetString("key" + std::to_string(i), std::string(200, 'x'));
  s->EndFrame();
}

struct DamageCase {
  const char* name;
  // Runs before the store is opened and leaves the folder in the state under test.
  std::function<void(const TempDir&)> damage;
};

// GoogleTest finds this function by its name and prints the case's name in place of its raw bytes.
void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

class SettingsStoreDamage : public testing::TestWithParam<DamageCase> {};

TEST_P(SettingsStoreDamage, FileIsSetAsideAndAFreshOneWorks) {
  TempDir dir;
  GetParam().damage(dir);
  const bool was_file = fs::is_regular_file(dir.db());
  const std::string before = was_file ? ReadFile(dir.db()) : "";

  LogCatcher log;
  {
    auto s = SettingsStore::Open(dir.str(), log.fn());
    EXPECT_TRUE(s->persistent());
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].find(dir.db()), std::string::npos) << log.lines()[0];
    EXPECT_NE(log.lines()[0].find("moved it to"), std::string::npos) << log.lines()[0];

    auto copies = DamagedCopies(dir);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_NE(log.lines()[0].find(copies[0].string()), std::string::npos);
    // Nothing keeps the file set aside open for the session.
    for (const auto& fd : fs::directory_iterator("/proc/self/fd")) {
      // The error_code overload gives an empty path instead of throwing when a descriptor's link
      // cannot be read.
      std::error_code ec;
      EXPECT_NE(fs::read_symlink(fd.path(), ec), copies[0]) << "still open: " << copies[0];
    }
    if (was_file) {
      // Comparing inside EXPECT_TRUE keeps a failure from printing the file's bytes.
      EXPECT_TRUE(ReadFile(copies[0]) == before) << "the set-aside file was changed";
    } else {
      EXPECT_TRUE(fs::is_directory(copies[0]));
    }

    // Several cases stored key1 before the damage; the new file starts empty and takes nothing
    // over from the old one.
    EXPECT_FALSE(s->HasKey("key1"));
    s->SetInt("Gems", 3);
    s->EndFrame();
    s->Flush();
    EXPECT_EQ(s->commits(), 1u);
  }
  LogCatcher again;
  auto s = SettingsStore::Open(dir.str(), again.fn());
  EXPECT_EQ(s->GetInt("Gems"), 3);
  EXPECT_TRUE(again.lines().empty());
  EXPECT_EQ(DamagedCopies(dir).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsStoreDamage,
    testing::Values(
        DamageCase{"RandomBytes",
                   [](const TempDir& d) {
                     std::mt19937 rng(7);
                     std::string bytes(8192, '\0');
                     for (char& c : bytes) c = static_cast<char>(rng());
                     WriteFile(d.db(), bytes);
                   }},
        DamageCase{"TruncatedDatabase",
                   [](const TempDir& d) {
                     MakeBigDatabase(d);
                     fs::resize_file(d.db(), fs::file_size(d.db()) / 2);
                   }},
        DamageCase{"TruncatedInsideHeader",
                   [](const TempDir& d) {
                     MakeBigDatabase(d);
                     // SQLite's header takes the first 100 bytes, so a length of 60 cuts it short.
                     fs::resize_file(d.db(), 60);
                   }},
        DamageCase{"RowidTable",
                   [](const TempDir& d) {
                     // This is a sound SQLite file, but its table lacks WITHOUT ROWID, so another
                     // layout is set aside just as broken bytes are. The temporary Peer closes at
                     // the end of the statement.
                     Peer(d.db()).Exec(
                         "CREATE TABLE settings(key TEXT PRIMARY KEY NOT NULL, value NOT NULL);"
                         "INSERT INTO settings VALUES('key1', 1);");
                   }},
        DamageCase{"ValueColumnWithIntegerAffinity",
                   [](const TempDir& d) {
                     // INTEGER affinity would turn a text such as "007" into 7 on storing, so
                     // value types could not be kept.
                     Peer(d.db()).Exec(
                         "CREATE TABLE settings(key TEXT PRIMARY KEY NOT NULL,"
                         " value INTEGER NOT NULL) WITHOUT ROWID;"
                         "INSERT INTO settings VALUES('key1', 1);");
                   }},
        DamageCase{"ExtraColumn",
                   [](const TempDir& d) {
                     Peer(d.db()).Exec(
                         "CREATE TABLE settings(key TEXT PRIMARY KEY NOT NULL,"
                         " value NOT NULL, extra) WITHOUT ROWID;");
                   }},
        DamageCase{"FolderInPlaceOfTheFile",
                   [](const TempDir& d) { fs::create_directories(d.db()); }}),
    [](const testing::TestParamInfo<DamageCase>& info) { return info.param.name; });

TEST(SettingsStoreFaults, UncreatableFolderRunsInMemoryAndSaysSo) {
  TempDir dir;
  // A regular file in the path makes creating the folder fail whoever runs the test, while missing
  // permissions would not stop root.
  WriteFile(dir.path() / "blocker", "not a folder");
  const std::string data_dir = (dir.path() / "blocker" / "data").string();

  LogCatcher log;
  auto s = SettingsStore::Open(data_dir, log.fn());
  EXPECT_FALSE(s->persistent());
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_NE(log.lines()[0].find(data_dir), std::string::npos) << log.lines()[0];
  EXPECT_NE(log.lines()[0].find("this session only"), std::string::npos) << log.lines()[0];

  s->SetInt("Gems", 4);
  s->SetString("Car", "red");
  s->EndFrame();
  s->Flush();  // must not wait for a thread that is not there
  EXPECT_EQ(s->GetInt("Gems"), 4);
  EXPECT_EQ(s->GetString("Car"), "red");
  EXPECT_EQ(s->commits(), 0u);
}

TEST(SettingsStoreFaults, InMemoryStoreKeepsValuesWithoutAFile) {
  auto s = SettingsStore::InMemory();
  EXPECT_FALSE(s->persistent());
  EXPECT_EQ(s->path(), "");
  s->SetInt("Gems", 4);
  s->EndFrame();
  s->Flush();
  EXPECT_EQ(s->GetInt("Gems"), 4);
  EXPECT_EQ(s->commits(), 0u);
}

// Another connection holding the write lock makes commits fail, as a full or
// read-only disk would.
TEST(SettingsStoreFaults, FailedCommitsAreLoggedOnceAndStoredByTheNextCommit) {
  TempDir dir;
  LogCatcher log;
  auto s = SettingsStore::Open(dir.str(), log.fn());
  s->SetInt("A", 1);
  s->EndFrame();
  s->Flush();
  ASSERT_EQ(s->commits(), 1u);

  Peer blocker(dir.db());
  // BEGIN IMMEDIATE takes the write lock at once and holds it until the ROLLBACK, so the store's
  // commits fail in between.
  blocker.Exec("BEGIN IMMEDIATE");
  s->SetInt("A", 2);
  s->SetString("B", "b");
  s->EndFrame();
  s->Flush();
  s->SetInt("C", 3);
  s->EndFrame();
  s->Flush();
  EXPECT_EQ(s->commits(), 1u);
  EXPECT_EQ(log.count("cannot save"), 1) << testing::PrintToString(log.lines());
  EXPECT_EQ(s->GetInt("A"), 2);  // the session keeps its progress
  blocker.Exec("ROLLBACK");

  // This frame writes only D, yet its commit also carries A, B and C from the failed frames, so
  // the count goes from 1 to 2 and no higher.
  s->SetInt("D", 4);
  s->EndFrame();
  s->Flush();
  EXPECT_EQ(s->commits(), 2u);
  EXPECT_EQ(log.count("saved again"), 1);
  EXPECT_EQ(log.foreign_thread_lines(), 0);
  EXPECT_EQ(Peer(dir.db()).ReadMany({"A", "B", "C", "D"}),
            (std::vector<std::string>{"integer:2", "text:b", "integer:3", "integer:4"}));
}

}  // namespace
}  // namespace zt

namespace zt {
namespace {

// The game's store logs through the runtime that owns it; what it says while closing
// (a last commit that failed) must still find the log there.
TEST(SettingsStoreFaults, ALastCommitThatFailsAtCloseIsLoggedWhileTheRuntimeStillStands) {
  TempDir dir;
  RuntimeOptions options;
  options.assets_dir = std::string(ZT_SOURCE_DIR) + "/assets";
  auto runtime = std::make_unique<Runtime>(options);
  // The runtime will own the store, so the log function holds a plain pointer back to it, which is
  // valid only as long as the runtime stands.
  Runtime* rt = runtime.get();
  auto store = SettingsStore::Open(dir.str(), [rt](std::string_view line) { rt->Log(line); });
  SettingsStore* s = store.get();
  runtime->SetSettings(std::move(store));
  s->SetInt("A", 1);
  s->EndFrame();
  // Puts A = 1 in the file before the lock is taken, so the last check has a known old value.
  s->Flush();

  Peer blocker(dir.db());
  blocker.Exec("BEGIN IMMEDIATE");
  // No EndFrame() follows, so the write stays pending until the store closes.
  s->SetInt("A", 2);
  runtime.reset();  // under the sanitizers a log gone first is a use after free
  blocker.Exec("ROLLBACK");
  // The commit at close met the lock, so A = 2 is not stored and the file keeps 1.
  EXPECT_EQ(Peer(dir.db()).Read("A"), "integer:1");
}

}  // namespace
}  // namespace zt

// The shop through the real program: purchases across launches, and purchases that
// survive the program being killed at any moment.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>
#include <fcntl.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <string>

#include "engine/settings_store.h"
#include "shop_fixture.h"
#include "support/fresh_dir.h"

namespace zt {
namespace {

namespace fs = std::filesystem;

fs::path TempDir(const std::string& name) { return zt::test::FreshDir("shop", name); }

// Seeds the settings a launched program will find. The explicit flush puts the values on disk
// before the function returns, because another process opens the store next.
void Prepare(const fs::path& dir, int gems) {
  auto s = SettingsStore::Open(dir.string(), nullptr);
  s->SetInt("BestScore", 0);
  s->SetInt("Gems", gems);
  s->SetInt("GamePlayedCount", 0);
  s->EndFrame();
  s->Flush();
}

// Runs the program to its end and returns its report. A failed start or a nonzero exit is a
// non-fatal failure that prints the whole output. Output that is not JSON gives a discarded value
// instead of an exception, since parse is called with exceptions off.
nlohmann::json Launch(const fs::path& dir, const std::string& script, double seconds = 3) {
  fs::path in = dir / "input.txt";
  // The temporary stream closes at the end of this statement, so the script is complete on disk
  // before the program reads it.
  std::ofstream(in) << script;
  std::string cmd = std::string(ZT_BINARY_DIR) + "/zigtail --headless --seconds " + std::to_string(seconds) +
                    " --data-dir " + dir.string() + " --input " + in.string() + " --report - 2>&1";
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  std::array<char, 4096> buf{};
  while (p && fgets(buf.data(), buf.size(), p)) out += buf.data();
  int status = p ? pclose(p) : -1;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
  // Log lines and the report share one stream, so parsing begins at the last line that opens with
  // a brace; start + 1 skips the newline before it. If there is no such line, the whole output is
  // parsed.
  size_t start = out.rfind("\n{");
  return nlohmann::json::parse(start == std::string::npos ? out : out.substr(start + 1), nullptr, false);
}

// Red costs 30, so 100 gems become 70. The launches with an empty script change nothing
// themselves: what they report can only come from the stored settings.
TEST(ShopProgram, APurchaseAndASelectionLastAcrossLaunches) {
  fs::path dir = TempDir("relaunch");
  Prepare(dir, 100);
  auto r = Launch(dir, "0.5 press openCarShop\n2 press Buy_red_car\n");
  EXPECT_EQ(r["gems"], 70);
  EXPECT_EQ(r["current_car"], "red");
  r = Launch(dir, "", 1);
  EXPECT_EQ(r["current_car"], "red");
  EXPECT_EQ(r["gems"], 70);
  r = Launch(dir, "0.5 press openCarShop\n1 press Select_Yellow\n");
  EXPECT_EQ(r["current_car"], "yellow");
  r = Launch(dir, "", 1);
  EXPECT_EQ(r["current_car"], "yellow");
  fs::remove_all(dir);
}

// Every car but the starting one begins at the default price, and the scene's "data" object
// replaces those it names, so the sums below use the prices the program itself loads.
std::map<std::string, int> ScenePrices() {
  std::ifstream in(ZT_SOURCE_DIR "/assets/scenes/main.json");
  auto doc = nlohmann::json::parse(in);
  std::map<std::string, int> prices;
  for (size_t i = 1; i < test::kCars.size(); ++i) prices[test::kCars[i]] = Gamedata::kStartPrice;
  for (auto& o : doc["objects"])
    if (o["id"] == "data")
      for (auto& c : o["components"])
        for (auto& [id, price] : prices)
          if (c.contains(id + "_price")) price = c[id + "_price"].get<int>();
  return prices;
}

// Turns a car id into its settings key: "green_2" gives "Green_2_buyed". The id must begin with a
// lower-case ASCII letter.
std::string BoughtKey(std::string id) {
  id[0] = static_cast<char>(id[0] - 'a' + 'A');
  return id + "_buyed";
}

// What a killed run left on disk: "" when consistent, else what is wrong.
std::string CheckPurse(const std::string& db_path, const std::map<std::string, int>& prices, int start_purse,
                       int& bought_out) {
  sqlite3* db = nullptr;
  // Opened for writing because SQLite may have to roll back a journal the killed process left
  // behind. Without the create flag a missing file is an error, not a new empty database.
  if (sqlite3_open_v2(db_path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    // SQLite hands out a handle even when opening fails, so it is closed here too.
    sqlite3_close(db);
    return "cannot open the database";
  }
  std::map<std::string, std::string> values;
  std::string integrity;
  auto collect = [](void* out, int, char** v, char**) {
    auto* m = static_cast<std::map<std::string, std::string>*>(out);
    (*m)[v[0] ? v[0] : ""] = v[1] ? v[1] : "";
    return 0;
  };
  // Each row overwrites the one before. A sound database yields the single row "ok", so any other
  // text left here means damage.
  auto first = [](void* out, int, char** v, char**) {
    *static_cast<std::string*>(out) = v[0] ? v[0] : "";
    return 0;
  };
  sqlite3_exec(db, "PRAGMA integrity_check", first, &integrity, nullptr);
  sqlite3_exec(db, "SELECT key, value FROM settings", collect, &values, nullptr);
  sqlite3_close(db);
  if (integrity != "ok") return "integrity_check: " + integrity;
  if (!values.count("Gems")) return "no Gems";
  // Gems left plus the prices of the bought cars must equal the starting purse. With red at 30,
  // 99970 + 30 = 100000 holds; 99970 without the red key falls short, and a car gained without
  // payment goes over.
  long long total = std::stoll(values["Gems"]);
  bought_out = 0;
  for (auto& [id, price] : prices) {
    auto it = values.find(BoughtKey(id));
    if (it != values.end() && it->second == "1") {
      total += price;
      ++bought_out;
    }
  }
  if (total != start_purse)
    return "gems " + values["Gems"] + " and the bought cars add up to " + std::to_string(total);
  if (values.count("currentCar")) {
    const std::string& car = values["currentCar"];
    // Yellow is owned from the start and has no bought key to check. For another car a missing key
    // reads as an empty string, which counts as not bought.
    if (car != "yellow" && values[BoughtKey(car)] != "1") return "current car " + car + " is not bought";
  }
  return "";
}

TEST(ShopProgram, KilledAtAnyMomentAPaymentNeverGoesWithoutItsCar) {
  const int kPurse = 100000;
  const auto prices = ScenePrices();
  fs::path dir = TempDir("kill");
  // Five cars a page: the strip is dragged on to each page before its cars are bought.
  std::string script = "0.3 press openCarShop\n";
  // Drags come before cars 5, 10, 15 and 20. The waits add up to 0.3 + 4 × 0.1 + 24 × 0.4 = 10.3
  // s, inside the 11 s run; a longer script needs a longer run.
  for (size_t i = 1; i < test::kCars.size(); ++i) {
    if (i % 5 == 0) script += "+0.1 drag ShopPages -1000\n";
    script += "+0.4 press Buy_" + test::kCars[i] + "_car\n";
  }
  fs::path in = dir / "input.txt";
  std::ofstream(in) << script;
  const std::string exe = std::string(ZT_BINARY_DIR) + "/zigtail";

  auto spawn = [&](const fs::path& data) {
    pid_t pid = fork();
    if (pid == 0) {
      int null_fd = open("/dev/null", O_WRONLY);
      dup2(null_fd, 1);
      dup2(null_fd, 2);
      execl(exe.c_str(), exe.c_str(), "--headless", "--seconds", "11", "--data-dir", data.c_str(), "--input",
            in.c_str(), static_cast<char*>(nullptr));
      // Reached only if execl fails. _exit skips the test process's own exit handlers in the
      // forked copy, and 127 fails the exit status check of the full run.
      _exit(127);
    }
    return pid;
  };

  // How long a whole run takes here, so the kills spread over all of it.
  fs::path data = dir / "data";
  fs::create_directories(data);
  Prepare(data, kPurse);
  auto t0 = std::chrono::steady_clock::now();
  int status = 0;
  waitpid(spawn(data), &status, 0);
  auto whole_us = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0).count();
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  int bought = -1;
  ASSERT_EQ(CheckPurse((data / "settings.db").string(), prices, kPurse, bought), "");
  // If an uninterrupted run did not buy all 24, the killed runs would cover less than the whole
  // catalogue.
  ASSERT_EQ(bought, 24) << "the script buys every car";

  std::mt19937 rng(12345);
  // The seed fixes the random sequence, but the delays still scale with the measured run time. The
  // floor keeps the range at least 1 ms wide.
  std::uniform_int_distribution<long long> when(0, std::max<long long>(whole_us, 1000));
  int killed_midway = 0;
  for (int run = 0; run < 100; ++run) {
    // Prepare resets the gems but not the bought keys, so cars left from the last run would push
    // the total over the purse.
    fs::remove_all(data);
    fs::create_directories(data);
    Prepare(data, kPurse);
    pid_t pid = spawn(data);
    ::usleep(static_cast<useconds_t>(when(rng)));
    ::kill(pid, SIGKILL);
    // Waiting also guarantees the process is gone before its database is opened.
    waitpid(pid, &status, 0);
    std::string why = CheckPurse((data / "settings.db").string(), prices, kPurse, bought);
    EXPECT_EQ(why, "") << "run " << run;
    // Counts runs ended by the signal with 1 to 23 cars bought. A run that finished before its
    // kill is still checked, but not counted.
    killed_midway += WIFSIGNALED(status) && bought > 0 && bought < 24;
  }
  std::printf("[ kill test ] whole run %lld us; %d of 100 runs killed between purchases\n",
              static_cast<long long>(whole_us), killed_midway);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace zt

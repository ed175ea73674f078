// The leaderboard screen and watching a run from it, end to end: the real zigtail binary
// (headless, and drawing screenshots) against a real zigtail-server on loopback, on
// SQLite and on PostgreSQL. Everything on screen is reached by taps through the hit test.
#include <gtest/gtest.h>
#include <sqlite3.h>

#ifdef ZIGTAIL_HAS_FRONTEND
#include <SDL.h>
#include <SDL_image.h>
#endif

#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "online/launch.h"
#include "server/server_test.h"

namespace zt::test {
namespace {

// A watch replays a whole run after the player's own: room for both.
Launch PlayLong(const fs::path& dir, const fs::path& data, const std::string& url, const std::string& script) {
  return Play(dir, data, url, script, 1, 900);
}

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// A run into the wall, then the board: the game-over screen's leaderboard button.
const std::string kOpenBoard =
    "0.5 press PlayGame\n+1.2 hold\nwait gameover 30\n+0.1 release\n+1.5 press ShowLeaderboard\n";

// The bot's seed-3 run driven by its touches after a Restart: on the server's fixed seed
// 3 it is the player's new best, and so their place on the board.
std::string PlayersBestScript() {
  std::string s = kOpenBoard.substr(0, kOpenBoard.find("+1.5")) + "+1.5 press Restart\n";
  std::istringstream fixture(ReadAll(fs::path(ZT_SOURCE_DIR) / "tests/server/fixtures/bot_seed_3.txt"));
  double prev = 0;
  bool first = true;
  for (std::string line; std::getline(fixture, line);) {
    if (line.empty() || line[0] == '#') continue;
    const double t = std::stod(line);
    if (first) {  // its own Play: the car starts 1 s after it, a restarted one 0.7 s after
      first = false;
      prev = t + 1.0167 - 0.7;
      continue;
    }
    s += "+" + std::to_string(t - prev) + " " + line.substr(line.find(' ') + 1) + "\n";
    prev = t;
  }
  return s + "+30 report\nquit\n";
}

// The settings the player's data folder holds, as texts.
json StoredSettings(const fs::path& data) {
  sqlite3* db = nullptr;
  json out = json::object();
  if (sqlite3_open_v2((data / "settings.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return out;
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "select * from settings", -1, &st, nullptr);
  while (st && sqlite3_step(st) == SQLITE_ROW) {
    const char* k = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    const char* v = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
    out[k ? k : ""] = v ? v : "";
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return out;
}

class WatchTest : public ServerTest {
 protected:
  std::unique_ptr<ServerProcess> StartServer() {
    // Many players are made at once here: no limit per address.
    return Start({"--allow-fast-runs", "--fixed-seed", "3", "--rate-per-address", "0"});
  }
  // `n` drivers, each with a bot run on seed 3 of a different length, the best first.
  std::vector<int64_t> FillBoard(ServerProcess& server, int n) {
    httplib::Client c = server.Client();
    std::vector<int64_t> scores;
    for (int i = 0; i < n; ++i) {
      const Replay r = BotReplay(3, 40 + 4.0 * i);
      Player p = NewPlayer(c, "Rival " + std::to_string(i + 1));
      RunId run = NewRun(c, p);
      Answer a = SendResult(c, p, run.id, r.score, r.text);
      EXPECT_EQ(a.status, 200) << a.text;
      scores.push_back(r.score);
    }
    std::sort(scores.rbegin(), scores.rend());
    return scores;
  }
  std::string Url(ServerProcess& s) { return "http://127.0.0.1:" + std::to_string(s.port()); }
};

TEST_P(WatchTest, TheBoardShowsTheTopTenAndThePlayersPlaceOnBothTabsAndMarksItselfOffline) {
  auto server = StartServer();
  const std::vector<int64_t> rivals = FillBoard(*server, 12);
  const fs::path data = dir_ / "game";
  Launch best = PlayLong(dir_, data, Url(*server), PlayersBestScript());
  ASSERT_FALSE(best.reports.empty());
  const int mine = best.reports[0]["score"];
  ASSERT_LT(mine, rivals.back()) << "the rivals drove longer than the player";

  Launch l = PlayLong(dir_, data, Url(*server),
                  kOpenBoard + "+1 report\n+0.2 press ShowWeekly\n+1 report\n+0.2 press ShowAllTime\n+1 report\nquit\n");
  ASSERT_EQ(l.reports.size(), 4u) << "three, and the last at the end";
  l.reports.pop_back();
  httplib::Client c = server->Client();
  const json top = Get(c, "/v1/leaderboards/all_time?limit=10").body["entries"];
  ASSERT_EQ(top.size(), 10u);
  for (const json& r : l.reports) {
    const json& screen = r["leaderboard"]["screen"];
    ASSERT_TRUE(screen.is_object()) << r["leaderboard"];
    // All twelve rivals ran this week: both boards hold the same ten, each with WATCH.
    ASSERT_EQ(screen["top"].size(), 10u) << screen;
    for (size_t i = 0; i < 10; ++i)
      EXPECT_EQ(screen["top"][i], std::to_string(top[i]["rank"].get<int>()) + ". | " + top[i]["name"].get<std::string>() +
                                      " | " + std::to_string(top[i]["score"].get<int64_t>()) + " | WATCH")
          << screen;
    // Below them the player's own place, marked, after its neighbours.
    const json& near = screen["near"];
    ASSERT_GE(near.size(), 2u) << screen;
    for (size_t i = 0; i < near.size(); ++i)
      EXPECT_EQ(near[i].get<std::string>().rfind(std::to_string(14 - near.size() + i) + ". | ", 0), 0u) << screen;
    const std::string theirs = near.back();
    EXPECT_NE(theirs.find(" | Driver "), std::string::npos) << theirs;
    EXPECT_NE(theirs.find(" | " + std::to_string(mine) + " | YOU"), std::string::npos) << theirs;
  }
  EXPECT_EQ(l.reports[0]["leaderboard"]["screen"]["tab"], "all_time");
  EXPECT_EQ(l.reports[1]["leaderboard"]["screen"]["tab"], "weekly");
  EXPECT_EQ(l.reports[1]["leaderboard"]["screen"]["status"], "THIS WEEK'S BEST DRIVERS");
  EXPECT_EQ(l.reports[2]["leaderboard"]["screen"]["tab"], "all_time");

  // No server answers: this device's scores, marked offline, and no tabs to press.
  Launch off = PlayLong(dir_, data, "http://127.0.0.1:1", kOpenBoard + "+1 report\nquit\n");
  ASSERT_EQ(off.reports.size(), 2u);
  const json& screen = off.reports[0]["leaderboard"]["screen"];
  EXPECT_EQ(screen["tab"], "local");
  EXPECT_EQ(screen["status"], "OFFLINE - this device's scores");
  ASSERT_GE(screen["top"].size(), 1u);
  EXPECT_EQ(screen["top"][0].get<std::string>().rfind("1. | ", 0), 0u);
  EXPECT_NE(screen["top"][0].get<std::string>().find(" | " + std::to_string(mine)), std::string::npos) << screen;
  EXPECT_TRUE(screen["near"].empty());

#ifdef ZIGTAIL_HAS_FRONTEND  // the picture needs the drawing code
  // As drawn at a phone's and a desktop's size: ten green WATCH buttons down the right,
  // the player's row gold among blue ones, the tab shown gold.
  std::ofstream(dir_ / "shot.txt") << kOpenBoard;
  for (auto [w, h] : {std::pair{360, 640}, std::pair{1920, 1080}}) {
    const std::string size = std::to_string(w) + "x" + std::to_string(h);
    SCOPED_TRACE(size);
    const fs::path png = dir_ / ("board-" + size + ".png");
    const std::string cmd = std::string(ZT_BINARY_DIR) + "/zigtail --screenshot " + png.string() + " --at 7 --size " +
                            size + " --assets " + Assets() + " --data-dir " + data.string() + " --input " +
                            (dir_ / "shot.txt").string() + " --services " + Url(*server);
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    SDL_Surface* raw = IMG_Load(png.c_str());
    ASSERT_NE(raw, nullptr);
    SDL_Surface* s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(raw);
    const float ppu = w * 1920 <= h * 1080 ? w / 1080.0f : h / 1920.0f;
    // A point in canvas units (the board's centre is the window's).
    auto at = [&](float x, float y) {
      const int px = static_cast<int>(w / 2.0f + x * ppu), py = static_cast<int>(h / 2.0f - y * ppu);
      return static_cast<const Uint8*>(s->pixels) + py * s->pitch + px * 4;
    };
    for (int i = 0; i < 10; ++i) {
      const Uint8* c = at(375, 510 - 82.0f * i + 26);  // above the word, inside the button
      EXPECT_TRUE(c[1] > 150 && c[1] > c[0] + 80) << "row " << i + 1 << " WATCH: " << +c[0] << "," << +c[1] << "," << +c[2];
    }
    const Uint8* plain = at(0, -392 + 31);        // the rival's row beside the player's
    const Uint8* theirs = at(0, -392 - 82 + 31);  // the player's row
    EXPECT_GT(theirs[0] - theirs[2], plain[0] - plain[2] + 40)
        << "player's row " << +theirs[0] << "," << +theirs[1] << "," << +theirs[2];
    const Uint8* tab = at(-235 - 190, 680);  // the ALL TIME tab, beside its text
    EXPECT_TRUE(tab[0] > 200 && tab[2] < 150) << +tab[0] << "," << +tab[1] << "," << +tab[2];
    SDL_FreeSurface(s);
  }
#endif
}

TEST_P(WatchTest, WatchingATopRunReplaysItToItsScoreReturnsToTheBoardAndLeavesThePlayersGameAlone) {
  auto server = StartServer();
  const std::vector<int64_t> rivals = FillBoard(*server, 3);
  const fs::path data = dir_ / "game";
  Play(dir_, data, Url(*server), PlayersBestScript());
  httplib::Client c = server->Client();
  const json board_before = Get(c, "/v1/leaderboards/all_time?limit=10").body;

  // Watch the best run; the car is the replay's alone: neither the script's own holds nor
  // the bot, left on, steer it.
  Launch l = PlayLong(dir_, data, Url(*server),
                  kOpenBoard + "+1 report\n+0.1 bot on\n+0.1 press Watch1\n+3 hold\n+0.5 release\n+1 hold\n"
                               "wait gameover 600\n+0.2 report\n+3 report\n+0.1 bot off\n+0.1 press CloseLeaderboard\n"
                               "+0.5 report\nquit\n");
  ASSERT_EQ(l.reports.size(), 5u) << l.err;
  const json &before = l.reports[0], &crashed = l.reports[1], &back = l.reports[2], &after = l.reports[3];
  EXPECT_TRUE(crashed["watch"]["watching"]) << crashed["watch"];
  EXPECT_EQ(crashed["screen"], "gameover");
  EXPECT_EQ(crashed["score"], rivals[0]) << "the watched run's own crash";
  EXPECT_FALSE(back["watch"]["watching"]);
  EXPECT_EQ(back["watch"]["ended"], "crash");
  EXPECT_EQ(back["watch"]["score"], rivals[0]);
  EXPECT_EQ(back["watch"]["board_score"], rivals[0]);
  EXPECT_EQ(back["watch"]["watched"], 1);
  ASSERT_TRUE(back["leaderboard"]["screen"].is_object()) << "the board is back";
  EXPECT_EQ(back["leaderboard"]["screen"]["top"].size(), 4u);
  EXPECT_TRUE(back["menu_open"]) << "beneath it, the player's game as a fresh start leaves it";
  // Nothing of the player's moved: their figures, ads, submissions; nothing sent.
  for (const char* key : {"best_score", "gems", "games_played", "current_car", "ads"})
    EXPECT_EQ(after[key], before[key]) << key;
  EXPECT_EQ(after["leaderboard"]["submissions"], before["leaderboard"]["submissions"]);
  EXPECT_EQ(after["leaderboard"]["pending"], 0);
  EXPECT_EQ(Count(l.err, "Watch: playing the run "), 1);
  const json stored = StoredSettings(data);
  EXPECT_EQ(stored.value("BestScore", ""), std::to_string(before["best_score"].get<int>()));
  EXPECT_EQ(stored.value("Gems", "0"), std::to_string(before["gems"].get<int>()));
  EXPECT_EQ(stored.value("GamePlayedCount", ""), std::to_string(before["games_played"].get<int>()));
  EXPECT_EQ(Get(c, "/v1/leaderboards/all_time?limit=10").body, board_before) << "the watched run was never sent";

  // From the weekly tab, a tap on the screen stops the watch and brings that tab back.
  Launch tapped = PlayLong(dir_, data, Url(*server),
                       kOpenBoard + "+0.5 press ShowWeekly\n+1 press Watch2\n+3 report\n+0.5 tap 0.5 0.5\n+2 report\n"
                                    "+0.1 press CloseLeaderboard\nquit\n");
  ASSERT_EQ(tapped.reports.size(), 3u) << tapped.err;
  EXPECT_TRUE(tapped.reports[0]["watch"]["watching"]);
  EXPECT_EQ(tapped.reports[0]["screen"], "gameplay");
  const json& stopped = tapped.reports[1];
  EXPECT_FALSE(stopped["watch"]["watching"]);
  EXPECT_EQ(stopped["watch"]["ended"], "tap");
  EXPECT_TRUE(stopped["watch"]["score"].is_null()) << "stopped before its crash";
  EXPECT_EQ(stopped["watch"]["board_score"], rivals[1]);
  ASSERT_TRUE(stopped["leaderboard"]["screen"].is_object());
  EXPECT_EQ(stopped["leaderboard"]["screen"]["tab"], "weekly");
}

// Forwards to the server, with the replays it sends changed on the way.
class ReplayProxy {
 public:
  ReplayProxy(int target, std::function<void(json&)> change) : target_(target), change_(std::move(change)) {
    svr_.Get(".*", [this](const httplib::Request& req, httplib::Response& res) { Forward(req, res); });
    svr_.Post(".*", [this](const httplib::Request& req, httplib::Response& res) { Forward(req, res); });
    port_ = svr_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { svr_.listen_after_bind(); });
    while (!svr_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~ReplayProxy() {
    svr_.stop();
    thread_.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  void Forward(const httplib::Request& req, httplib::Response& res) {
    httplib::Client c("127.0.0.1", target_);
    httplib::Headers h;
    if (req.has_header("Authorization")) h.emplace("Authorization", req.get_header_value("Authorization"));
    auto r = req.method == "GET" ? c.Get(req.target, h) : c.Post(req.target, h, req.body, "application/json");
    if (!r) {
      res.status = 502;
      return;
    }
    std::string body = r->body;
    if (req.path.find("/replay") != std::string::npos && r->status == 200) {
      json j = json::parse(body);
      change_(j);
      body = j.dump();
    }
    res.status = r->status;
    res.set_content(body, "application/json");
  }
  httplib::Server svr_;
  int target_, port_ = 0;
  std::function<void(json&)> change_;
  std::thread thread_;
};

TEST_P(WatchTest, ATamperedOrOversizedReplayIsRefusedWithOneLineAndNoWatch) {
  auto server = StartServer();
  FillBoard(*server, 1);
  struct Case {
    const char* name;
    std::function<void(json&)> change;
  } cases[] = {
      {"the bot", [](json& j) { j["replay"] = j["replay"].get<std::string>() + "45 bot on\n"; }},
      {"a tap on a button", [](json& j) { j["replay"] = "0.5 press PlayGame\n2 tap 0.9 0.1\n"; }},
      {"garbage", [](json& j) { j["replay"] = "\x7f" "ELF\x02\x01\x01"; }},
      {"oversized", [](json& j) {
         std::string big = "0.5 press PlayGame\n";
         for (int i = 0; i < 200001; ++i) big += "+0.01 hold\n+0.01 release\n";
         j["replay"] = big;
       }},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReplayProxy proxy(server->port(), c.change);
    Launch l = PlayLong(dir_, dir_ / ("case" + std::to_string(++n)), proxy.url(), kOpenBoard + "+1 press Watch1\n+3 report\n+0.1 press CloseLeaderboard\nquit\n");
    ASSERT_EQ(l.reports.size(), 2u) << l.err;
    const json& r = l.reports[0];
    EXPECT_EQ(r["watch"]["watched"], 0);
    EXPECT_FALSE(r["watch"]["watching"]);
    ASSERT_TRUE(r["leaderboard"]["screen"].is_object()) << "the board stays up";
    EXPECT_EQ(Count(l.err, "Watch: "), 1) << l.err;
    EXPECT_TRUE(r["leaderboard"]["screen"]["status"] == "THAT RUN CANNOT BE PLAYED BACK" ||
                r["leaderboard"]["screen"]["status"] == "COULD NOT LOAD THAT RUN")
        << r["leaderboard"]["screen"];
  }
}

INSTANTIATE_TEST_SUITE_P(Db, WatchTest, ::testing::Values(Backend::kSqlite, Backend::kPostgres), ParamName);

}  // namespace
}  // namespace zt::test

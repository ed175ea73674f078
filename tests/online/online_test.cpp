// The game online, end to end: the real zigtail binary, headless, against a real
// zigtail-server on loopback (on SQLite and on PostgreSQL), sometimes through a proxy
// the test can turn against it.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "online/launch.h"
#include "server/server_test.h"

namespace zt::test {
namespace {

// Play into the wall at once (score 0), then Restart and drive the bot's seed-3 run by
// its touches: the second run, on the server's fixed seed 3, makes a new best.
std::string TwoRunsScript() {
  std::string s = "0.5 press PlayGame\n+1.2 hold\nwait gameover 30\n+0.1 release\n+1.5 press Restart\n";
  std::istringstream fixture(ReadAll(fs::path(ZT_SOURCE_DIR) / "tests/server/fixtures/bot_seed_3.txt"));
  double prev = 0;
  bool first = true;
  for (std::string line; std::getline(fixture, line);) {
    if (line.empty() || line[0] == '#') continue;
    double t = std::stod(line);
    std::string action = line.substr(line.find(' ') + 1);
    if (first) {  // the fixture's own Play: its car starts 1 s after it, a restarted one 0.7 s after
      first = false;
      prev = t + 1.0167 - 0.7;
      continue;
    }
    s += "+" + std::to_string(t - prev) + " " + action + "\n";
    prev = t;
  }
  // Its last touch holds the car into a wall, whenever the run met one before.
  return s + "+30 report\nquit\n";
}

json Board(ServerProcess& server) {
  httplib::Client c = server.Client();
  return Get(c, "/v1/leaderboards/all_time?limit=10").body;
}

// Forwards to the real server, or answers 503 to every result while `refuse` holds.
class Proxy {
 public:
  /// On `port`, or a free one when 0.
  explicit Proxy(int target, int port = 0) : target_(target) {
    auto forward = [this](const httplib::Request& req, httplib::Response& res) {
      if (refuse && req.path.find("/result") != std::string::npos) {
        res.status = 503;
        res.set_content(R"({"error":"unavailable"})", "application/json");
        return;
      }
      httplib::Client c("127.0.0.1", target_);
      httplib::Headers h;
      if (req.has_header("Authorization")) h.emplace("Authorization", req.get_header_value("Authorization"));
      auto r = req.method == "GET" ? c.Get(req.target, h) : c.Post(req.target, h, req.body, "application/json");
      if (!r) {
        res.status = 502;
        return;
      }
      res.status = r->status;
      res.set_content(r->body, "application/json");
    };
    svr_.Get(".*", forward);
    svr_.Post(".*", forward);
    port_ = port;
    if (port == 0) port_ = svr_.bind_to_any_port("127.0.0.1");
    else if (!svr_.bind_to_port("127.0.0.1", port)) throw std::runtime_error("port taken");
    thread_ = std::thread([this] { svr_.listen_after_bind(); });
    while (!svr_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~Proxy() {
    svr_.stop();
    thread_.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  int port() const { return port_; }
  std::atomic<bool> refuse{false};

 private:
  httplib::Server svr_;
  int target_, port_ = 0;
  std::thread thread_;
};

class OnlineTest : public ServerTest {};

TEST_P(OnlineTest, ANewBestOfARestartedRunIsProvenAndOnTheBoardWithItsScoreAndTheSecretStaysInItsFile) {
  auto server = Start();
  const std::string url = "http://127.0.0.1:" + std::to_string(server->port());
  const fs::path data = dir_ / "game";
  // A folder that has seen games, holds gems and drives another car: the server replays on
  // a fresh one, and the run must not care.
  Play(dir_, data, "", "0.5 press PlayGame\n+1.2 hold\nwait gameover 30\nquit\n");
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((data / "settings.db").c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db,
                           "insert or replace into settings values('Gems', 500), ('Blue_buyed', 1),"
                           " ('currentCar', 'blue'), ('GamePlayedCount', 40)",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
  }
  Launch l = Play(dir_, data, url, TwoRunsScript());
  const json& end = l.reports.at(0);
  ASSERT_EQ(end["screen"], "gameover");
  const int64_t score = end["score"];
  ASSERT_GT(score, 0);
  EXPECT_EQ(end["best_score"], score);
  EXPECT_EQ(end["current_car"], "blue");
  EXPECT_NE(l.err.find("Signed in to the leaderboard server"), std::string::npos) << l.err;
  EXPECT_NE(l.err.find("The server verified the run's score"), std::string::npos) << l.err;

  json board = Board(*server);
  ASSERT_EQ(board["entries"].size(), 1u) << board.dump();
  EXPECT_EQ(board["entries"][0]["score"], score);
  EXPECT_EQ(board["entries"][0]["name"].get<std::string>().rfind("Driver ", 0), 0u);
  EXPECT_TRUE(fs::is_empty(data / "pending_results"));

  // The account: the player's alone, and never in the report or the log.
  struct stat st{};
  ASSERT_EQ(::stat((data / "online_account.json").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const json account = json::parse(ReadAll(data / "online_account.json"))[url];
  const std::string secret = account["secret"];
  ASSERT_FALSE(secret.empty());
  EXPECT_EQ(l.err.find(secret), std::string::npos);
  for (const json& r : l.reports) EXPECT_EQ(r.dump().find(secret), std::string::npos);
  EXPECT_EQ(server->log().find(secret), std::string::npos);

  // The next launch signs the same player in and knows its rank.
  Launch again = Play(dir_, data, url, "report\nquit\n");
  EXPECT_EQ(again.last()["leaderboard"]["online_rank"], 1);
  EXPECT_EQ(json::parse(ReadAll(data / "online_account.json"))[url]["player_id"], account["player_id"]);
}

TEST_P(OnlineTest, AResultTheServerCannotTakeIsKeptThroughAnOutageAndArrivesAfterARelaunch) {
  auto server = Start();
  const fs::path data = dir_ / "game";
  const std::string script = TwoRunsScript();
  int64_t score = 0;
  std::string url;
  int port = 0;
  {
    Proxy proxy(server->port());
    url = proxy.url();
    port = proxy.port();
    proxy.refuse = true;
    Launch l = Play(dir_, data, url, script);
    score = l.reports.at(0)["score"];
    ASSERT_GT(score, 0);
  }
  ASSERT_EQ(std::distance(fs::directory_iterator(data / "pending_results"), fs::directory_iterator()), 1);

  // Nothing listens there now: the game plays as it does offline, and the result stays kept.
  const std::string dead = url;
  Launch offline = Play(dir_, dir_ / "offline", "", script);
  Launch down = Play(dir_, data, dead, "0.5 press PlayGame\n+1.2 hold\nwait gameover 30\nreport\nquit\n");
  EXPECT_EQ(down.reports.at(0)["leaderboard"]["pending"], 1);
  EXPECT_TRUE(down.reports.at(0)["leaderboard"]["online_rank"].is_null());
  EXPECT_NE(down.err.find("Unable to sign in to the leaderboard server"), std::string::npos) << down.err;
  Launch down_same = Play(dir_, dir_ / "down", dead, script);
  EXPECT_EQ(down_same.reports.at(0)["score"], offline.reports.at(0)["score"]);
  EXPECT_EQ(down_same.reports.at(0)["state_hash"], offline.reports.at(0)["state_hash"]);

  EXPECT_TRUE(Board(*server)["entries"].empty());
  Proxy again(server->port(), port);  // the server is back where it was
  Launch back = Play(dir_, data, url, "quit\n");
  json board = Board(*server);
  ASSERT_EQ(board["entries"].size(), 1u) << back.err;
  EXPECT_EQ(board["entries"][0]["score"], score);
  EXPECT_TRUE(fs::is_empty(data / "pending_results"));
}

TEST_P(OnlineTest, ATamperedKeptResultIsRefusedWithTheServersReasonAndDropped) {
  auto server = Start();
  const fs::path data = dir_ / "game";
  Proxy proxy(server->port());
  proxy.refuse = true;
  Play(dir_, data, proxy.url(), TwoRunsScript());
  proxy.refuse = false;
  fs::path kept = fs::directory_iterator(data / "pending_results")->path();
  json result = json::parse(ReadAll(kept));
  result["score"] = result["score"].get<int64_t>() + 10;
  std::ofstream(kept, std::ios::trunc) << result.dump();

  Launch l = Play(dir_, data, proxy.url(), "quit\n");
  EXPECT_NE(l.err.find("The server refused the run's result: the replay ends with a score of"), std::string::npos)
      << l.err;
  EXPECT_TRUE(fs::is_empty(data / "pending_results"));
  EXPECT_TRUE(Board(*server)["entries"].empty());
}

TEST_P(OnlineTest, BotRunsAreNeverSent) {
  auto server = Start();
  Launch l = Play(dir_, dir_ / "game", "http://127.0.0.1:" + std::to_string(server->port()),
                  "0.5 press PlayGame\nbot on\n20 bot off\n+0 hold\nwait gameover 60\nreport\nquit\n");
  ASSERT_GT(l.reports.at(0)["score"].get<int>(), 0);
  EXPECT_EQ(l.reports.at(0)["leaderboard"]["pending"], 0);
  EXPECT_TRUE(Board(*server)["entries"].empty());
}

// The leaderboard button opens the board online as offline: its close button is there to
// press (a script's press of a hidden button stops the game), and the two boards differ.
TEST_P(OnlineTest, TheBoardOpensOnlineAndMarkedOfflineWithoutTheServer) {
  auto server = Start();
  const std::string url = "http://127.0.0.1:" + std::to_string(server->port());
  const std::string open = "0.5 press PlayGame\n+1.2 hold\nwait gameover 30\n+0.1 release\n+1.5 press ShowLeaderboard\n";
  Play(dir_, dir_ / "online", url, TwoRunsScript());
  Launch on = Play(dir_, dir_ / "online", url, open + "+1 press CloseLeaderboard\nreport\nquit\n");
  EXPECT_EQ(on.last()["leaderboard"]["online_rank"], 1);
  Launch off = Play(dir_, dir_ / "offline", "http://127.0.0.1:1", open + "+1 press CloseLeaderboard\nquit\n");
  EXPECT_TRUE(off.last()["leaderboard"]["online_rank"].is_null());

#ifdef ZIGTAIL_HAS_FRONTEND  // pictures need the drawing code
  auto shot = [&](const std::string& services, const fs::path& data, const std::string& name) {
    std::ofstream(dir_ / (name + ".txt")) << open;
    const fs::path png = dir_ / (name + ".png");
    const std::string cmd = std::string(ZT_BINARY_DIR) + "/zigtail --screenshot " + png.string() +
                            " --at 8 --size 540x960 --assets " + Assets() + " --data-dir " + data.string() +
                            " --input " + (dir_ / (name + ".txt")).string() + " --services " + services;
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    return ReadAll(png);
  };
  const std::string online = shot(url, dir_ / "online", "online");
  const std::string offline = shot("http://127.0.0.1:1", dir_ / "online", "offline");
  ASSERT_FALSE(online.empty());
  ASSERT_FALSE(offline.empty());
  EXPECT_NE(online, offline);
#endif
}

INSTANTIATE_TEST_SUITE_P(Db, OnlineTest, ::testing::Values(Backend::kSqlite, Backend::kPostgres), ParamName);

}  // namespace
}  // namespace zt::test

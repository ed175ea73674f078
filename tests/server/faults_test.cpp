// Nothing answered 200 is lost: a server killed mid-stream, a database restarted under
// load, and several servers sharing one PostgreSQL.
#include <atomic>
#include <future>
#include <mutex>
#include <set>
#include <thread>

#include "server/server_test.h"

namespace zt::test {
namespace {

// The backends are chosen per suite, so the cases that need PostgreSQL sit in a suite of their
// own, instantiated for it alone.
class PostgresTest : public ServerTest {};

// Sends one result per player in turn, each until it is answered (a bounded number of
// tries); collects the runs answered 200.
struct Stream {
  // Guards acked while the sender thread runs. The two atomics are used by both threads without
  // it.
  std::mutex mu;
  std::vector<std::pair<Player, std::string>> acked;
  // Counts the players dealt with, whether or not their result was accepted, so it can run ahead
  // of acked.
  std::atomic<int> sent{0};
  std::atomic<bool> stop{false};
};

// The port is asked for and a new connection made on every try, so nothing is kept from a server
// that has gone. A try whose answer was lost may have been stored; sending the same result again
// is then answered 200, so repeating is harmless. Once stop is set, the remaining players are
// passed over without a request.
void SendAll(const std::function<int()>& port, const std::vector<std::pair<Player, RunId>>& work, const Replay& r,
             Stream& s, int tries) {
  for (const auto& [player, run] : work) {
    for (int t = 0; t < tries && !s.stop; ++t) {
      httplib::Client c("127.0.0.1", port());
      c.set_connection_timeout(2);
      c.set_read_timeout(10);
      Answer a = SendResult(c, player, run.id, r.score, r.text);
      if (a.status == 200) {
        std::lock_guard lock(s.mu);
        s.acked.emplace_back(player, run.id);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ++s.sent;
  }
}

// Reads acked without the lock, so the sender must have been joined first. With n=0 the board
// query asks for the player without neighbours.
void ExpectAllStored(httplib::Client& c, Stream& s) {
  for (const auto& [player, run_id] : s.acked) {
    EXPECT_EQ(Get(c, "/v1/runs/" + run_id + "/replay").status, 200) << run_id;
    EXPECT_TRUE(Get(c, "/v1/leaderboards/all_time/around/" + player.id + "?n=0").body["rank"].is_number()) << player.id;
  }
}

std::vector<std::pair<Player, RunId>> Players(httplib::Client& c, int n) {
  std::vector<std::pair<Player, RunId>> out;
  for (int i = 0; i < n; ++i) {
    Player p = NewPlayer(c, "Driver " + std::to_string(i));
    out.emplace_back(p, NewRun(c, p));
  }
  return out;
}

TEST_P(ServerTest, AKilledServerKeepsEveryResultItAcknowledged) {
  // A rate of 0 switches off the limit per address, which would otherwise refuse results sent from
  // this one machine.
  const std::vector<std::string> flags = {"--allow-fast-runs", "--fixed-seed", "3", "--rate-per-address", "0"};
  auto server = Start(flags);
  auto c = server->Client();
  auto work = Players(c, 24);
  Replay r = FixtureReplay("straight_into_wall.txt", 3);
  Stream s;
  std::atomic<int> port{server->port()};
  // One try per player: a result cut off by the kill must not be repeated and so appear
  // acknowledged.
  std::thread sender([&] { SendAll([&] { return port.load(); }, work, r, s, 1); });
  // Waits up to 15 s for 8 of the 24 results, so the kill falls while others are still to be sent.
  for (int i = 0; i < 1500 && s.sent < 8; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  server->Kill9();
  // Set before the join, so that the sender does not go on trying a dead server for the remaining
  // players.
  s.stop = true;
  sender.join();
  // Without a few acknowledged results the check after the restart would prove nothing.
  ASSERT_GE(s.acked.size(), 4u);
  server = Start(flags, "restarted");
  auto again = server->Client();
  ExpectAllStored(again, s);
  // A result stored just before the kill, whose answer never left, may be there too.
  EXPECT_GE(Get(again, "/v1/leaderboards/all_time?limit=100").body["entries"].size(), s.acked.size());
}

TEST_P(PostgresTest, TwoServersOnOneDatabaseSeeEveryScoreAndTokens) {
  auto one = Start({"--allow-fast-runs", "--fixed-seed", "3"}, "one");
  auto two = Start({"--allow-fast-runs", "--fixed-seed", "3"}, "two");
  auto c1 = one->Client(), c2 = two->Client();
  Replay r = FixtureReplay("straight_into_wall.txt", 3);
  Player a = NewPlayer(c1, "On one");
  Player b = NewPlayer(c2, "On two");
  // A token from one server is good on the other: they share the key, not a session.
  RunId ra = NewRun(c2, a);
  ASSERT_EQ(SendResult(c1, a, ra.id, r.score, r.text).status, 200);
  RunId rb = NewRun(c1, b);
  ASSERT_EQ(SendResult(c2, b, rb.id, r.score, r.text).status, 200);
  for (httplib::Client* c : {&c1, &c2}) {
    Answer board = Get(*c, "/v1/leaderboards/all_time");
    ASSERT_EQ(board.body["entries"].size(), 2u);
    // The scores are equal, and the run handed out first leads on both servers.
    EXPECT_EQ(board.body["entries"][0]["name"], "On one");
    EXPECT_EQ(board.body["entries"][1]["name"], "On two");
  }
  // One result per run, whichever server is asked.
  EXPECT_EQ(SendResult(c2, a, ra.id, r.score + 1, r.text).status, 409);
}

TEST_P(PostgresTest, TheServerReconnectsAfterTheDatabaseRestartsAndLosesNothing) {
  auto server = Start({"--allow-fast-runs", "--fixed-seed", "3", "--rate-per-address", "0"});
  auto c = server->Client();
  auto work = Players(c, 20);
  Replay r = FixtureReplay("straight_into_wall.txt", 3);
  Stream s;
  const int port = server->port();
  // A hundred tries with 100 ms after each give every player at least 10 s to outlast the restart.
  std::thread sender([&] { SendAll([port] { return port; }, work, r, s, 100); });
  for (int i = 0; i < 400 && s.sent < 5; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The cluster is shared by the whole test process, so it must be started again before any other
  // test uses it.
  Postgres::Get().Stop();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  Answer down = Get(c, "/healthz");
  EXPECT_EQ(down.status, 503);
  Postgres::Get().Start();
  // Joined without setting stop, because here every one of the 20 results has to get through.
  sender.join();
  EXPECT_EQ(s.acked.size(), work.size()) << "every result arrives once the database is back";
  ExpectAllStored(c, s);
  EXPECT_EQ(Get(c, "/healthz").status, 200);
}

INSTANTIATE_TEST_SUITE_P(Db, PostgresTest, ::testing::Values(Backend::kPostgres), ParamName);

}  // namespace
}  // namespace zt::test

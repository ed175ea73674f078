// The online client in this process, against a real zigtail-server (both databases) or
// a small hostile one: the boards by kind, a top run's replay, renaming, the server's
// Retry-After, and the loop turned by the frame where there are no threads.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "clients/local_game_services.h"
#include "clients/online_game_services.h"
#include "platform/threads.h"
#include "server/server_options.h"
#include "online/launch.h"
#include "server/server_test.h"

namespace zt::test {
namespace {

using Clock = std::chrono::steady_clock;
using Online = OnlineGameServices;

// The frame thread as the game has it: a queue of posted work, and Poll once a frame.
struct Frames {
  // Guards posted and lines, which other threads may append to; client and each_frame are touched
  // on the frame thread alone.
  std::mutex m;
  std::vector<std::function<void()>> posted;
  std::vector<std::string> lines;
  Online* client = nullptr;
  std::function<void()> each_frame;

  // The returned function holds this object's address, so Frames has to outlive the client and any
  // thread that posts.
  Online::PostFn post() {
    return [this](std::function<void()> fn) {
      std::lock_guard lock(m);
      posted.push_back(std::move(fn));
    };
  }
  Online::LogFn log() {
    return [this](std::string_view line) {
      std::lock_guard lock(m);
      lines.emplace_back(line);
    };
  }
  void Frame() {
    std::vector<std::function<void()>> now;
    {
      std::lock_guard lock(m);
      // The queue is taken out under the lock and run after it is released. A callback can
      // therefore post again without locking m twice, and what it posts waits for the next frame.
      now.swap(posted);
    }
    // Answers are delivered before Poll, so the client polls with their results already in place.
    for (auto& fn : now) fn();
    if (each_frame) each_frame();
    if (client) client->Poll();
  }
  template <class Pred>
  bool Until(Pred done, double seconds = 15) {
    // The condition is looked at after each frame, on this thread, so at least one frame is turned
    // even if it already holds. False means the time ran out.
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) {
      Frame();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }
  std::string log_text() {
    std::lock_guard lock(m);
    std::string all;
    for (auto& l : lines) all += l + "\n";
    return all;
  }
};



// A client of `url` keeping its files in `data`, on the frames' thread.
struct Game {
  // Builds the client on the given transport, or on a real HTTP one when t is null. A constructor
  // cannot use ASSERT, so a transport that cannot be made is thrown as an exception and fails the
  // test.
  Game(Frames& f, const std::string& url, const fs::path& data, std::unique_ptr<HttpTransport> t = nullptr)
      : frames(f), local({}, f.post()) {
    OnlineGameServicesSettings s;
    s.url = url;
    s.data_dir = data.string();
    s.game_version = Version();
    s.timeout_seconds = 5;
    std::string error;
    if (!t) t = MakeHttpTransport(url, s.timeout_seconds, &error);
    if (!t) throw std::runtime_error(error);
    client = std::make_unique<Online>(s, local, f.post(), f.log(), std::move(t));
    // From here Frame polls this client. Frames has room for one, so two Games on the same Frames
    // must follow each other, as the first and the reopened game do below.
    f.client = client.get();
  }
  ~Game() {
    client.reset();
    // Without this a later Frame would poll a destroyed client.
    frames.client = nullptr;
  }
  bool SignIn() {
    // -1 means no answer yet, 0 refused and 1 signed in, so a timeout and a refusal both return
    // false but waiting ends on either answer.
    int ok = -1;
    client->Authenticate([&](bool s) { ok = s; });
    return frames.Until([&] { return ok != -1; }) && ok == 1;
  }
  // Drives one run on the server's seed and reports `score`, as the game does at a new best.
  void ReportRun(const std::string& replay, int64_t score) {
    // A failed ASSERT here leaves only this helper, not the test that called it; the callers go on
    // to wait for pending() to reach 0.
    ASSERT_TRUE(frames.Until([&] { return client->RunSeedReady(); }));
    ASSERT_TRUE(client->TakeRunSeed());
    // Set before the score is reported, so the replay text is there when the client asks for it.
    // The lambda keeps its own copy of the text.
    client->current_replay = [replay] { return std::optional<std::string>(replay); };
    client->ReportScore(score, "board", nullptr);
  }
  // Asks for the board, then turns frames until it is no longer loading. The status is left to the
  // caller to check, since an unsuccessful load also ends the wait.
  Online::Board Board(BoardKind kind) {
    client->RequestBoard(kind);
    EXPECT_TRUE(frames.Until([&] { return client->board().status != Online::Board::kLoading; }));
    return client->board();
  }
  // Works like Board and returns a copy, which the next request cannot change.
  Online::ReplayDownload Replay(const std::string& run_id) {
    client->RequestReplay(run_id);
    EXPECT_TRUE(frames.Until([&] { return client->replay().status != Online::ReplayDownload::kLoading; }));
    return client->replay();
  }
  std::pair<bool, std::string> Rename(const std::string& name) {
    // Empty until the callback runs, which tells a missing answer apart from a refusal: a refusal
    // carries the client's message, a timeout gives "no answer".
    std::optional<std::pair<bool, std::string>> got;
    client->Rename(name, [&](bool ok, std::string message) { got.emplace(ok, std::move(message)); });
    EXPECT_TRUE(frames.Until([&] { return got.has_value(); }));
    return got.value_or(std::make_pair(false, std::string("no answer")));
  }
  Frames& frames;
  LocalGameServices local;
  std::unique_ptr<Online> client;
};

class ClientTest : public ServerTest {};

// The rivals talk to the server directly over HTTP, while the player goes through the client, so
// the boards it shows are checked against runs it did not send itself.
TEST_P(ClientTest, TheBoardsShowTheTopAndThePlayersPlaceItsRunsCanBeWatchedAndThePlayerRenamed) {
  auto server = Start();
  const std::string url = "http://127.0.0.1:" + std::to_string(server->port());
  auto c = server->Client();
  Replay wall = FixtureReplay("straight_into_wall.txt", 3);
  // Eleven earlier runs of the same score: the client's own comes twelfth (ties go to the earlier run).
  std::vector<std::string> runs;
  for (int i = 0; i < 11; ++i) {
    Player p = NewPlayer(c, "Rival " + std::to_string(i + 1));
    RunId run = NewRun(c, p);
    ASSERT_EQ(SendResult(c, p, run.id, wall.score, wall.text).status, 200);
    runs.push_back(run.id);
  }
  Frames frames;
  const fs::path data = dir_ / "game";
  {
    Game game(frames, url, data);
    EXPECT_EQ(game.client->playerName(), "");  // no sign-in yet
    ASSERT_TRUE(game.SignIn()) << frames.log_text();
    const std::string first_name = game.client->playerName();
    EXPECT_EQ(first_name.rfind("Driver ", 0), 0u) << first_name;
    game.ReportRun(wall.text, wall.score);
    // The kept result has to be delivered before the boards are asked for, or the player's row
    // could be absent from them.
    ASSERT_TRUE(frames.Until([&] { return game.client->pending() == 0; })) << frames.log_text();

    for (BoardKind kind : {BoardKind::kAllTime, BoardKind::kWeekly}) {
      Online::Board b = game.Board(kind);
      EXPECT_EQ(b.kind, kind);
      ASSERT_EQ(b.status, Online::Board::kOnline);
      ASSERT_EQ(b.rows.size(), 12u);  // the top 10, then 11 and the player's 12 (no one below)
      for (size_t i = 0; i < 11; ++i) {
        EXPECT_EQ(b.rows[i].rank, static_cast<int64_t>(i + 1));
        EXPECT_EQ(b.rows[i].run_id, runs[i]);
        EXPECT_FALSE(b.rows[i].mine);
      }
      EXPECT_EQ(b.rows[11].rank, 12);
      EXPECT_EQ(b.rows[11].name, first_name);
      EXPECT_TRUE(b.rows[11].mine);
    }
    EXPECT_EQ(game.client->online_rank(), 12);

    Online::ReplayDownload r = game.Replay(runs[0]);
    ASSERT_EQ(r.status, Online::ReplayDownload::kReady) << r.error;
    EXPECT_EQ(r.run_id, runs[0]);
    EXPECT_EQ(r.seed, 3u);
    EXPECT_EQ(r.score, wall.score);
    EXPECT_EQ(r.replay, wall.text);
    EXPECT_EQ(r.game_version, Version());
    // Shaped like a run id but unknown to the server, so the request is made and the error text
    // comes back through the client.
    const Online::ReplayDownload unknown = game.Replay(std::string(32, 'a'));
    EXPECT_EQ(unknown.status, Online::ReplayDownload::kFailed);
    EXPECT_EQ(unknown.error, "no verified run with this id");
    game.client->RequestReplay("../players");  // never becomes a path
    // Read without turning a frame: the refusal has to be there as soon as RequestReplay returns.
    EXPECT_EQ(game.client->replay().status, Online::ReplayDownload::kFailed);

    // A name of spaces alone is refused, and byte 0xff can never occur in valid UTF-8. Neither
    // attempt may change the name held by the client, while "  Zed  " is accepted with its outer
    // spaces removed.
    EXPECT_EQ(game.Rename("   "), std::make_pair(false, std::string("a name is 1 to 24 printable characters")));
    EXPECT_EQ(game.Rename("bad \xff name").first, false);
    EXPECT_EQ(game.client->playerName(), first_name);
    EXPECT_EQ(game.Rename("  Zed  "), std::make_pair(true, std::string("Zed")));
    EXPECT_EQ(game.client->playerName(), "Zed");
    EXPECT_EQ(game.Board(BoardKind::kAllTime).rows.at(11).name, "Zed");
  }
  // The name is kept with the account, which stays the player's alone.
  struct stat st{};
  ASSERT_EQ(::stat((data / "online_account.json").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The file holds one account for each server address, so the entry is looked up by url.
  const json account = json::parse(ReadAll(data / "online_account.json"))[url];
  EXPECT_EQ(account["name"], "Zed");
  // The secret must not appear in any line the client logged.
  EXPECT_EQ(frames.log_text().find(account["secret"].get<std::string>()), std::string::npos);
  // A second client on the same data folder, with no SignIn call: the name can only come from the
  // file the first one left.
  Game again(frames, url, data);
  EXPECT_EQ(again.client->playerName(), "Zed");  // before any sign-in
}

// A page has no threads: the frame starts each request and its answer comes by callback,
// later, between frames. This transport does that natively (a helper thread stands in for
// the browser's network, the answer is handed to the frame's queue).
class CallbackTransport : public HttpTransport {
 public:
  CallbackTransport(std::unique_ptr<HttpTransport> real, Frames& frames) : real_(std::move(real)), frames_(frames) {}
  // The helper threads use real_, so they are joined here, before the members are destroyed.
  ~CallbackTransport() override {
    for (auto& t : threads_) t.join();
  }
  // This is the blocking form of a request. On a transport that answers by callback the client
  // must use Start instead, so any call is recorded as a failure.
  HttpAnswer Send(const std::string&, const std::string&, const std::string&, const std::string&) override {
    ADD_FAILURE() << "a request blocked the frame";
    return {};
  }
  void Start(const HttpRequest& r, std::function<void(HttpAnswer)> done) override {
    ++started;
    auto post = frames_.post();
    // The thread keeps no hold on `done`: the client's state is let go on the frame thread.
    threads_.emplace_back([this, r, done = std::move(done), post]() mutable {
      HttpAnswer a = real_->Send(r.method, r.path, r.body, r.bearer);
      post([done = std::move(done), a] { done(a); });
    });
  }
  bool answers_by_callback() const override { return true; }
  std::atomic<int> started{0};

 private:
  std::unique_ptr<HttpTransport> real_;
  Frames& frames_;
  std::vector<std::thread> threads_;
};

TEST_P(ClientTest, WithoutThreadsTheFrameStartsEachRequestAndTheAnswersComeBetweenFrames) {
  auto server = Start();
  const std::string url = "http://127.0.0.1:" + std::to_string(server->port());
  Replay wall = FixtureReplay("straight_into_wall.txt", 3);
  // Up while the transport and the client are built, and down again before sign-in, so the client
  // has to settle how it works at construction.
  single_threaded = true;
  Frames frames;
  std::string error;
  auto transport = std::make_unique<CallbackTransport>(MakeHttpTransport(url, 5, &error), frames);
  // Ownership moves into the client, so this pointer is good only while game lives, inside the
  // block below.
  CallbackTransport* seen = transport.get();
  {
    Game game(frames, url, dir_ / "game", std::move(transport));
    single_threaded = false;
    int signed_in = -1;
    game.client->Authenticate([&](bool ok) { signed_in = ok; });
    // For 100 ms no frame is turned. A client that sent requests by itself would have raised the
    // started count by then.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(seen->started, 0);  // nothing moves between frames but answers
    ASSERT_TRUE(frames.Until([&] { return signed_in != -1; }));
    EXPECT_EQ(signed_in, 1) << frames.log_text();
    game.ReportRun(wall.text, wall.score);
    ASSERT_TRUE(frames.Until([&] { return game.client->pending() == 0; })) << frames.log_text();
    Online::Board b = game.Board(BoardKind::kAllTime);
    ASSERT_EQ(b.status, Online::Board::kOnline);
    ASSERT_EQ(b.rows.size(), 1u);
    EXPECT_TRUE(b.rows[0].mine);
    EXPECT_EQ(b.rows[0].score, wall.score);
  }
  single_threaded = false;
}

// Every TEST_P above runs twice, once on each database.
INSTANTIATE_TEST_SUITE_P(Db, ClientTest, ::testing::Values(Backend::kSqlite, Backend::kPostgres), ParamName);

TEST(OnlineClient, ItsReplayLimitsAreTheServers) {
  // The client's constants are separate from the server's defaults. If one side is changed alone,
  // the client could refuse a replay that the server had accepted.
  EXPECT_EQ(Online::kMaxReplayBytes, server::ServerOptions{}.max_body);
  EXPECT_EQ(Online::kMaxReplayActions, server::ReplayLimits{}.max_actions);
}

TEST(OnlineClient, RetryAfterIsTakenInSecondsAndCapped) {
  // Whole seconds are taken, with spaces around them allowed, and anything above 300 becomes 300:
  // 301 gives 300, and so does a number too long for a 64-bit integer, which must not overflow. A
  // sign, a fraction, a date or no text gives no value, which differs from 0.
  const std::pair<const char*, std::optional<int>> cases[] = {
      {"3", 3}, {" 12 ", 12}, {"0", 0}, {"300", 300}, {"301", 300}, {"99999999999999999999", 300},
      {"", std::nullopt}, {"-1", std::nullopt}, {"1.5", std::nullopt}, {"abc", std::nullopt},
      {"Wed, 21 Oct 2026 07:28:00 GMT", std::nullopt},
  };
  for (auto& [value, want] : cases) EXPECT_EQ(RetryAfterSeconds(value), want) << value;
}

// A server of the test's own making: as ours for sign-in and seeds, and `answer` for the rest.
class FakeServer {
 public:
  // The three fixed paths give the client an account, a session token and run r1 on seed 3, so a
  // test needs to supply only the part it is about. The answer function runs on the server's
  // threads, so data it shares with the test needs a lock or a strict order.
  explicit FakeServer(std::function<void(const httplib::Request&, httplib::Response&)> answer) {
    auto reply = [answer](const httplib::Request& q, httplib::Response& r) {
      if (q.path == "/v1/players") r.status = 201, r.set_content(R"({"player_id":"p1","secret":"s1"})", "application/json");
      else if (q.path == "/v1/sessions") r.set_content(R"({"token":"t","expires_in":3600})", "application/json");
      else if (q.path == "/v1/runs") r.status = 201, r.set_content(R"({"run_id":"r1","seed":3})", "application/json");
      else answer(q, r);
    };
    svr_.Get(".*", reply);
    svr_.Post(".*", reply);
    // The system picks a free port, and binding before the thread starts means port_ is known when
    // url() is called. The constructor then waits until the server runs, because stop() has an
    // effect only on a running server.
    port_ = svr_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { svr_.listen_after_bind(); });
    while (!svr_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~FakeServer() {
    // Stopping first makes the listening call return; joining first would wait for ever.
    svr_.stop();
    thread_.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  httplib::Server svr_;
  int port_ = 0;
  std::thread thread_;
};

TEST(OnlineClient, AKeptResultWaitsAsLongAsTheServersRetryAfterSays) {
  // Declared before the server, whose handler refers to them, so they are destroyed after it.
  std::mutex m;
  std::vector<Clock::time_point> tries;
  FakeServer server([&](const httplib::Request& q, httplib::Response& r) {
    // Requests other than a result get 404 and are not counted as tries.
    if (q.path.find("/result") == std::string::npos) return void(r.status = 404);
    std::lock_guard lock(m);
    tries.push_back(Clock::now());
    // The first try is told to come back in 3 seconds and the second is accepted, which brings
    // pending() to 0.
    if (tries.size() == 1) {
      r.status = 503;
      r.set_header("Retry-After", "3");  // longer than the first backoff of 1 s
      r.set_content(R"({"error":"busy"})", "application/json");
    } else {
      r.set_content(R"({"verified_score":1,"rank":1})", "application/json");
    }
  });
  Frames frames;
  Game game(frames, server.url(), FreshDir("online", "retry-after"));
  game.ReportRun("press PlayGame\n", 1);
  ASSERT_TRUE(frames.Until([&] { return game.client->pending() == 0; }, 20)) << frames.log_text();
  std::lock_guard lock(m);
  ASSERT_EQ(tries.size(), 2u);
  // The 100 ms taken off the 3 s allow for timing grain, and the bound is still well above a 1 s
  // backoff. Exactly two tries also means that none was made during the wait.
  EXPECT_GE(tries[1] - tries[0], std::chrono::milliseconds(2900));
}

TEST(OnlineClient, ADownloadedReplayIsRefusedPastTheServersLimits) {
  // The handler sends whatever this holds at the time, so each case sets it before asking and
  // waits for the download to end before the next.
  std::string body;
  FakeServer server([&](const httplib::Request&, httplib::Response& r) { r.set_content(body, "application/json"); });
  Frames frames;
  Game game(frames, server.url(), FreshDir("online", "replays"));
  const std::string id(32, 'b');
  // Builds a well-formed answer, by default for the id that is asked for, so each refused case
  // departs from it in one point. The cases with a negative seed or no replay are written out by
  // hand, since this cannot express them.
  auto answer = [&](const std::string& replay, const std::string& run_id = std::string(32, 'b')) {
    return json{{"run_id", run_id}, {"seed", 3}, {"score", 7}, {"game_version", "v"}, {"replay", replay}}.dump();
  };
  std::string many;
  // The <= makes one action more than the limit.
  for (size_t i = 0; i <= Online::kMaxReplayActions; ++i) many += "+0.1 hold\n";
  std::string at_limit;
  // Exactly the limit. The comment and the blank line added after it must not be counted as
  // actions, or this replay would be refused.
  for (size_t i = 0; i < Online::kMaxReplayActions; ++i) at_limit += "+0 hold\n";
  at_limit += "# a comment is no action\n\n";
  const std::pair<const char*, std::string> refused[] = {
      {"not JSON", "<html>"},
      {"another run", answer("press PlayGame\n", std::string(32, 'c'))},
      {"a negative seed", R"({"run_id":")" + id + R"(","seed":-3,"score":7,"replay":"x"})"},
      {"no replay", R"({"run_id":")" + id + R"(","seed":3,"score":7})"},
      {"a control character", answer("press PlayGame\n\x01")},
      {"too many actions", answer(many)},
      {"too large", answer(std::string(Online::kMaxReplayBytes + 1, 'x'))},
      {"an answer past any limit", std::string(kMaxAnswerBytes + 1, ' ')},
  };
  for (auto& [what, text] : refused) {
    body = text;
    Online::ReplayDownload r = game.Replay(id);
    EXPECT_EQ(r.status, Online::ReplayDownload::kFailed) << what;
    EXPECT_FALSE(r.error.empty()) << what;
    // A refused download must leave no replay text behind that could be played.
    EXPECT_TRUE(r.replay.empty()) << what;
  }
  // The same client, after eight refusals, still accepts a replay at the limit and returns its
  // text unchanged, comment included.
  body = answer(at_limit);
  Online::ReplayDownload r = game.Replay(id);
  ASSERT_EQ(r.status, Online::ReplayDownload::kReady) << r.error;
  EXPECT_EQ(r.replay, at_limit);
  EXPECT_EQ(r.seed, 3u);
  EXPECT_EQ(r.score, 7);
}

}  // namespace
}  // namespace zt::test

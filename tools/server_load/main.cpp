// zigtail-server-load: bounded load on a zigtail-server on this machine (loopback only).
//   record --seed N [--seconds S]          a bot run's replay on stdout, its score on stderr
//   verify-cpu [--seconds S] [--repeat K]  CPU of verifying one run of S seconds, in this process
//   submit --url U [--players P] [--runs R] [--threads T]
//                                          simulated players sending proven results; the server
//                                          must run with --fixed-seed and --allow-fast-runs
//   seed --db postgresql://... --rows N    N players with one best score each, straight in SQL
//   reads --url U [--count N] [--threads T] board reads: median and 99th percentile
// Every command prints one JSON line.
#include <httplib.h>

#include <algorithm>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <functional>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>
#include <thread>

#include "app/game_version.h"
#include "app/session.h"
#include "server/bot_replay.h"
#include "server/replay.h"
#include "server/server_options.h"
#include "server/store.h"

using namespace zt;
using namespace zt::server;
using nlohmann::json;
using Steady = std::chrono::steady_clock;

namespace {

// Flags start at argv[2], after the command name, and are read in pairs: "--seed 7" becomes
// f["--seed"] = "7", dashes included. A last flag with no value is dropped, and a flag given twice
// keeps the later value.
std::map<std::string, std::string> Flags(int argc, char** argv) {
  std::map<std::string, std::string> f;
  for (int i = 2; i + 1 < argc; i += 2) f[argv[i]] = argv[i + 1];
  return f;
}

// Numeric flags all pass through here as doubles, and callers cast them to the type they need. A
// missing flag gives the default d; text that is not a number makes std::stod throw, which main
// turns into exit code 1.
double Num(const std::map<std::string, std::string>& f, const std::string& k, double d) {
  auto it = f.find(k);
  return it == f.end() ? d : std::stod(it->second);
}

// Takes the vector by value so that sorting leaves the caller's samples in their order. An empty
// set gives 0, so a command with no samples still prints its line.
double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  // Rounds to the nearest rank, without interpolating. With 21 samples, p = 0.5 gives 0.5 * 20 +
  // 0.5 = 10.5, so index 10, the middle one; p = 0.99 gives 20.3, so index 20, the slowest.
  size_t i = static_cast<size_t>(p * (v.size() - 1) + 0.5);
  return v[std::min(i, v.size() - 1)];
}

// "http://127.0.0.1:PORT": refuses anything but this machine.
std::unique_ptr<httplib::Client> Connect(const std::string& url) {
  const std::string prefix = "http://";
  if (url.rfind(prefix, 0) != 0) throw std::runtime_error("--url takes http://127.0.0.1:PORT");
  std::string hostport = url.substr(prefix.size());
  std::string host = hostport.substr(0, hostport.rfind(':'));
  if (!IsLoopback(host)) throw std::runtime_error("the load tool drives loopback servers only, not " + host);
  auto c = std::make_unique<httplib::Client>(url);
  c->set_connection_timeout(5);
  c->set_read_timeout(30);
  // One connection serves many requests, so the timings are of requests rather than of TCP
  // handshakes; no-delay keeps small requests from waiting to be merged.
  c->set_keep_alive(true);
  c->set_tcp_nodelay(true);
  return c;
}

// Transport failures do not throw: status becomes -1 and the result is a null json. A reply that
// is not JSON also gives null but keeps its HTTP status, so callers judge success by status. An
// empty token sends no Authorization header.
json Post(httplib::Client& c, const std::string& path, const json& body, const std::string& token, int& status) {
  httplib::Headers h;
  if (!token.empty()) h.emplace("Authorization", "Bearer " + token);
  auto r = c.Post(path.c_str(), h, body.dump(), "application/json");
  status = r ? r->status : -1;
  if (!r) return json();
  json j = json::parse(r->body, nullptr, false);
  return j.is_discarded() ? json() : j;
}

// CPU seconds of a process and its living children (a server's verification workers).
double TreeCpu(int pid) {
  // Without a pid there is nothing to measure, and 0 makes Submit report its CPU figures as 0.
  if (pid <= 0) return 0;
  std::vector<int> pids = {pid};
  namespace fs = std::filesystem;
  std::error_code ec;
  // Linux lists children per thread, under the thread that started them, so each task of the
  // process has to be read. Only direct children are added, not their own children.
  for (fs::directory_iterator it("/proc/" + std::to_string(pid) + "/task", ec), end; !ec && it != end; it.increment(ec)) {
    std::ifstream in(it->path() / "children");
    for (int child; in >> child;) pids.push_back(child);
  }
  double total = 0;
  for (int p : pids) {
    std::ifstream in("/proc/" + std::to_string(p) + "/stat");
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The second field of stat is the program name in parentheses, and it may itself hold spaces
    // or parentheses. Starting two characters past the last ')' makes the process state field 0,
    // whatever the name is.
    std::istringstream rest(all.substr(all.rfind(')') + 2));
    std::string field;
    long long utime = 0, stime = 0;
    // Counted from the state as field 0, user time is field 11 and system time field 12, both in
    // clock ticks. At 100 ticks a second, 250 ticks add 2.5 seconds.
    for (int i = 0; i < 13 && rest >> field; ++i) {
      if (i == 11) utime = std::atoll(field.c_str());
      if (i == 12) stime = std::atoll(field.c_str());
    }
    total += static_cast<double>(utime + stime) / sysconf(_SC_CLK_TCK);
  }
  return total;
}

int Record(const std::map<std::string, std::string>& f) {
  std::string assets = f.count("--assets") ? f.at("--assets") : DefaultAssetsDir(nullptr);
  // The replay goes to stdout unchanged and the score to stderr, so stdout can be redirected
  // straight into a replay file.
  RecordedRun r = RecordBotRun(assets, static_cast<uint64_t>(Num(f, "--seed", 1)), Num(f, "--seconds", 60));
  std::fputs(r.replay.c_str(), stdout);
  std::fprintf(stderr, "%s\n", json({{"score", r.score}, {"run_seconds", r.run_seconds}}).dump().c_str());
  return 0;
}

int VerifyCpu(const std::map<std::string, std::string>& f) {
  std::string assets = f.count("--assets") ? f.at("--assets") : DefaultAssetsDir(nullptr);
  double seconds = Num(f, "--seconds", 60);
  int repeat = static_cast<int>(Num(f, "--repeat", 21));
  // Seeds until the bot drives the whole length (its crash would make a shorter run).
  RecordedRun run;
  // Declared outside the loop because ReplayRun below needs the very seed that the chosen run was
  // recorded with.
  uint64_t seed = 1;
  for (; seed < 40; ++seed) {
    run = RecordBotRun(assets, seed, seconds);
    if (run.run_seconds >= seconds) break;
  }
  std::vector<double> cpu;
  ReplayLimits limits;
  for (int i = 0; i < repeat; ++i) {
    ReplayOutcome o = ReplayRun(assets, seed, run.replay, limits);
    // A sample counts only if the replay ends in the crash outcome with the recorded score. One
    // mismatch ends the command, since the CPU time of a replay that went another way would say
    // nothing about verification.
    if (o.kind != ReplayOutcome::kCrashed || o.score != run.score) {
      std::fprintf(stderr, "the replay did not verify: %s\n", o.reason.c_str());
      return 1;
    }
    cpu.push_back(o.cpu_seconds * 1000);
  }
  // per_minute_ms scales the median to a run of 60 seconds, so that lengths can be compared: 45 ms
  // for a 90 second run is 45 * 60 / 90 = 30 ms.
  std::printf("%s\n", json({{"run_seconds", run.run_seconds}, {"score", run.score}, {"median_ms", Percentile(cpu, 0.5)},
                            {"p99_ms", Percentile(cpu, 0.99)}, {"per_minute_ms", Percentile(cpu, 0.5) * 60 / run.run_seconds}})
                          .dump()
                          .c_str());
  return 0;
}

// Works in three steps: a probe player obtains the server's seed and one replay is recorded for
// it, all players sign in, then the timed part submits that replay players * runs times (8 * 4 =
// 32 by default). Returns 1 if any submission failed.
int Submit(const std::map<std::string, std::string>& f) {
  const std::string url = f.at("--url");
  int players = static_cast<int>(Num(f, "--players", 8)), runs = static_cast<int>(Num(f, "--runs", 4));
  int threads = static_cast<int>(Num(f, "--threads", 8));
  double max_seconds = Num(f, "--max-seconds", 120);
  std::string assets = f.count("--assets") ? f.at("--assets") : DefaultAssetsDir(nullptr);
  const std::string version = GameVersion(assets);
  // One replay serves every run: the server hands out its fixed seed.
  auto c = Connect(url);
  int st = 0;
  json p = Post(*c, "/v1/players", {{"name", "probe"}}, "", st);
  json s = Post(*c, "/v1/sessions", {{"player_id", p["player_id"]}, {"secret", p["secret"]}}, "", st);
  // The calls build on each other: the player's id and secret open a session, and its token starts
  // the run that carries the seed. st holds only the last call's status.
  json r = Post(*c, "/v1/runs", json::object(), s.value("token", ""), st);
  if (st != 201) throw std::runtime_error("cannot start a run: is the server up, with --fixed-seed?");
  RecordedRun rec = RecordBotRun(assets, r["seed"].get<uint64_t>(), Num(f, "--replay-seconds", 60));
  // Players sign in first (a slow hash each, by design); only runs and results are timed.
  std::vector<std::string> tokens(players);
  std::atomic<int> next{0}, ok{0}, failed{0};
  // Calls fn once for each player index, spread over the threads, each with its own client. It
  // joins them all before returning, so no sign-in is still going on when the timed part begins.
  auto parallel = [&](const std::function<void(httplib::Client&, int)>& fn) {
    std::vector<std::thread> pool;
    next = 0;
    for (int t = 0; t < threads; ++t)
      pool.emplace_back([&] {
        auto c = Connect(url);
        // next++ hands each index to one thread only. Each thread overshoots once at the end,
        // which is harmless because next is reset before the next use.
        for (int i; (i = next++) < players;) fn(*c, i);
      });
    for (auto& t : pool) t.join();
  };
  parallel([&](httplib::Client& c, int i) {
    int st = 0;
    json p = Post(c, "/v1/players", {{"name", "Load " + std::to_string(i)}}, "", st);
    json s = Post(c, "/v1/sessions", {{"player_id", p.value("player_id", "")}, {"secret", p.value("secret", "")}}, "", st);
    // No lock is needed: the vector has its full size beforehand and each slot is written by one
    // thread.
    tokens[i] = s.value("token", "");
  });
  const int server_pid = static_cast<int>(Num(f, "--server-pid", 0));
  // Read after the sign-ins, so the CPU spent on their hashes stays out of the difference taken at
  // the end.
  const double cpu0 = TreeCpu(server_pid);
  const auto t0 = Steady::now();
  const auto deadline = t0 + std::chrono::duration<double>(max_seconds);
  parallel([&](httplib::Client& c, int i) {
    // The deadline is checked only before a run starts, so a run in progress is finished beyond
    // it. Runs never started count neither as verified nor as failed.
    for (int k = 0; k < runs && Steady::now() < deadline; ++k) {
      int st = 0;
      json run = Post(c, "/v1/runs", json::object(), tokens[i], st);
      if (st != 201) {
        ++failed;
        continue;
      }
      // A run id is fetched for each submission, while score, replay and version are the same for
      // all of them. Only status 200 counts as verified.
      Post(c, "/v1/runs/" + run["run_id"].get<std::string>() + "/result",
           {{"score", rec.score}, {"replay", rec.replay}, {"game_version", version}}, tokens[i], st);
      (st == 200 ? ok : failed)++;
    }
  });
  double wall = std::chrono::duration<double>(Steady::now() - t0).count();
  const double server_cpu = TreeCpu(server_pid) - cpu0;
  std::printf("%s\n", json({{"verified", ok.load()}, {"failed", failed.load()}, {"seconds", wall},
                            {"run_seconds", rec.run_seconds}, {"per_second", ok / wall},
                            {"server_cpu_seconds", server_cpu}, {"per_server_cpu_second", server_cpu > 0 ? ok / server_cpu : 0.0}})
                          .dump()
                          .c_str());
  return failed == 0 ? 0 : 1;
}

// Fills the tables in the order they draw on each other: players, runs, results, then the boards
// from the results, then the counts from the boards. Conflicting rows are skipped, so repeating
// the command keeps the rows already there.
int Seed(const std::map<std::string, std::string>& f) {
  const std::string url = f.at("--db");
  const int64_t rows = static_cast<int64_t>(Num(f, "--rows", 1000000));
  if (url.rfind("postgres", 0) != 0) throw std::runtime_error("seed works on PostgreSQL (--db postgresql://...)");
  Store store(OpenDb(url, 1));
  store.Migrate();
  Db& db = store.db();
  const int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::system_clock::now().time_since_epoch()).count();
  const int64_t week = WeekOf(now);
  // Names and scores spread like a real board: many ties low down, few high up.
  db.Exec("INSERT INTO players(id, name, salt, secret_hash, iterations, created_ms) "
          "SELECT 'seed' || lpad(i::text, 28, '0'), 'Driver ' || i, '00', '00', 1, CAST($1 AS BIGINT) FROM generate_series(1, $2) i "
          "ON CONFLICT DO NOTHING", {now, rows});
  db.Exec("INSERT INTO runs(id, player_id, seed, issued_ms) "
          "SELECT 'seedrun' || lpad(i::text, 25, '0'), 'seed' || lpad(i::text, 28, '0'), i, CAST($1 AS BIGINT) - i "
          "FROM generate_series(1, $2) i ON CONFLICT DO NOTHING", {now, rows});
  // Cubing random() crowds the scores low: 0.5 gives 125 and 0.9 gives 729, so about half the rows
  // fall below 125. Scores lie between 0 and 999, which makes many ties in a large table.
  db.Exec("INSERT INTO results(run_id, player_id, score, replay, game_version, run_seconds, accepted_ms) "
          "SELECT 'seedrun' || lpad(i::text, 25, '0'), 'seed' || lpad(i::text, 28, '0'), "
          "floor(1000 * power(random(), 3))::bigint, 'press PlayGame', 'seeded', 60, CAST($1 AS BIGINT) FROM generate_series(1, $2) i "
          "ON CONFLICT DO NOTHING", {now, rows});
  // Each seeded result goes on both boards, with period 0 for all_time and the current week for
  // weekly. Scores are stored negated, so ascending order puts the highest first.
  for (const char* board : {"all_time", "weekly"})
    db.Exec("INSERT INTO best(board, period, player_id, neg_score, run_ms, run_id) "
            "SELECT CAST($1 AS TEXT), CAST($2 AS BIGINT), r.player_id, -r.score, CAST($3 AS BIGINT) - 1, r.run_id FROM results r WHERE r.game_version = 'seeded' "
            "ON CONFLICT DO NOTHING", {std::string(board), std::string(board) == "all_time" ? int64_t{0} : week, now});
  // The counts are rebuilt from the whole of best, not just the seeded rows. Clearing them first
  // keeps old counts from being mixed with the new ones.
  db.Exec("DELETE FROM score_counts");
  db.Exec("INSERT INTO score_counts(board, period, neg_score, n) "
          "SELECT board, period, neg_score, count(*) FROM best GROUP BY board, period, neg_score");
  // After a bulk load this refreshes the planner's statistics, so that later reads are planned for
  // the real table size. PostgreSQL refuses VACUUM inside a transaction block, so these calls must
  // stay outside one.
  db.Exec("VACUUM ANALYZE best");
  db.Exec("VACUUM ANALYZE score_counts");
  std::printf("%s\n", json({{"all_time", store.Count(Board::kAllTime, 0)}, {"weekly", store.Count(Board::kWeekly, week)}})
                          .dump().c_str());
  return 0;
}

int Reads(const std::map<std::string, std::string>& f) {
  const std::string url = f.at("--url");
  int count = static_cast<int>(Num(f, "--count", 2000)), threads = static_cast<int>(Num(f, "--threads", 4));
  // Player numbers are drawn from 1 to rows, so this should match the --rows given to seed.
  const uint64_t rows = static_cast<uint64_t>(Num(f, "--rows", 1000000));
  std::mutex mu;
  std::vector<double> top, page, around;
  std::atomic<int> next{0}, errors{0};
  // Board pages first, then players' places, each pass on its own: a count over ties
  // is heavier than a page and would otherwise stand in the pages' figures.
  auto pass = [&](int n, bool places) {
    std::vector<std::thread> pool;
    next = 0;
    for (int t = 0; t < threads; ++t)
      pool.emplace_back([&, t] {
        auto c = Connect(url);
        std::mt19937 rng(t);
        // Each thread keeps its own place on the board; an empty cursor asks for the first page.
        std::string cursor;
        for (int i; (i = next++) < n;) {
          // A reader asks for the top ten, or pages down from where it was.
          const int kind = places ? 2 : i % 2;
          const std::string someone = std::to_string(rng() % rows + 1);
          std::string path = kind == 0   ? "/v1/leaderboards/all_time?limit=10"
                             : kind == 1 ? "/v1/leaderboards/all_time?limit=10" + (cursor.empty() ? "" : "&after=" + cursor)
                                         : "/v1/leaderboards/all_time/around/seed" + std::string(28 - someone.size(), '0') +
                                               someone + "?n=5";
          auto t0 = Steady::now();
          auto r = c->Get(path.c_str());
          // The clock stops before the reply is parsed and before the lock is taken, so neither
          // adds to the latency.
          double ms = std::chrono::duration<double, std::milli>(Steady::now() - t0).count();
          // A failed read is counted but leaves no sample, and the cursor stays put, so the
          // thread's next page read asks for the same page.
          if (!r || r->status != 200) {
            ++errors;
            continue;
          }
          if (kind == 1) {
            json j = json::parse(r->body, nullptr, false);
            // When next is missing or not a string, the cursor is cleared and the reader starts
            // again from the top.
            cursor = j.is_object() && j["next"].is_string() ? j["next"].get<std::string>() : "";
          }
          std::lock_guard lock(mu);
          (kind == 0 ? top : kind == 1 ? page : around).push_back(ms);
        }
      });
    for (auto& t : pool) t.join();
  };
  pass(count, false);
  // Places get a third of the reads: 666 for the default 2000.
  pass(count / 3, true);
  // Top-ten and page reads are reported as one set, while places keep their own figures. The
  // "reads" number therefore covers only the successful reads of the first pass.
  std::vector<double> reads = top;
  reads.insert(reads.end(), page.begin(), page.end());
  std::printf("%s\n", json({{"reads", reads.size()}, {"errors", errors.load()}, {"median_ms", Percentile(reads, 0.5)},
                            {"p99_ms", Percentile(reads, 0.99)}, {"around_median_ms", Percentile(around, 0.5)},
                            {"around_p99_ms", Percentile(around, 0.99)}})
                          .dump()
                          .c_str());
  return errors == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: zigtail-server-load record|verify-cpu|submit|seed|reads [--flag value]...\n");
    return 2;
  }
  const std::string cmd = argv[1];
  auto f = Flags(argc, argv);
  // A missing required flag (from at), a malformed number and the commands' own refusals all
  // arrive here as exceptions and end with code 1. Code 2 is kept for a missing or unknown
  // command.
  try {
    if (cmd == "record") return Record(f);
    if (cmd == "verify-cpu") return VerifyCpu(f);
    if (cmd == "submit") return Submit(f);
    if (cmd == "seed") return Seed(f);
    if (cmd == "reads") return Reads(f);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zigtail-server-load: %s\n", e.what());
    return 1;
  }
  std::fprintf(stderr, "zigtail-server-load: unknown command '%s'\n", cmd.c_str());
  return 2;
}

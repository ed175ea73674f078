/*
 * Runs the real server and, where needed, a private PostgreSQL cluster as child processes, and
 * wraps the HTTP calls the tests make. A test takes a database address, starts a ServerProcess on
 * it, and gets clients for the port the server reported. NewPlayer, NewRun and SendResult then
 * follow the order the interface requires: a player with a token, a run with a seed, and a result
 * for that run. Replays to send come from fixture files scored by the game itself or from the
 * recorded bot. Failures while setting up are thrown, while the outcome of a request is returned
 * for the test to judge.
 */
#include "server/harness.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <netinet/in.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "app/game_version.h"
#include "server/bot_replay.h"
#include "support/fresh_dir.h"

extern char** environ;

namespace zt::test {

std::string BackendName(Backend b) { return b == Backend::kSqlite ? "Sqlite" : "Postgres"; }

namespace {

// Binding to port 0 makes the kernel choose a port, which getsockname then reads back. The socket
// is closed before returning, so the port is merely likely to be free when it is used.
int FreePort() {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t n = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
  close(s);
  return ntohs(a.sin_port);
}

// The command goes through the shell, so callers do their own quoting. Error output is folded into
// the result and ends up in the exception when the exit status is not 0.
std::string Run(const std::string& cmd) {
  std::string out;
  FILE* p = popen((cmd + " 2>&1").c_str(), "r");
  if (!p) throw std::runtime_error("cannot run " + cmd);
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int rc = pclose(p);
  if (rc != 0) throw std::runtime_error(cmd + " failed:\n" + out);
  return out;
}

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace

// The cluster is created on first use and removed when the process ends, so a run that stays on
// SQLite does not need PostgreSQL installed.
Postgres& Postgres::Get() {
  static Postgres pg;
  return pg;
}

Postgres::Postgres() {
  // Newest first; the first directory that has initdb is used.
  for (const char* v : {"17", "16", "15", "14", "13"}) {
    std::string b = std::string("/usr/lib/postgresql/") + v + "/bin";
    if (fs::exists(b + "/initdb")) {
      bin_ = b;
      break;
    }
  }
  if (bin_.empty())
    throw std::runtime_error("PostgreSQL's initdb is not installed (scripts/deps installs the postgresql package)");
  dir_ = FreshDir("server", "pg");
  // initdb refuses root: the cluster then belongs to nobody.
  if (geteuid() == 0) {
    as_user_ = "runuser -u nobody -- ";
    // The directory must belong to that user before initdb runs, because the data, the log and the
    // socket are all created in it.
    Run("chown nobody " + dir_.string());
  }
  port_ = FreePort();
  // With trust, the local postgres user needs no password, which is why NewDatabase returns an
  // address without one. Skipping the sync saves time on data that is thrown away.
  Run(as_user_ + bin_ + "/initdb -D " + (dir_ / "data").string() + " -A trust -U postgres --no-sync");
  Start();
}

std::string Postgres::Ctl(const std::string& what) const {
  return as_user_ + bin_ + "/pg_ctl -D " + (dir_ / "data").string() + " -l " + (dir_ / "log").string() + " " + what;
}

void Postgres::Start() {
  // The port was free when it was chosen, but every test process chooses its own the same
  // way and the servers under test take theirs from the same range: another one may hold
  // it by now. A first start moves to another port; a restart waits for its own.
  for (int attempt = 1;; ++attempt) {
    // The log is kept across attempts, so only a rise in this count shows that the port was the
    // cause of this failure.
    size_t taken_before = PortTakenLines();
    try {
      Run(Ctl("-w -t 60 -o \"-k " + dir_.string() + " -p " + std::to_string(port_) +
              " -c listen_addresses=127.0.0.1 -c max_connections=200\" start"));
      started_ = true;
      return;
    } catch (const std::runtime_error&) {
      // Gives up after five attempts, or at once when the failure has another cause.
      if (attempt == 5 || PortTakenLines() == taken_before) throw;
      // Addresses already handed out contain the port, so once the cluster has run it cannot move.
      if (started_) std::this_thread::sleep_for(std::chrono::milliseconds(500));
      else port_ = FreePort();
    }
  }
}

// How many times the cluster's log says its port was held by another program.
size_t Postgres::PortTakenLines() const {
  // Before the first start there is no log; reading it gives an empty string and the count is 0.
  std::string log = ReadFile(dir_ / "log");
  size_t n = 0;
  for (size_t at = log.find("Address already in use"); at != std::string::npos; at = log.find("Address already in use", at + 1))
    ++n;
  return n;
}

// A fast stop disconnects the clients instead of waiting for them to leave, which servers with
// open connections would not do.
void Postgres::Stop() { Run(Ctl("-w -t 60 -m fast stop")); }

Postgres::~Postgres() {
  try {
    // An immediate stop skips the orderly shutdown, as the data is deleted next. It fails if the
    // cluster is already down, and a destructor must not throw, so the error is dropped.
    Run(Ctl("-w -t 60 -m immediate stop"));
  } catch (const std::exception&) {
  }
  std::error_code ec;
  fs::remove_all(dir_, ec);
}

std::string Postgres::NewDatabase() {
  // The cluster belongs to this process, so a counter is enough to keep the names t1, t2 and so on
  // apart.
  std::string name = "t" + std::to_string(++databases_);
  Run(bin_ + "/createdb -h 127.0.0.1 -p " + std::to_string(port_) + " -U postgres " + name);
  return "postgresql://postgres@127.0.0.1:" + std::to_string(port_) + "/" + name;
}

ServerProcess::ServerProcess(const fs::path& dir, const std::string& db, std::vector<std::string> extra)
    : dir_(dir), log_(dir / "server.log") {
  fs::create_directories(dir);
  // Port 0 lets the server pick a free port, which it writes to the port file for Spawn to read.
  // The test's own options come last, after these defaults.
  args_ = {std::string(ZT_BINARY_DIR) + "/zigtail-server", "--listen", "127.0.0.1", "--port", "0",
           "--port-file", (dir / "port").string(), "--assets", Assets(), "--workers", "2"};
  if (!db.empty()) args_.insert(args_.end(), {"--db", db});
  args_.insert(args_.end(), extra.begin(), extra.end());
  Spawn();
}

void ServerProcess::Spawn() {
  // A file left by an earlier server in this directory would otherwise be taken for the new one's
  // port.
  fs::remove(dir_ / "port");
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // Error output is opened on the log first and standard output is then made a copy of it, so the
  // order matters. Appending keeps what an earlier server in the same directory wrote.
  posix_spawn_file_actions_addopen(&fa, 2, log_.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_adddup2(&fa, 2, 1);
  std::vector<char*> argv;
  // The pointers lead into args_, which must stay unchanged until the process has been started.
  for (auto& a : args_) argv.push_back(a.data());
  argv.push_back(nullptr);
  if (posix_spawn(&pid_, argv[0], &fa, nullptr, argv.data(), environ) != 0) throw std::runtime_error("cannot start the server");
  posix_spawn_file_actions_destroy(&fa);
  // 400 rounds of 50 ms make the 20 s named in the error below.
  for (int i = 0; i < 400; ++i) {
    std::ifstream in(dir_ / "port");
    if (in >> port_ && port_ > 0) return;
    int status = 0;
    // Notices a server that has exited and reports its log at once instead of waiting out the 20
    // s. The child is reaped here, so pid_ is cleared.
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      throw std::runtime_error("the server stopped at start:\n" + log());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  throw std::runtime_error("the server did not listen within 20 s:\n" + log());
}

ServerProcess::~ServerProcess() {
  // A pid of -1 means that the child has already been reaped. The check is essential: kill with -1
  // would signal every process this user may signal.
  if (pid_ > 0) Kill9();
}

void ServerProcess::Kill9() {
  kill(pid_, SIGKILL);
  // Waiting after the signal makes sure that the process is gone and leaves no zombie before a
  // test goes on.
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

int ServerProcess::Stop() {
  kill(pid_, SIGTERM);
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
  // A server ended by a signal is reported as the shell does it: 128 plus the number, so 137 for
  // SIGKILL. A clean stop gives 0.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string ServerProcess::log() const { return ReadFile(log_); }

httplib::Client ServerProcess::Client() const {
  httplib::Client c("127.0.0.1", port_);
  c.set_connection_timeout(5);
  // Longer than the connection timeout, as a result is answered only after its replay has been
  // checked.
  c.set_read_timeout(30);
  return c;
}

namespace {
Answer From(const httplib::Result& r) {
  Answer a;
  // Without a response the default Answer is returned instead of an exception, so a sender can
  // simply try again.
  if (!r) return a;
  a.status = r->status;
  a.headers = r->headers;
  a.text = r->body;
  // With exceptions turned off, a body that is not JSON, such as the web page, gives a discarded
  // value; tests read text for those.
  a.body = json::parse(r->body, nullptr, false);
  return a;
}
}  // namespace

Answer Post(httplib::Client& c, const std::string& path, const std::string& body, const std::string& token) {
  httplib::Headers h;
  // An empty token sends no header at all, which is how tests make a request without signing in.
  if (!token.empty()) h.emplace("Authorization", "Bearer " + token);
  return From(c.Post(path.c_str(), h, body, "application/json"));
}

Answer PostJson(httplib::Client& c, const std::string& path, const json& body, const std::string& token) {
  return Post(c, path, body.dump(), token);
}

Answer Get(httplib::Client& c, const std::string& path) { return From(c.Get(path.c_str())); }

Player NewPlayer(httplib::Client& c, const std::string& name) {
  Answer a = PostJson(c, "/v1/players", {{"name", name}});
  if (a.status != 201) throw std::runtime_error("POST /v1/players: " + std::to_string(a.status) + " " + a.text);
  // The token stays empty until the session request below succeeds, so a Player returned from here
  // can be used at once.
  Player p{a.body["player_id"], a.body["secret"], ""};
  Answer s = PostJson(c, "/v1/sessions", {{"player_id", p.id}, {"secret", p.secret}});
  if (s.status != 200) throw std::runtime_error("POST /v1/sessions: " + std::to_string(s.status) + " " + s.text);
  p.token = s.body["token"];
  return p;
}

RunId NewRun(httplib::Client& c, const Player& p) {
  Answer a = Post(c, "/v1/runs", "{}", p.token);
  if (a.status != 201) throw std::runtime_error("POST /v1/runs: " + std::to_string(a.status) + " " + a.text);
  return RunId{a.body["run_id"], a.body["seed"]};
}

Answer SendResult(httplib::Client& c, const Player& p, const std::string& run_id, int64_t score,
                  const std::string& replay, const std::string& version) {
  // An empty version stands for the current one; tests pass another to see it refused.
  return PostJson(c, "/v1/runs/" + run_id + "/result",
                  {{"score", score}, {"replay", replay}, {"game_version", version.empty() ? Version() : version}},
                  p.token);
}

std::string Assets() { return std::string(ZT_SOURCE_DIR) + "/assets"; }

std::string Version() {
  // Computed once per process, so the assets must not change while the tests run.
  static const std::string v = GameVersion(Assets());
  return v;
}

Replay FixtureReplay(const std::string& name, uint64_t seed) {
  Replay r;
  r.text = ReadFile(fs::path(ZT_SOURCE_DIR) / "tests/server/fixtures" / name);
  // The game itself says what the run scores: wait for its crash and report.
  fs::path dir = FreshDir("server", "fixture-" + std::to_string(seed));
  // The temporary stream is closed at the end of this statement, so the script is complete before
  // the game reads it. The added lines wait for the crash and ask for a report.
  std::ofstream(dir / "script.txt") << r.text << "\nwait gameover 3600\nreport\nquit\n";
  std::string out = Run(std::string(ZT_BINARY_DIR) + "/zigtail --headless --seconds 4000 --seed " + std::to_string(seed) +
                        " --assets " + Assets() + " --data-dir " + dir.string() + " --input " +
                        (dir / "script.txt").string() + " --report -");
  // Takes the first line as the report. Run mixes in the error output, so the game must print
  // nothing before it.
  json first = json::parse(out.substr(0, out.find('\n')));
  if (first["screen"] != "gameover") throw std::runtime_error(name + " does not end in a crash");
  r.score = first["score"];
  // Simulated time, not the time the game took here; it is what a test waits for when the server
  // insists on a run's real length.
  r.run_seconds = first["simulated_seconds"];
  return r;
}

Replay BotReplay(uint64_t seed, double seconds) {
  server::RecordedRun run = server::RecordBotRun(Assets(), seed, seconds);
  return Replay{run.replay, run.score, run.run_seconds};
}

}  // namespace zt::test

#pragma once
// The server as a player meets it: a real zigtail-server process on loopback with a
// real database (a SQLite file, or a PostgreSQL server this program starts itself).
#include <httplib.h>
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace zt::test {

using nlohmann::json;
namespace fs = std::filesystem;

enum class Backend { kSqlite, kPostgres };
std::string BackendName(Backend b);

/// One PostgreSQL server for the whole program, started at first use as an unprivileged
/// user (initdb refuses root). It fails the test, loudly, when it cannot be started.
class Postgres {
 public:
  static Postgres& Get();
  /// A fresh, empty database on it: "postgresql://postgres@127.0.0.1:PORT/NAME".
  std::string NewDatabase();
  void Stop();
  void Start();
  ~Postgres();

 private:
  Postgres();
  std::string Ctl(const std::string& what) const;
  size_t PortTakenLines() const;
  fs::path dir_;
  std::string bin_, as_user_;
  int port_ = 0, databases_ = 0;
  bool started_ = false;  // once it has run, the port is in the databases' addresses
};

class ServerProcess {
 public:
  /// Starts `zigtail-server --db DB` (no --db when empty) with `extra` and waits (at most
  /// 20 s) until it listens.
  ServerProcess(const fs::path& dir, const std::string& db, std::vector<std::string> extra = {});
  ~ServerProcess();
  void Kill9();
  /// SIGTERM, and the exit status.
  int Stop();
  int port() const { return port_; }
  std::string log() const;
  httplib::Client Client() const;

 private:
  void Spawn();
  fs::path dir_, log_;
  std::vector<std::string> args_;
  pid_t pid_ = -1;
  int port_ = 0;
};

struct Answer {
  int status = 0;
  json body;
  httplib::Headers headers;
  std::string text;
};
Answer Post(httplib::Client& c, const std::string& path, const std::string& body, const std::string& token = "");
Answer PostJson(httplib::Client& c, const std::string& path, const json& body, const std::string& token = "");
Answer Get(httplib::Client& c, const std::string& path);

struct Player {
  std::string id, secret, token;
};
/// Creates a player and signs in.
Player NewPlayer(httplib::Client& c, const std::string& name);
struct RunId {
  std::string id;
  uint64_t seed = 0;
};
RunId NewRun(httplib::Client& c, const Player& p);
Answer SendResult(httplib::Client& c, const Player& p, const std::string& run_id, int64_t score,
                  const std::string& replay, const std::string& version = "");

std::string Assets();
std::string Version();
/// A replay and the score the game itself gives it.
struct Replay {
  std::string text;
  int64_t score = 0;
  double run_seconds = 0;
};
/// fixtures/NAME played by `zigtail --headless --seed N`: the score the game reports at its crash.
Replay FixtureReplay(const std::string& name, uint64_t seed);
/// The bot's run on `seed`, of about `seconds`.
Replay BotReplay(uint64_t seed, double seconds);

}  // namespace zt::test

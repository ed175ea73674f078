#pragma once
// zigtail-server's command line.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "server/replay.h"

namespace zt::server {

struct ServerOptions {
  std::string listen = "127.0.0.1";
  int port = 8080;
  std::string port_file;       // where the bound port is written (for --port 0)
  std::string db;              // empty: sqlite: in the data folder
  std::string data_dir;
  std::string assets_dir;
  std::string cert, key;       // both given: HTTPS
  bool allow_fast_runs = false;
  std::optional<uint64_t> fixed_seed;
  int workers = 0;             // 0: one per core
  size_t queue = 0;            // 0: eight per worker
  std::vector<std::string> cors_origins;
  bool behind_proxy = false;   // the client's address is the last of X-Forwarded-For
  double address_rate = 20;    // requests per second per address, 0 = no limit
  double player_rate = 2;      // sessions, runs and results per second per player, 0 = no limit
  size_t max_body = 4u << 20;
  int token_seconds = 3600;
  int kdf_iterations = 100000;
  int db_pool = 8;
  ReplayLimits limits;
  // Worker mode (started by the server itself).
  bool verify_worker = false;
};

struct ServerUsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

ServerOptions ParseServerOptions(const std::vector<std::string>& args);
const char* ServerUsage();
/// 127.0.0.0/8, ::1 and "localhost".
bool IsLoopback(const std::string& host);

}  // namespace zt::server

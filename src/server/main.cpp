// zigtail-server: sign-in and the leaderboard, with every score proven by a replay.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/game_version.h"
#include "app/session.h"
#include "server/api.h"
#include "server/crypto.h"

using namespace zt;
using namespace zt::server;

namespace {

// Set just before the signal handlers are installed and cleared once listening ends, so a signal
// that arrives later finds null and does nothing.
httplib::Server* g_server = nullptr;

// Stopping the server makes listen_after_bind return in main, which then leaves by its normal path
// and runs its destructors.
void Stop(int) {
  if (g_server) g_server->stop();
}

// Follows the /proc link to the running binary, whatever the working directory or PATH. Where the
// link cannot be read, argv[0] is used as it was given.
std::string SelfExe(const char* argv0) {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string(argv0) : p.string();
}

}  // namespace

// Exit codes: 0 after a requested stop, 1 when start-up or serving fails, 2 for a bad command line
// or an unusable certificate. In worker mode the code is the one RunVerifyWorker returns.
int main(int argc, char** argv) {
  ServerOptions o;
  try {
    o = ParseServerOptions(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const ServerUsageError& e) {
    std::fprintf(stderr, "zigtail-server: %s\n%s", e.what(), ServerUsage());
    return 2;
  }
  if (o.assets_dir.empty()) o.assets_dir = DefaultAssetsDir(argv[0]);
  // Leaves before the database is opened or a port is bound, so a worker process holds neither.
  if (o.verify_worker) return RunVerifyWorker(o.assets_dir, o.limits);
  // A worker that died mid-answer must not take the server with it.
  signal(SIGPIPE, SIG_IGN);

  try {
    const std::string version = GameVersion(o.assets_dir);
    if (o.db.empty()) {
      std::string dir = o.data_dir.empty() ? DefaultDataDir() + "-server" : o.data_dir;
      std::filesystem::create_directories(dir);
      o.db = "sqlite:" + (std::filesystem::path(dir) / "zigtail-server.db").string();
    }
    // Migrate comes before TokenKey and before the Api is built, so both work on the finished
    // schema.
    Store store(OpenDb(o.db, o.db_pool));
    store.Migrate();
    const std::string token_key = store.TokenKey();
    // hardware_concurrency may return 0 when the count is unknown, hence the floor of 1. With four
    // cores and no options this gives 4 workers and a queue of 32.
    const int workers = o.workers > 0 ? o.workers : std::max(1u, std::thread::hardware_concurrency());
    const size_t queue = o.queue > 0 ? o.queue : static_cast<size_t>(workers) * 8;
    VerifierPool pool(SelfExe(argv[0]), o.assets_dir, workers, queue, o.limits);

    std::unique_ptr<httplib::Server> server;
    if (!o.cert.empty()) {
      auto tls = std::make_unique<httplib::SSLServer>(o.cert.c_str(), o.key.c_str());
      if (!tls->is_valid()) {
        std::fprintf(stderr, "zigtail-server: cannot use the certificate %s with the key %s\n", o.cert.c_str(),
                     o.key.c_str());
        return 2;
      }
      server = std::move(tls);
    } else {
      server = std::make_unique<httplib::Server>();
    }
    // Declared after the store and the pool, so it is destroyed before them.
    Api api(o, store, pool, version, token_key);
    api.Register(*server);

    // Binding is kept apart from listening: with --port 0 the system picks the port, which must be
    // known for the log and the port file before requests are served.
    int port = o.port == 0 ? server->bind_to_any_port(o.listen) : (server->bind_to_port(o.listen, o.port) ? o.port : -1);
    if (port < 0) {
      std::fprintf(stderr, "zigtail-server: cannot listen on %s:%d\n", o.listen.c_str(), o.port);
      return 1;
    }
    std::fprintf(stderr, "zigtail-server: game version %s, database %s, schema %d, %d verification workers\n",
                 version.c_str(), store.db().Describe().c_str(), Store::SchemaVersion(), workers);
    if (o.allow_fast_runs) std::fprintf(stderr, "zigtail-server: --allow-fast-runs: runs faster than real time are accepted (tests only)\n");
    if (o.fixed_seed)
      std::fprintf(stderr, "zigtail-server: --fixed-seed: every run is handed the seed %llu (tests only)\n",
                   static_cast<unsigned long long>(*o.fixed_seed));
    std::fprintf(stderr, "zigtail-server: listening on %s://%s:%d\n", o.cert.empty() ? "http" : "https",
                 o.listen.c_str(), port);
    if (!o.port_file.empty()) {
      // The temporary stream is closed at the end of its statement, before the rename. Whoever
      // waits for the port file therefore finds it complete or not at all.
      std::string tmp = o.port_file + ".tmp";
      std::ofstream(tmp) << port << "\n";
      std::filesystem::rename(tmp, o.port_file);
    }
    g_server = server.get();
    signal(SIGTERM, Stop);
    signal(SIGINT, Stop);
    server->listen_after_bind();
    g_server = nullptr;
    std::fprintf(stderr, "zigtail-server: stopped\n");
    return 0;
  } catch (const DbError& e) {
    std::fprintf(stderr, "zigtail-server: %s\n", e.what());
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zigtail-server: %s\n", e.what());
    return 1;
  }
}

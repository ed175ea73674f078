/*
 * Turns the argument list into a ServerOptions value or throws ServerUsageError with a message for
 * the user. Each argument is matched in one pass, numbers are range-checked as they are read, and
 * rules that span several options are checked after the pass, so their order does not matter. A
 * repeated option replaces its earlier value, except --cors-origin, which adds to a list.
 */
#include "server/server_options.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

namespace zt::server {

const char* ServerUsage() {
  return "usage: zigtail-server [--listen ADDR] [--port N] [--db sqlite:PATH | --db postgresql://...]\n"
         "                      [--data-dir DIR] [--assets DIR] [--cert FILE --key FILE]\n"
         "                      [--cors-origin ORIGIN]... [--behind-proxy] [--workers N] [--queue N]\n"
         "                      [--rate-per-address R] [--rate-per-player R] [--token-seconds S]\n"
         "                      [--verify-cpu S] [--port-file FILE]\n"
         "  loopback only:      [--allow-fast-runs] [--fixed-seed N]\n";
}

// Compares text and resolves nothing: another host name that points at loopback does not count.
bool IsLoopback(const std::string& host) {
  return host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0;
}

namespace {
// The whole text must be a number within both bounds, which are included. "80x" fails because
// parsing stops before its end.
double Number(const std::string& opt, const std::string& v, double lo, double hi) {
  double d = 0;
  auto res = std::from_chars(v.data(), v.data() + v.size(), d);
  // The isfinite test is needed for "nan", which parses but is neither below `lo` nor above `hi`.
  if (v.empty() || res.ec != std::errc() || res.ptr != v.data() + v.size() || !std::isfinite(d) || d < lo || d > hi)
    throw ServerUsageError(opt + " takes a number from " + std::to_string(lo) + " to " + std::to_string(hi) +
                           ", not '" + v + "'");
  return d;
}
}  // namespace

ServerOptions ParseServerOptions(const std::vector<std::string>& args) {
  ServerOptions o;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Steps the loop index past the value, so it is not read as an option next. The value is taken
    // as it is, even when it begins with dashes.
    auto value = [&]() -> const std::string& {
      if (i + 1 >= args.size()) throw ServerUsageError(a + " needs a value");
      return args[++i];
    };
    if (a == "--listen") o.listen = value();
    else if (a == "--port") o.port = static_cast<int>(Number(a, value(), 0, 65535));
    else if (a == "--port-file") o.port_file = value();
    else if (a == "--db") o.db = value();
    else if (a == "--data-dir") o.data_dir = value();
    else if (a == "--assets") o.assets_dir = value();
    else if (a == "--cert") o.cert = value();
    else if (a == "--key") o.key = value();
    else if (a == "--allow-fast-runs") o.allow_fast_runs = true;
    else if (a == "--fixed-seed") {
      // Read as an integer instead of through Number: a double holds whole numbers exactly only up
      // to 2^53, and a larger seed could silently change. Negative or too large values are
      // refused.
      const std::string& v = value();
      uint64_t s = 0;
      auto res = std::from_chars(v.data(), v.data() + v.size(), s);
      if (v.empty() || res.ec != std::errc() || res.ptr != v.data() + v.size())
        throw ServerUsageError("--fixed-seed takes a whole number, not '" + v + "'");
      o.fixed_seed = s;
    } else if (a == "--workers") o.workers = static_cast<int>(Number(a, value(), 1, 1024));
    else if (a == "--queue") o.queue = static_cast<size_t>(Number(a, value(), 1, 1e6));
    else if (a == "--cors-origin") o.cors_origins.push_back(value());
    else if (a == "--behind-proxy") o.behind_proxy = true;
    else if (a == "--token-seconds") o.token_seconds = static_cast<int>(Number(a, value(), 1, 30 * 86400));
    else if (a == "--rate-per-address") o.address_rate = Number(a, value(), 0, 1e6);
    else if (a == "--rate-per-player") o.player_rate = Number(a, value(), 0, 1e6);
    else if (a == "--verify-worker") o.verify_worker = true;
    else if (a == "--verify-cpu") o.limits.cpu_seconds = Number(a, value(), 0.001, 3600);
    else if (a == "--verify-seconds") o.limits.max_run_seconds = Number(a, value(), 1, 1e6);
    else if (a == "--verify-actions") o.limits.max_actions = static_cast<size_t>(Number(a, value(), 1, 1e8));
    else throw ServerUsageError("unknown option '" + a + "'");
  }
  // Differs only when exactly one of the two was given.
  if (o.cert.empty() != o.key.empty()) throw ServerUsageError("--cert and --key go together");
  // The default address is loopback, so the test options work without --listen and fail only when
  // another address is chosen.
  if ((o.allow_fast_runs || o.fixed_seed) && !IsLoopback(o.listen))
    throw ServerUsageError("--allow-fast-runs and --fixed-seed are for tests: they need --listen on loopback (127.0.0.1)");
  return o;
}

}  // namespace zt::server

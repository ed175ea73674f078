/*
 * Answers the HTTP calls that create players, open sessions, rename players and start runs, and
 * wires these and the remaining routes into an httplib server. A request first passes the CORS and
 * per-address checks in the pre-routing handler, then a handler validates it, talks to the store
 * and answers JSON through Reply or Fail. CreateSession signs a token with token_key_, and
 * SignedIn checks it with the same key on later calls. Helpers that return nothing or false on bad
 * input have mostly answered already, so their callers just return. Exceptions from handlers end
 * in one exception handler as 500 or 503.
 */
#include "server/api.h"

#include <chrono>
#include <ctime>

#include "server/crypto.h"
#include "server/names.h"

namespace zt::server {

using httplib::Request;
using httplib::Response;
using nlohmann::json;

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Whole seconds in UTC: the division drops the milliseconds, so 1999 gives 1970-01-01T00:00:01Z.
// gmtime_r fills a local tm, where gmtime would share one buffer between the server's worker
// threads.
std::string IsoTime(int64_t ms) {
  std::time_t t = static_cast<std::time_t>(ms / 1000);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

void Reply(Response& res, int status, const json& body) {
  res.status = status;
  // By default dump throws on a string that is not valid UTF-8; with replace it writes the
  // replacement character and the answer still goes out.
  res.set_content(body.dump(-1, ' ', false, json::error_handler_t::replace), "application/json");
}

void Fail(Response& res, int status, const std::string& why) { Reply(res, status, {{"error", why}}); }

namespace {

constexpr const char* kNameRule = "a name is 1 to 24 printable characters";
constexpr const char* kNotSignedIn = "not signed in, or the session has expired";

std::optional<json> Body(const Request& req, Response& res) {
  // With exceptions off, a syntax error comes back as a discarded value. Valid JSON that is not an
  // object, such as [1], gets the same 400.
  json j = json::parse(req.body, nullptr, false);
  if (j.is_discarded() || !j.is_object()) {
    Fail(res, 400, "the body must be a JSON object");
    return std::nullopt;
  }
  return j;
}

// A missing key and a value of another type both give false and leave `out` as it was; a number is
// not turned into text.
bool Text(const json& j, const char* key, std::string& out) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

// The shape Hex gives 16 random bytes: 32 lowercase digits. Capital A to F do not pass.
bool HexId(const std::string& s) {
  if (s.size() != 32) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

}  // namespace

// The options are copied, but the store and the pool are held by reference and must outlive this
// object.
Api::Api(const ServerOptions& options, Store& store, VerifierPool& pool, std::string game_version,
         std::string token_key)
    : options_(options),
      store_(store),
      pool_(pool),
      game_version_(std::move(game_version)),
      token_key_(std::move(token_key)),
      per_address_(options.address_rate, options.address_rate * 5),
      per_player_(options.player_rate, options.player_rate * 30),
      new_players_(options.address_rate > 0 ? 1 : 0, 20) {}

std::string Api::Address(const Request& req) const {
  if (options_.behind_proxy) {
    // The proxy appends the address it saw; earlier entries are the client's to write.
    std::string xff = req.get_header_value("X-Forwarded-For");
    // "a, b, c" yields "c". When the header is absent or its last entry is blank, the peer's own
    // address is used below.
    size_t comma = xff.rfind(',');
    std::string last = comma == std::string::npos ? xff : xff.substr(comma + 1);
    size_t a = last.find_first_not_of(' '), b = last.find_last_not_of(' ');
    if (a != std::string::npos) return last.substr(a, b - a + 1);
  }
  return req.remote_addr;
}

void Api::Cors(const Request& req, Response& res) const {
  // Called before and after routing; headers are added, not replaced, so only once.
  if (!req.has_header("Origin") || res.has_header("Access-Control-Allow-Origin")) return;
  std::string origin = req.get_header_value("Origin");
  for (const std::string& o : options_.cors_origins)
    if (o == origin || o == "*") {
      // The first entry that matches decides. A named origin is echoed back, and Vary tells caches
      // that the answer depends on who asked.
      res.set_header("Access-Control-Allow-Origin", o == "*" ? "*" : origin);
      res.set_header("Vary", "Origin");
      // Browsers hide this header from scripts on other origins unless it is listed here.
      res.set_header("Access-Control-Expose-Headers", "Retry-After");
      return;
    }
}

// The handlers capture `this`, so the Api has to live as long as the server can still call them.
void Api::Register(httplib::Server& s) {
  s.set_payload_max_length(options_.max_body);
  // Small answers go out at once, not after the peer's delayed acknowledgement.
  s.set_tcp_nodelay(true);
  // Both timeouts are in seconds; they keep a stalled peer from holding a worker thread for long.
  s.set_read_timeout(10);
  s.set_write_timeout(10);
  s.set_pre_routing_handler([this](const Request& req, Response& res) {
    // This comes before the limit, so that a browser script can also read a 429 and its
    // Retry-After.
    Cors(req, res);
    // Health checks and preflights do not count against the address. Unhandled means that routing
    // goes on; Handled ends the request with the answer as it stands.
    if (req.path == "/healthz" || req.method == "OPTIONS") return httplib::Server::HandlerResponse::Unhandled;
    int retry = 1;
    if (!per_address_.Allow(Address(req), retry)) {
      res.set_header("Retry-After", std::to_string(retry));
      Fail(res, 429, "too many requests from this address");
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });
  s.set_post_routing_handler([this](const Request& req, Response& res) { Cors(req, res); });
  s.Options(R"(/.*)", [this](const Request& req, Response& res) {
    res.status = 204;
    // The pre-routing handler has set this header if the origin is accepted. Without it the
    // browser refuses the real call, so the rest is left out.
    if (res.has_header("Access-Control-Allow-Origin")) {
      res.set_header("Access-Control-Allow-Methods", "GET, POST, OPTIONS");
      res.set_header("Access-Control-Allow-Headers", "Authorization, Content-Type");
      res.set_header("Access-Control-Max-Age", "600");
    }
    (void)req;
  });
  s.set_error_handler([](const Request&, Response& res) {
    // httplib also comes here for failures that Fail has already described; their text must stay.
    if (!res.body.empty()) return;
    const char* why = res.status == 413 ? "the request body is too large"
                      : res.status == 404 ? "no such resource"
                      : res.status == 400 ? "bad request"
                                          : "the request failed";
    Fail(res, res.status, why);
  });
  s.set_exception_handler([](const Request&, Response& res, std::exception_ptr ep) {
    try {
      std::rethrow_exception(ep);
    } catch (const DbError& e) {
      std::fprintf(stderr, "zigtail-server: database: %s\n", e.what());
      // An outage asks the client to retry in two seconds, while other database errors are a plain
      // 500. The details go to stderr and not to the caller.
      if (e.unavailable) {
        res.set_header("Retry-After", "2");
        Fail(res, 503, "the database is not available; try again shortly");
      } else {
        Fail(res, 500, "internal error");
      }
    } catch (const std::exception& e) {
      std::fprintf(stderr, "zigtail-server: internal error: %s\n", e.what());
      Fail(res, 500, "internal error");
    }
  });
  s.set_logger([this](const Request& req, const Response& res) {
    // The path and the status only: bodies and headers hold secrets and tokens.
    std::fprintf(stderr, "%s %s %s %d\n", IsoTime(NowMs()).c_str(), Address(req).c_str(),
                 (req.method + " " + req.path).c_str(), res.status);
  });
  s.Post("/v1/players", [this](const Request& q, Response& r) { CreatePlayer(q, r); });
  s.Post("/v1/sessions", [this](const Request& q, Response& r) { CreateSession(q, r); });
  s.Post("/v1/players/me/name", [this](const Request& q, Response& r) { RenamePlayer(q, r); });
  s.Post("/v1/runs", [this](const Request& q, Response& r) { CreateRun(q, r); });
  s.Post(R"(/v1/runs/([^/]+)/result)", [this](const Request& q, Response& r) { SubmitResult(q, r); });
  s.Get(R"(/v1/runs/([^/]+)/replay)", [this](const Request& q, Response& r) { GetReplay(q, r); });
  // [^/]+ cannot cross a slash, so "/v1/leaderboards/weekly/around/x" misses this route and
  // reaches the next one.
  s.Get(R"(/v1/leaderboards/([^/]+))", [this](const Request& q, Response& r) { GetBoard(q, r); });
  s.Get(R"(/v1/leaderboards/([^/]+)/around/([^/]+))", [this](const Request& q, Response& r) { GetAround(q, r); });
  s.Get("/", [this](const Request& q, Response& r) { WebPage(q, r); });
  s.Get("/healthz", [this](const Request& q, Response& r) { Health(q, r); });
}

std::optional<std::string> Api::SignedIn(const Request& req, Response& res) {
  std::string h = req.get_header_value("Authorization");
  std::optional<std::string> payload;
  // "Bearer " is seven characters long; what follows is the signed token.
  if (h.rfind("Bearer ", 0) == 0) payload = Verify(token_key_, std::string_view(h).substr(7));
  // "t1 PLAYER EXPIRY"
  if (payload && payload->rfind("t1 ", 0) == 0) {
    // The search starts after "t1 ": in "t1 abc 1700000000" it finds position 6, which gives
    // player "abc" and the expiry from position 7. The prefix also keeps a paging cursor, signed
    // with the same key but starting with "c1 ", from passing as a session.
    size_t sp = payload->find(' ', 3);
    if (sp != std::string::npos) {
      std::string player = payload->substr(3, sp - 3);
      int64_t expiry = std::strtoll(payload->c_str() + sp + 1, nullptr, 10);
      // The expiry is in seconds and NowMs in milliseconds.
      if (expiry * 1000 > NowMs()) return player;
    }
  }
  res.set_header("WWW-Authenticate", "Bearer");
  Fail(res, 401, kNotSignedIn);
  return std::nullopt;
}

bool Api::PlayerAllowed(const std::string& player_id, Response& res) {
  int retry = 1;
  if (per_player_.Allow(player_id, retry)) return true;
  res.set_header("Retry-After", std::to_string(retry));
  Fail(res, 429, "too many requests for this player");
  return false;
}

void Api::CreatePlayer(const Request& req, Response& res) {
  auto body = Body(req, res);
  if (!body) return;
  std::string raw;
  if (!Text(*body, "name", raw)) return Fail(res, 400, "\"name\" must be a text");
  auto name = CleanName(raw);
  if (!name) return Fail(res, 400, kNameRule);
  int retry = 1;
  // Checked after the name, so a mistyped name does not use up the address's allowance for new
  // players.
  if (!new_players_.Allow(Address(req), retry)) {
    res.set_header("Retry-After", std::to_string(retry));
    return Fail(res, 429, "too many new players from this address");
  }
  const std::string id = Hex(RandomBytes(16));
  const std::string secret = Base64Url(RandomBytes(32));
  const std::string salt = RandomBytes(16);
  // The store gets the salt and the hash but not the secret, which leaves the server in the answer
  // below. The iteration count is kept per player, so changing the option later does not lock out
  // existing ones.
  PlayerAuth auth{Hex(salt), Hex(HashSecret(secret, salt, options_.kdf_iterations)), options_.kdf_iterations};
  store_.AddPlayer(id, *name, auth, NowMs());
  Reply(res, 201, {{"player_id", id}, {"secret", secret}});
}

void Api::CreateSession(const Request& req, Response& res) {
  auto body = Body(req, res);
  if (!body) return;
  std::string id, secret;
  if (!Text(*body, "player_id", id) || !Text(*body, "secret", secret))
    return Fail(res, 400, "\"player_id\" and \"secret\" must be texts");
  if (id.size() > 64 || secret.size() > 256) return Fail(res, 401, "the player id and secret do not match");
  // Counted before the lookup and the deliberately slow hash, so repeated guesses at one id are
  // cut off cheaply.
  if (!PlayerAllowed(id, res)) return;
  std::optional<PlayerAuth> auth = HexId(id) ? store_.Auth(id) : std::nullopt;
  // An unknown player costs the same hash as a known one: the time tells nothing either.
  static const PlayerAuth kNobody{std::string(32, '0'), std::string(64, '0'), 0};
  const PlayerAuth& a = auth ? *auth : kNobody;
  std::string salt;
  // Turns the stored hex back into the raw bytes that CreatePlayer hashed with: "0aff" becomes the
  // two bytes 0x0a and 0xff.
  for (size_t i = 0; i + 1 < a.salt_hex.size(); i += 2)
    salt += static_cast<char>(std::stoi(a.salt_hex.substr(i, 2), nullptr, 16));
  // kNobody carries no usable count, so an unknown player gets the one new players are given.
  int iterations = auth ? a.iterations : options_.kdf_iterations;
  // The hash stands first in the condition; testing auth first would skip it for unknown players.
  bool ok = SameBytes(Hex(HashSecret(secret, salt, iterations)), a.hash_hex) && auth.has_value();
  if (!ok) return Fail(res, 401, "the player id and secret do not match");
  int64_t expiry = NowMs() / 1000 + options_.token_seconds;
  // The id has passed HexId by now, so it holds no space that could shift where SignedIn splits
  // the text.
  Reply(res, 200, {{"token", Sign(token_key_, "t1 " + id + " " + std::to_string(expiry))},
                   {"expires_in", options_.token_seconds},
                   {"name", store_.PlayerName(id).value_or("")}});
}

void Api::RenamePlayer(const Request& req, Response& res) {
  auto player = SignedIn(req, res);
  if (!player || !PlayerAllowed(*player, res)) return;
  auto body = Body(req, res);
  if (!body) return;
  std::string raw;
  if (!Text(*body, "name", raw)) return Fail(res, 400, "\"name\" must be a text");
  auto name = CleanName(raw);
  if (!name) return Fail(res, 400, kNameRule);
  // A valid token for a player no longer stored: as for any other bad token.
  if (!store_.RenamePlayer(*player, *name)) return Fail(res, 401, kNotSignedIn);
  Reply(res, 200, {{"name", *name}});
}

void Api::CreateRun(const Request& req, Response& res) {
  auto player = SignedIn(req, res);
  if (!player || !PlayerAllowed(*player, res)) return;
  const std::string run_id = Hex(RandomBytes(16));
  uint64_t seed = 0;
  if (options_.fixed_seed) {
    // With a fixed seed, each run gets the same one.
    seed = *options_.fixed_seed;
  } else {
    // Below 2^53, so a browser's JSON numbers hold it exactly.
    std::string r = RandomBytes(8);
    // Eight bytes, the first becoming the highest. They are read as unsigned: a negative char
    // would set all the upper bits.
    for (unsigned char c : r) seed = (seed << 8) | c;
    seed &= (uint64_t{1} << 53) - 1;
  }
  // Stored before the answer, so a client is not handed a run id the store failed to take.
  store_.AddRun(run_id, *player, static_cast<int64_t>(seed), NowMs());
  Reply(res, 201, {{"run_id", run_id}, {"seed", seed}});
}

}  // namespace zt::server

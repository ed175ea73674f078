#pragma once
// The HTTP interface: players, sessions, runs and their proven results, the boards,
// replays, the web page and the health check.
#include <httplib.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "server/rate_limiter.h"
#include "server/server_options.h"
#include "server/store.h"
#include "server/verifier_pool.h"

namespace zt::server {

int64_t NowMs();
/// "2026-12-26T02:05:35Z"
std::string IsoTime(int64_t ms);

class Api {
 public:
  Api(const ServerOptions& options, Store& store, VerifierPool& pool, std::string game_version, std::string token_key);
  void Register(httplib::Server& server);

 private:
  void CreatePlayer(const httplib::Request& req, httplib::Response& res);
  void CreateSession(const httplib::Request& req, httplib::Response& res);
  void RenamePlayer(const httplib::Request& req, httplib::Response& res);
  void CreateRun(const httplib::Request& req, httplib::Response& res);
  void SubmitResult(const httplib::Request& req, httplib::Response& res);
  void GetBoard(const httplib::Request& req, httplib::Response& res);
  void GetAround(const httplib::Request& req, httplib::Response& res);
  void GetReplay(const httplib::Request& req, httplib::Response& res);
  void WebPage(const httplib::Request& req, httplib::Response& res);
  void Health(const httplib::Request& req, httplib::Response& res);

  /// The signed-in player, or nothing after answering 401.
  std::optional<std::string> SignedIn(const httplib::Request& req, httplib::Response& res);
  /// False after answering 429.
  bool PlayerAllowed(const std::string& player_id, httplib::Response& res);
  std::string Address(const httplib::Request& req) const;
  void Cors(const httplib::Request& req, httplib::Response& res) const;
  std::string Cursor(Board board, int64_t week, const Entry& last) const;
  nlohmann::json EntryJson(const Entry& e) const;
  /// One page of a board for the API and the web page; false when `after` is not a cursor of ours.
  bool ReadPage(Board board, const std::string& after, int limit, std::vector<Entry>& out, std::string& next);

  ServerOptions options_;
  Store& store_;
  VerifierPool& pool_;
  std::string game_version_, token_key_;
  RateLimiter per_address_, per_player_, new_players_;
};

void Reply(httplib::Response& res, int status, const nlohmann::json& body);
void Fail(httplib::Response& res, int status, const std::string& why);

}  // namespace zt::server

// The boards, replays and the health check.
#include <charconv>

#include "server/api.h"
#include "server/crypto.h"

namespace zt::server {

using httplib::Request;
using httplib::Response;
using nlohmann::json;

namespace {

std::optional<Board> BoardNamed(const std::string& s) {
  if (s == "all_time") return Board::kAllTime;
  if (s == "weekly") return Board::kWeekly;
  return std::nullopt;
}

// A query number within [lo, hi], or `fallback` when it is absent; nothing when it is bad.
std::optional<int> QueryInt(const Request& req, const char* key, int fallback, int lo, int hi) {
  // The fallback is returned as it is, without a check against lo and hi.
  if (!req.has_param(key)) return fallback;
  std::string v = req.get_param_value(key);
  int n = 0;
  auto r = std::from_chars(v.data(), v.data() + v.size(), n);
  // The whole text must be the number: "12x" stops before the end, "+5" and " 5" do not parse, and
  // a value too large for an int sets r.ec.
  if (v.empty() || r.ec != std::errc() || r.ptr != v.data() + v.size() || n < lo || n > hi) return std::nullopt;
  return n;
}

}  // namespace

json Api::EntryJson(const Entry& e) const {
  return {{"rank", e.rank}, {"name", e.name}, {"score", e.score}, {"run_id", e.run_id}, {"at", IsoTime(e.run_ms)}};
}

std::string Api::Cursor(Board board, int64_t week, const Entry& last) const {
  // Signed, so a page's ranks are the server's own and not a caller's claim.
  BoardKey k = last.key();
  // The payload reads "c1 BOARD WEEK RANK NEG_SCORE RUN_MS RUN_ID". ReadPage scans the fields in
  // this order, so the two must change together.
  return Sign(token_key_, "c1 " + std::to_string(static_cast<int>(board)) + " " + std::to_string(week) + " " +
                              std::to_string(last.rank) + " " + std::to_string(k.neg_score) + " " +
                              std::to_string(k.run_ms) + " " + k.run_id);
}

// An empty `after` keeps the default key and rank 0, which asks for the top of the board. `limit`
// must be at least 1, because a full page is expected to have a last entry.
bool Api::ReadPage(Board board, const std::string& after, int limit, std::vector<Entry>& out, std::string& next) {
  const int64_t week = WeekOf(NowMs());
  BoardKey key;
  int64_t rank = 0;
  if (!after.empty()) {
    auto p = Verify(token_key_, after);
    if (!p) return false;
    int b = -1;
    long long w = 0, r = 0, neg = 0, ms = 0;
    char id[40] = {0};
    // The id takes at most 32 characters, the length of a run id, and the buffer has room for the
    // closing zero. The literal "c1" turns away a session token signed with the same key, and the
    // board number a cursor from the other board.
    if (std::sscanf(p->c_str(), "c1 %d %lld %lld %lld %lld %32s", &b, &w, &r, &neg, &ms, id) != 6 ||
        b != static_cast<int>(board))
      return false;
    // A weekly cursor from a week gone by pages the new week from its top.
    if (board == Board::kWeekly && w != week) {
      key = BoardKey{};
    } else {
      key = BoardKey{neg, ms, id};
      rank = r;
    }
  }
  out = store_.Page(board, week, key, rank, limit);
  next.clear();
  // A full page may also be the last one: with 20 entries and a limit of 10, the second page still
  // carries a cursor, and the third comes back empty with none.
  if (static_cast<int>(out.size()) == limit) next = Cursor(board, week, out.back());
  return true;
}

void Api::GetBoard(const Request& req, Response& res) {
  auto board = BoardNamed(req.matches[1]);
  if (!board) return Fail(res, 404, "the boards are all_time and weekly");
  auto limit = QueryInt(req, "limit", 10, 1, 100);
  if (!limit) return Fail(res, 400, "limit is a whole number from 1 to 100");
  std::vector<Entry> page;
  std::string next;
  // A request without "after" reads as empty text and gets the first page.
  if (!ReadPage(*board, req.get_param_value("after"), *limit, page, next))
    return Fail(res, 400, "\"after\" is not a page of this board");
  json entries = json::array();
  for (const Entry& e : page) entries.push_back(EntryJson(e));
  Reply(res, 200, {{"entries", entries}, {"next", next.empty() ? json() : json(next)}});
}

void Api::GetAround(const Request& req, Response& res) {
  auto board = BoardNamed(req.matches[1]);
  if (!board) return Fail(res, 404, "the boards are all_time and weekly");
  auto n = QueryInt(req, "n", 5, 0, 50);
  if (!n) return Fail(res, 400, "n is a whole number from 0 to 50");
  const std::string player = req.matches[2];
  // Auth serves here just to tell whether the player exists. A known player with no place on the
  // board gets 200, a null rank and no entries.
  if (player.size() > 64 || !store_.Auth(player)) return Fail(res, 404, "no such player");
  // Taken once, so Place and Around look at the same week even when it ends during the request.
  const int64_t week = WeekOf(NowMs());
  auto place = store_.Place(*board, week, player);
  json entries = json::array();
  if (place)
    for (const Entry& e : store_.Around(*board, week, *place, *n)) entries.push_back(EntryJson(e));
  Reply(res, 200, {{"rank", place ? json(place->rank) : json()}, {"entries", entries}});
}

void Api::GetReplay(const Request& req, Response& res) {
  const std::string run_id = req.matches[1];
  // A run whose result has not been stored gets the same 404 as an unknown id.
  auto result = run_id.size() <= 64 ? store_.Result(run_id) : std::nullopt;
  auto run = result ? store_.Run(run_id) : std::nullopt;
  if (!result || !run) return Fail(res, 404, "no verified run with this id");
  // The seed is stored as a signed number; the cast gives back the unsigned value that CreateRun
  // sent.
  Reply(res, 200, {{"run_id", run_id},
                   {"seed", static_cast<uint64_t>(run->seed)},
                   {"score", result->score},
                   {"game_version", result->game_version},
                   {"replay", result->replay}});
}

void Api::Health(const Request&, Response& res) {
  if (store_.Ping()) return Reply(res, 200, {{"status", "ok"}, {"game_version", game_version_}});
  res.set_header("Retry-After", "2");
  Reply(res, 503, {{"status", "the database is not answering"}});
}

}  // namespace zt::server

// The online client's requests: which one goes next, and what each answer changes.
#include <algorithm>
#include <random>

#include <nlohmann/json.hpp>

#include "clients/online_game_services_state.h"
#include "clients/private_files.h"

namespace zt {

using Clock = OnlineClock;
using nlohmann::json;
using State = OnlineGameServices::State;

namespace {

// True when j is an object that holds a string under key. A body that failed to parse comes here
// as a discarded value, which is no object, so callers can hand over json::parse's result
// unchecked and read j[key] once this has passed.
bool IsText(const json& j, const char* key) {
  if (!j.is_object()) return false;
  auto it = j.find(key);
  return it != j.end() && it->is_string();
}

std::string Shortened(std::string s, size_t n) {
  if (s.size() > n) s.resize(n);
  return s;
}

std::string BoardPath(BoardKind kind) {
  return std::string("/v1/leaderboards/") + (kind == BoardKind::kWeekly ? "weekly" : "all_time");
}

// A board's entries; false when the answer is not a board.
bool Rows(const json& j, std::vector<OnlineGameServices::BoardRow>& out) {
  // Reading a missing key of a const json with [] is undefined in nlohmann, so contains() has to
  // come first.
  if (!j.is_object() || !j.contains("entries") || !j["entries"].is_array()) return false;
  for (const json& e : j["entries"]) {
    // A malformed entry is skipped and the others still count. A missing key reads as null, which
    // is not an integer; value() throws on anything but an object, hence the is_object test before
    // it.
    if (!e.is_object() || !e.value("rank", json()).is_number_integer() || !e.value("score", json()).is_number_integer())
      continue;
    OnlineGameServices::BoardRow r;
    r.rank = e["rank"];
    r.score = e["score"];
    r.name = IsText(e, "name") ? Shortened(e["name"], 96) : "?";
    // A row whose id fails SafeId still shows, but without a run id.
    if (IsText(e, "run_id") && SafeId(e["run_id"])) r.run_id = e["run_id"];
    out.push_back(std::move(r));
  }
  return true;
}

// A downloaded replay is taken only as the server could have taken it: within its size
// and count of actions, and text with no control characters but line ends and tabs.
std::string ReplayProblem(const std::string& text) {
  // Counts lines that hold an action. The first character of a line that is not a space, tab or
  // carriage return decides: '#' makes it a comment, anything else an action. "# note\n  12 a\n\n5
  // b" gives 2: the comment and the blank line add nothing.
  if (text.size() > OnlineGameServices::kMaxReplayBytes) return "the replay is larger than the server allows";
  size_t actions = 0;
  bool line_has_action = false, line_start = true;
  // Unsigned, so that the bytes of UTF-8 text above 0x7F are not negative and taken for control
  // characters.
  for (unsigned char c : text) {
    if (c < 0x20 && c != '\n' && c != '\r' && c != '\t') return "the replay is not text";
    if (c == '\n') {
      actions += line_has_action;
      line_has_action = false;
      line_start = true;
      continue;
    }
    if (line_start && c == '#') line_has_action = false, line_start = false;
    else if (line_start && c != ' ' && c != '\t' && c != '\r') line_has_action = true, line_start = false;
  }
  // A last line with no line end has not been counted in the loop.
  actions += line_has_action;
  if (actions > OnlineGameServices::kMaxReplayActions) return "the replay has more actions than the server allows";
  return {};
}

}  // namespace

std::string ErrorOf(const HttpAnswer& a) {
  // Status 0 means that no HTTP answer came, so the transport's own message is used. Otherwise the
  // body's "error" string is, and a 502 with an HTML page becomes "status 502".
  if (a.status == 0) return a.error.empty() ? "no answer" : a.error;
  json j = json::parse(a.body, nullptr, false);
  return IsText(j, "error") ? Shortened(j["error"], 200) : "status " + std::to_string(a.status);
}

bool State::AnyUntried() const {
  return std::any_of(pending.begin(), pending.end(), [](const Pending& p) { return !p.tried; });
}

// A result not tried yet is due at once, even in the middle of a long backoff. Those already tried
// wait for next_retry.
bool State::ResultsDue() const { return !pending.empty() && (Clock::now() >= next_retry || AnyUntried()); }

void State::Backoff() {
  // Waits run 1, 2, 4 and so on to 256, then stay at 300 seconds.
  backoff = std::min(backoff <= 0 ? 1.0 : backoff * 2, 300.0);
  // The server's Retry-After replaces the wait once, while the doubling goes on beneath it: after
  // a backoff of 4, a Retry-After of 20 waits 20 s, and the next failure without one waits 16 s.
  const double wait = retry_after ? *retry_after : backoff;
  retry_after.reset();
  next_retry = Clock::now() + std::chrono::milliseconds(static_cast<int64_t>(wait * 1000));
}

void State::NoteRetryAfter(const HttpAnswer& a) {
  if (a.status != 429 && a.status != 503) return;
  if (auto s = RetryAfterSeconds(a.retry_after)) retry_after = *s;
}

// Picks by priority: sign-in, rank, seed, rename, results, board, replay. Some wishes are cleared
// here and others (sign-in, seed, rename, results) in their handlers, so asking again before the
// last answer is handled would build the same request twice.
std::optional<State::Job> State::Next() {
  const bool exiting = stop;
  // At exit a result gets one try at most. Those that have already failed are left alone, whatever
  // next_retry says.
  const bool results = exiting ? AnyUntried() : ResultsDue();
  const bool seed = seed_busy && !exiting;
  const bool rename = !renames.empty() && !exiting;
  // An empty token matters just to work that needs a session. The top of the board, the player's
  // place on it and replays are asked without a token, so they go through even when sign-in fails.
  if ((want_sign_in && !exiting) || (token.empty() && (results || seed || rename))) return SignInJob();
  if (want_rank && !exiting) {
    // Cleared as the request is made, so a failed answer is not asked for again.
    want_rank = false;
    return Job{{"GET", BoardPath(BoardKind::kAllTime) + "/around/" + player_id + "?n=0", "", token},
               [this](const HttpAnswer& a) {
                 json j = json::parse(a.body, nullptr, false);
                 std::lock_guard lock(m);
                 // A 200 whose rank is null clears the known rank; any other failure keeps the old
                 // one.
                 if (a.status == 200 && j.is_object() && j.contains("rank"))
                   rank = j["rank"].is_number_integer() ? std::optional<int64_t>(j["rank"].get<int64_t>()) : std::nullopt;
               }};
  }
  if (seed) {
    return Job{{"POST", "/v1/runs", "{}", token}, [this](const HttpAnswer& a) {
                 json j = json::parse(a.body, nullptr, false);
                 std::lock_guard lock(m);
                 // Dropping the token makes the next request that needs a session sign in first.
                 // The seed itself is not asked for again here.
                 if (a.status == 401) token.clear();
                 if (a.status == 201 && IsText(j, "run_id") && j.value("seed", json()).is_number_unsigned() &&
                     SafeId(j["run_id"]))
                   ready_seed = std::make_pair(j["run_id"].get<std::string>(), j["seed"].get<uint64_t>());
                 // Cleared on failure too, so that nobody goes on waiting for a seed that will not
                 // come.
                 seed_busy = false;
                 cv.notify_all();
               }};
  }
  if (rename) return RenameJob();
  if (results) return ResultJob();
  if (exiting) return std::nullopt;
  if (want_board || want_around) return BoardJob();
  if (want_replay) return ReplayJob();
  return std::nullopt;
}

// Signing in takes up to two turns of the loop. Without a player id the first turn makes a player
// and leaves want_sign_in and the empty token as they were, so Next() comes back here and asks for
// the session.
std::optional<State::Job> State::SignInJob() {
  if (player_id.empty()) {
    std::random_device rd;
    // Gives 1000 to 9999: a draw of 12345 leaves 3345 and makes "Driver 4345".
    const std::string fresh = "Driver " + std::to_string(1000 + rd() % 9000);
    return Job{{"POST", "/v1/players", json{{"name", fresh}}.dump(), ""}, [this, fresh](const HttpAnswer& a) {
                 json j = json::parse(a.body, nullptr, false);
                 if (a.status != 201 || !IsText(j, "player_id") || !IsText(j, "secret") || !SafeId(j["player_id"])) {
                   {
                     // The lock ends with this block because SignedIn takes the same mutex, which
                     // is not recursive.
                     std::lock_guard lock(m);
                     NoteRetryAfter(a);
                   }
                   return SignedIn(false, ErrorOf(a));
                 }
                 {
                   std::lock_guard lock(m);
                   player_id = j["player_id"];
                   secret = j["secret"];
                   name = fresh;
                   // Tells the session handler that this player is new. If the server answers 401
                   // even so, the sign-in fails instead of making one player after another.
                   ++fresh_players;
                 }
                 SaveAccount();  // the session is asked next
               }};
  }
  return Job{{"POST", "/v1/sessions", json{{"player_id", player_id}, {"secret", secret}}.dump(), ""},
             [this](const HttpAnswer& a) {
               json j = json::parse(a.body, nullptr, false);
               std::unique_lock lock(m);
               if (a.status == 401 && fresh_players == 0) {
                 // This server does not know the stored player (a new database): start afresh.
                 player_id.clear();
                 // Returns without calling SignedIn, so whatever asked for the sign-in still
                 // stands and the next turn makes a new player.
                 secret.clear();
                 lock.unlock();
                 Log("The server does not know this device's player; a new one is made");
                 return;
               }
               if (a.status != 200 || !IsText(j, "token")) {
                 NoteRetryAfter(a);
                 lock.unlock();
                 return SignedIn(false, ErrorOf(a));
               }
               token = j["token"];
               // The server's name wins over the stored one, unless it is missing or empty.
               const bool renamed = IsText(j, "name") && !j["name"].get<std::string>().empty() && j["name"] != name;
               if (renamed) name = Shortened(j["name"], 96);
               lock.unlock();
               if (renamed) SaveAccount();
               SignedIn(true, "");
             }};
}

// Ends a sign-in attempt either way. Callbacks are swapped out under the lock and posted after it,
// so each is told once and none runs with the mutex held.
void State::SignedIn(bool ok, const std::string& why) {
  std::vector<std::function<void(bool)>> waiters;
  std::deque<RenameWish> failed;
  bool exiting;
  {
    std::lock_guard lock(m);
    exiting = stop;
    want_sign_in = false;
    fresh_players = 0;
    waiters.swap(sign_in_waiters);
    if (ok) {
      want_rank = !stop;
    } else {
      // Nothing that needs a session can go now: keep the results and try again later.
      seed_busy = false;
      cv.notify_all();
      failed.swap(renames);
      // Marked as tried though not sent, so that they wait for next_retry.
      for (Pending& p : pending) p.tried = true;
      if (!pending.empty()) Backoff();
    }
  }
  if (!exiting) Log(ok ? "Signed in to the leaderboard server" : "Unable to sign in to the leaderboard server: " + why);
  for (auto& w : waiters) Post([w, ok] { w(ok); });
  for (RenameWish& r : failed)
    if (r.done) Post([done = r.done, why] { done(false, "Not signed in to the leaderboard server: " + why); });
}

// The wish stays at the front of the queue until its answer is final, so a second try is built
// from the same body with the new token.
State::Job State::RenameJob() {
  return Job{{"POST", "/v1/players/me/name", renames.front().body, token}, [this](const HttpAnswer& a) {
               RenameWish wish;
               std::string given;
               {
                 std::lock_guard lock(m);
                 if (renames.empty()) return;
                 // The first 401 finds tries at 0, raises it to 1 and leaves the wish queued. A
                 // second finds 1, falls through and is reported as a failure.
                 if (a.status == 401 && renames.front().tries++ == 0) {
                   token.clear();  // an expired session: sign in again, and try once more
                   return;
                 }
                 // Taken out under the lock; its callback is posted once the lock is gone.
                 wish = std::move(renames.front());
                 renames.pop_front();
                 if (a.status == 200) {
                   json j = json::parse(a.body, nullptr, false);
                   given = IsText(j, "name") ? Shortened(j["name"], 96) : name;
                   name = given;
                 }
               }
               if (a.status == 200) SaveAccount();
               if (!wish.done) return;
               if (a.status == 200) Post([done = wish.done, given] { done(true, given); });
               else
                 Post([done = wish.done, why = a.status == 0 ? "The leaderboard server cannot be reached: " + ErrorOf(a)
                                                             : ErrorOf(a)] { done(false, why); });
             }};
}

// Needs at least one pending result, which Next() has checked. Untried ones go first, then the
// oldest.
State::Job State::ResultJob() {
  auto it = std::find_if(pending.begin(), pending.end(), [](const Pending& p) { return !p.tried; });
  if (it == pending.end()) it = pending.begin();  // due again after the backoff
  // Copied, since the queue may change before the answer comes; the handler finds its result by
  // id, not by position.
  const std::string run_id = it->run_id;
  return Job{{"POST", "/v1/runs/" + run_id + "/result", it->body, token}, [this, run_id](const HttpAnswer& a) {
               if (a.status == 200) {
                 json j = json::parse(a.body, nullptr, false);
                 std::optional<int64_t> r;
                 {
                   std::lock_guard lock(m);
                   if (j.is_object() && j.value("rank", json()).is_number_integer()) rank = j["rank"].get<int64_t>();
                   r = rank;
                   // The server works again, so the remaining results are due now instead of after
                   // the old wait.
                   backoff = 0;
                   next_retry = {};
                 }
                 Log("The server verified the run's score" + (r ? ": all-time rank " + std::to_string(*r) : std::string()));
                 return Forget(run_id);
               }
               // These answers are final: the result is dropped, and the backoff stays as it is.
               if (a.status == 400 || a.status == 404 || a.status == 409 || a.status == 413 || a.status == 422) {
                 Log("The server refused the run's result: " + ErrorOf(a));
                 return Forget(run_id);
               }
               // No answer, busy, unavailable or signed out: kept for later.
               std::lock_guard lock(m);
               if (a.status == 401) token.clear();
               NoteRetryAfter(a);
               // One failure holds back the whole queue. Otherwise the next untried result would
               // go straight to a server that has just failed.
               for (Pending& p : pending) p.tried = true;
               Backoff();
             }};
}

// A board takes two requests: the top, then the rows around the player. Both carry the board_asked
// of their start, and an answer is dropped when that number has moved on.
State::Job State::BoardJob() {
  const uint64_t asked = board_asked;
  const BoardKind kind = board.kind;
  if (want_board) {
    want_board = false;
    return Job{{"GET", BoardPath(kind) + "?limit=10", "", ""}, [this, asked](const HttpAnswer& a) {
                 std::vector<BoardRow> top;
                 const bool ok = a.status == 200 && Rows(json::parse(a.body, nullptr, false), top);
                 std::lock_guard lock(m);
                 if (asked != board_asked) return;  // a newer request is under way
                 // For a known player the top is held back in board_top and published together
                 // with the second answer, so the board changes once. Without a player, or on
                 // failure, it is published here.
                 if (ok && !player_id.empty()) {
                   board_top = std::move(top);
                   want_around = true;
                   return;
                 }
                 board.rows = std::move(top);
                 board.status = ok ? Board::kOnline : Board::kOffline;
                 ++board.version;
                 cv.notify_all();
               }};
  }
  want_around = false;
  return Job{{"GET", BoardPath(kind) + "/around/" + player_id + "?n=1", "", ""}, [this, asked, kind](const HttpAnswer& a) {
               std::vector<BoardRow> around;
               json j = json::parse(a.body, nullptr, false);
               std::optional<int64_t> mine;
               // When this fails, mine stays empty and the top is still published.
               if (a.status == 200 && Rows(j, around) && j.value("rank", json()).is_number_integer())
                 mine = j["rank"].get<int64_t>();
               std::lock_guard lock(m);
               if (asked != board_asked) return;
               // A weekly place must not overwrite the all-time rank.
               if (mine && kind == BoardKind::kAllTime) rank = mine;
               board.rows = std::move(board_top);
               board_top.clear();
               // Rows the top already has are left out. With a top ending at 10, rows 10, 11 and
               // 12 around the player add 11 and 12; rows 3, 4 and 5 add none, and row 4 of the
               // top is marked. An empty top gives 0, so every row ranked above 0 is added.
               const int64_t top_end = board.rows.empty() ? 0 : board.rows.back().rank;
               for (BoardRow& r : around)
                 if (r.rank > top_end) board.rows.push_back(std::move(r));  // beyond the top
               for (BoardRow& r : board.rows) r.mine = mine && r.rank == *mine;
               board.status = Board::kOnline;  // the top came; the player's place is extra
               ++board.version;
               cv.notify_all();
             }};
}

// The answer is checked and built in a local without the lock, then swapped in whole. A reader
// under the lock sees the old download or the new one, not a mixture.
State::Job State::ReplayJob() {
  want_replay = false;
  const uint64_t asked = replay_asked;
  const std::string run_id = replay.run_id;
  return Job{{"GET", "/v1/runs/" + run_id + "/replay", "", ""}, [this, asked, run_id](const HttpAnswer& a) {
               ReplayDownload d;
               d.run_id = run_id;
               d.status = ReplayDownload::kFailed;
               json j = json::parse(a.body, nullptr, false);
               if (a.status == 0) {
                 d.error = "The leaderboard server cannot be reached: " + ErrorOf(a);
               } else if (a.status != 200) {
                 d.error = ErrorOf(a);
               } else if (!j.is_object() || j.value("run_id", json()) != json(run_id) ||
                          !j.value("seed", json()).is_number_unsigned() ||
                          !j.value("score", json()).is_number_integer() || !IsText(j, "replay")) {
                 // Also reached when the answer names another run than the one asked for.
                 d.error = "the server's answer is not a replay";
               } else if (std::string why = ReplayProblem(j["replay"].get_ref<const std::string&>()); !why.empty()) {
                 d.error = why;
               } else {
                 d.status = ReplayDownload::kReady;
                 d.seed = j["seed"];
                 d.score = j["score"];
                 // Moved, not copied, as the text can be large; it is the last use of that field.
                 d.replay = std::move(j["replay"].get_ref<std::string&>());
                 if (IsText(j, "game_version")) d.game_version = Shortened(j["game_version"], 64);
               }
               std::lock_guard lock(m);
               // Another replay was asked for meanwhile, and this one must not replace it.
               if (asked != replay_asked) return;
               d.version = replay.version + 1;
               replay = std::move(d);
               cv.notify_all();
             }};
}

}  // namespace zt

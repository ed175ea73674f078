// POST /v1/runs/{run_id}/result: a score counts once the server has replayed it.
#include <chrono>

#include "server/api.h"

namespace zt::server {

using httplib::Request;
using httplib::Response;
using nlohmann::json;

// Checks run from cheap to costly: player, body, run, earlier result and version all come before
// the replay is queued. Each failure answers and returns at once, and the score is stored only
// when replay and claim agree.
void Api::SubmitResult(const Request& req, Response& res) {
  auto player = SignedIn(req, res);
  if (!player || !PlayerAllowed(*player, res)) return;
  // The last argument turns parse exceptions off; bad JSON comes back as a discarded value.
  json body = json::parse(req.body, nullptr, false);
  if (body.is_discarded() || !body.is_object()) return Fail(res, 400, "the body must be a JSON object");
  auto score_it = body.find("score");
  auto replay_it = body.find("replay");
  auto version_it = body.find("game_version");
  // A score written as 10.0 is a floating-point number in JSON terms and is refused.
  if (score_it == body.end() || !score_it->is_number_integer() || replay_it == body.end() ||
      !replay_it->is_string() || version_it == body.end() || !version_it->is_string())
    return Fail(res, 400, "\"score\" must be a whole number, \"replay\" and \"game_version\" texts");
  const int64_t claimed = score_it->get<int64_t>();
  const std::string replay = replay_it->get<std::string>();
  const std::string version = version_it->get<std::string>();
  const std::string run_id = req.matches[1];

  // Someone else's run and no run at all look the same from outside.
  std::optional<RunInfo> run = store_.Run(run_id);
  if (!run || run->player_id != *player) return Fail(res, 404, "no such run was handed to this player");
  // Sends the score with the player's all-time rank, or a null rank when the board has no place
  // for them.
  auto answer = [&](int64_t score) {
    auto place = store_.Place(Board::kAllTime, 0, *player);
    Reply(res, 200, {{"verified_score", score}, {"rank", place ? json(place->rank) : json()}});
  };
  // Comes before the version check, so a result resent after the server moved to another game
  // version still gets its answer.
  if (auto done = store_.Result(run_id)) {
    // The same result sent again (its answer was lost on the way) is answered the same.
    if (done->score == claimed && done->replay == replay && done->game_version == version) return answer(claimed);
    return Fail(res, 409, "this run already has a result");
  }
  if (version != game_version_)
    return Fail(res, 422, "game version '" + version.substr(0, 64) + "' is not carried by this server (it carries " +
                              game_version_ + ")");
  if (claimed < 0) return Fail(res, 422, "a score is not negative");

  auto job = pool_.Submit(static_cast<uint64_t>(run->seed), replay);
  if (!job) {
    res.set_header("Retry-After", "2");
    return Fail(res, 429, "the verifier is busy; try again shortly");
  }
  // Blocks this request until the verifier has finished.
  ReplayOutcome out = job->get();
  // A failure to play says nothing about the run, so the client may retry. A refusal, a missing
  // crash or a spent budget below is answered as final with 422.
  if (out.kind == ReplayOutcome::kFailed) {
    res.set_header("Retry-After", "5");
    return Fail(res, 503, out.reason);
  }
  if (out.kind != ReplayOutcome::kCrashed) return Fail(res, 422, out.reason);
  if (out.score != claimed)
    return Fail(res, 422, "the replay ends with a score of " + std::to_string(out.score) + ", not " +
                              std::to_string(claimed));
  const int64_t now = NowMs();
  // A replay of 90 s is refused if fewer than 90000 ms have passed since the run was issued. Both
  // times come from the server, not from the client.
  if (!options_.allow_fast_runs && static_cast<double>(now - run->issued_ms) < out.run_seconds * 1000)
    return Fail(res, 422, "the result arrived sooner after the run was handed out than the run lasts");
  // The lookup above and this write are separate steps, and another request may store a result
  // while the replay runs. If that one has the same score and replay, both get the same answer.
  if (!store_.Record(run_id, *run, claimed, replay, version, out.run_seconds, now)) {
    auto done = store_.Result(run_id);
    if (done && done->score == claimed && done->replay == replay) return answer(claimed);
    return Fail(res, 409, "this run already has a result");
  }
  answer(claimed);
}

}  // namespace zt::server

/*
 * Plays a recorded input script through a headless game session and reports how it ended. The
 * script is parsed and checked first, so a forbidden action or a wrong seed is refused before a
 * session is built. Then the session is stepped frame by frame until the game-over switch, the
 * script's end or a limit. Processor time is counted from the start, parsing included.
 */
#include "server/replay.h"

#include <charconv>
#include <ctime>

#include "app/input_script.h"
#include "app/options.h"
#include "app/session.h"
#include "engine/scene_file_cache.h"
#include "game/data/Gamedata.h"

namespace zt::server {

namespace {

// Processor time of the whole process, all threads together, so waiting for a core on a busy
// machine is not charged.
double CpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + ts.tv_nsec * 1e-9;
}

ReplayOutcome Refused(std::string why) {
  ReplayOutcome o;
  o.kind = ReplayOutcome::kRefused;
  o.reason = std::move(why);
  return o;
}

}  // namespace

ReplayOutcome ReplayRun(const std::string& assets_dir, uint64_t seed, const std::string& replay,
                        const ReplayLimits& limits) {
  const double cpu_start = CpuSeconds();
  std::vector<ScriptAction> actions;
  try {
    actions = ParseInputScript(replay, "replay");
  } catch (const ScriptError& e) {
    return Refused(e.what());
  }
  if (actions.size() > limits.max_actions)
    return Refused("the replay has more than " + std::to_string(limits.max_actions) + " actions");
  // Only what a player's run can hold: no bot, no reports, no stops.
  for (const ScriptAction& a : actions) {
    bool allowed = a.kind == ScriptAction::kPress || a.kind == ScriptAction::kHold ||
                   a.kind == ScriptAction::kRelease || a.kind == ScriptAction::kFrame;
    if (!allowed) return Refused("replay:" + std::to_string(a.line) + ": a replay holds only press, hold, release and frame");
  }
  // A recorded script names its seed on its first line; it must be the run's.
  // (after the byte-order mark the script reader skips, so none can hide the line from here)
  const size_t head = replay.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
  // A script without this line is accepted and played with the run's seed. The comparison simply
  // fails on a replay shorter than the prefix.
  if (replay.compare(head, 7, "# seed ") == 0) {
    uint64_t named = 0;
    const char* p = replay.c_str() + head + 7;
    // Parsing stops at the first character that is not a digit, so "# seed 42" followed by a
    // newline names 42. A number too large for 64 bits is refused.
    auto res = std::from_chars(p, replay.c_str() + replay.size(), named);
    if (res.ec != std::errc() || named != seed) return Refused("the replay names another seed than its run's");
  }

  Options o;
  o.mode = Options::kHeadless;
  o.seed = seed;
  o.assets_dir = assets_dir;
  o.in_memory = true;
  o.input_text = replay;
  // Every replay loads the same scenes: a verifier parses the game's files once.
  static const auto scene_files = std::make_shared<SceneFileCache>();
  o.scene_files = scene_files;
  ReplayOutcome out;
  try {
    Session session(o);
    // Negative means that Play has not been pressed; only the first press sets it.
    double play_at = -1;
    session.on_action = [&](const ScriptAction& a) {
      if (play_at < 0 && a.kind == ScriptAction::kPress && a.name == "PlayGame") play_at = session.simulated_seconds();
    };
    const std::vector<float>& recorded = session.recorded_frames();
    size_t next_frame = 0;
    // The outcome that stands if the script runs out before anything in the loop changes it.
    out.kind = ReplayOutcome::kNoCrash;
    out.reason = "the replay does not end in a crash";
    while (!session.done()) {
      // Uses the recorded frame lengths in order, then steps of 1/60 s once they are used up or
      // when there are none.
      session.Frame(next_frame < recorded.size() ? recorded[next_frame++] : 1.0f / 60.0f);
      // Tested before the limits, so a crash on the very frame that passes one still counts.
      if (session.gameover_switches() > 0) {
        out.kind = ReplayOutcome::kCrashed;
        out.reason.clear();
        out.score = Gamedata::Instance() ? Gamedata::Instance()->Score : 0;
        // Play pressed at 2 s and a crash at 62 s give a run of 60 s.
        out.run_seconds = session.simulated_seconds() - (play_at < 0 ? 0 : play_at);
        break;
      }
      // Measured from launch, not from the press of Play, so a script that never presses Play is
      // bounded as well.
      if (session.simulated_seconds() > limits.max_run_seconds) {
        out.reason = "the replay runs past the longest run accepted (" +
                     std::to_string(static_cast<int>(limits.max_run_seconds)) + " s) without a crash";
        break;
      }
      // Reads the clock only on every 512th frame to keep the check cheap; a replay can overrun
      // its budget by the frames in between.
      if ((session.frames() & 511) == 0 && CpuSeconds() - cpu_start > limits.cpu_seconds) {
        out.kind = ReplayOutcome::kOverBudget;
        out.reason = "the replay took more than its verification budget";
        break;
      }
    }
  } catch (const ScriptError& e) {
    // A script error while playing is put down to the replay; other exceptions become kFailed,
    // which blames the verifier's side.
    return Refused(e.what());
  } catch (const std::exception& e) {
    // Drops whatever was filled in before the exception, so no score or length leaves with a
    // failure.
    out = ReplayOutcome{};
    out.kind = ReplayOutcome::kFailed;
    out.reason = std::string("the replay could not be played: ") + e.what();
  }
  out.cpu_seconds = CpuSeconds() - cpu_start;
  return out;
}

}  // namespace zt::server

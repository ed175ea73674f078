#include "app/watch_replay.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "app/input_script.h"

namespace zt {

namespace {
// What the game writes for one action is some 30 bytes: this is far beyond any of them,
// and keeps a huge download from being parsed at all.
constexpr size_t kMostBytesPerAction = 64;
}  // namespace

std::variant<WatchReplay, std::string> ReadWatchReplay(const std::string& text, uint64_t seed,
                                                       const server::ReplayLimits& limits) {
  if (text.size() > limits.max_actions * kMostBytesPerAction)
    return "the replay is " + std::to_string(text.size()) + " bytes, more than a run can hold";
  if (static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) > limits.max_actions + 1)
    return "the replay has more than " + std::to_string(limits.max_actions) + " lines";
  // A recorded run names its seed on its first line: it must be the run's.
  const size_t head = text.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
  if (text.compare(head, 7, "# seed ") == 0) {
    uint64_t named = 0;
    const char* p = text.c_str() + head + 7;
    auto res = std::from_chars(p, text.c_str() + text.size(), named);
    if (res.ec != std::errc() || named != seed) return std::string("the replay names another seed than its run's");
  }
  std::vector<ScriptAction> parsed;
  try {
    parsed = ParseInputScript(text, "replay");
  } catch (const ScriptError& e) {
    return std::string(e.what());
  }
  if (parsed.size() > limits.max_actions)
    return "the replay has more than " + std::to_string(limits.max_actions) + " actions";
  WatchReplay out;
  out.actions.reserve(parsed.size());
  double base = 0;
  int plays = 0;
  for (const ScriptAction& a : parsed) {
    const std::string where = "replay:" + std::to_string(a.line) + ": ";
    if (a.kind == ScriptAction::kFrame) {
      out.frames.push_back(static_cast<float>(a.amount));
      continue;
    }
    WatchReplay::Kind kind;
    if (a.kind == ScriptAction::kPress && a.name == "PlayGame") kind = WatchReplay::kPlay;
    else if (a.kind == ScriptAction::kHold && !a.at_point) kind = WatchReplay::kHold;
    else if (a.kind == ScriptAction::kRelease && !a.at_point) kind = WatchReplay::kRelease;
    else return where + "a run holds only press PlayGame, hold, release and frame";
    // Times as the script runner reads them: a relative one counts from the line before.
    const double due = a.relative ? base + a.time : a.time;
    base = std::max(base, due);
    if (kind == WatchReplay::kPlay) {
      if (++plays > 1) return where + "a run presses Play once";
      out.play_at = due;
    }
    if (!std::isfinite(due) || due > limits.max_run_seconds)
      return where + "past the longest run accepted (" + std::to_string(static_cast<int>(limits.max_run_seconds)) +
             " s)";
    out.actions.push_back({due, kind});
  }
  if (plays == 0) return std::string("the replay never presses Play");
  return out;
}

}  // namespace zt

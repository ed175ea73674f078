#include "server/bot_replay.h"

#include <cstdio>
#include <stdexcept>

#include "app/options.h"
#include "app/session.h"
#include "game/data/Gamedata.h"

namespace zt::server {

RecordedRun RecordBotRun(const std::string& assets_dir, uint64_t seed, double max_seconds) {
  Options o;
  o.mode = Options::kHeadless;
  o.seed = seed;
  o.assets_dir = assets_dir;
  o.in_memory = true;
  char tail[96];
  std::snprintf(tail, sizeof tail, "%.17g bot off\n+0 hold\n", max_seconds);
  // Play once the menu has faded in: a press is a tap, and a tap needs a button to see.
  o.input_text = std::string("0.5 press PlayGame\nbot on\n") + tail;
  Session session(o);
  RecordedRun out;
  out.replay = "# the bot's run on seed " + std::to_string(seed) + "\n";
  bool bot_phase = false;
  double play_at = -1;
  constexpr float kDt = 1.0f / 60.0f;
  auto line = [&](double t, const char* what) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17g %s\n", t, what);
    out.replay += buf;
  };
  // The bot decides before the frame's clock moves on; a script action due in that
  // frame sees the clock after it, so the bot's touches are written at that time.
  session.on_touch = [&](bool down) { line(session.simulated_seconds() + (bot_phase ? kDt : 0.0), down ? "hold" : "release"); };
  session.on_action = [&](const ScriptAction& a) {
    if (a.kind == ScriptAction::kPress) {
      play_at = session.simulated_seconds();
      line(play_at, ("press " + a.name).c_str());
    }
  };
  while (session.gameover_switches() == 0) {
    bot_phase = true;
    session.BotFrame();
    bot_phase = false;
    session.GameFrame(kDt);
    if (session.simulated_seconds() > max_seconds + 120) throw std::runtime_error("the bot's run did not end");
  }
  out.score = Gamedata::Instance() ? Gamedata::Instance()->Score : 0;
  out.run_seconds = session.simulated_seconds() - play_at;
  return out;
}

}  // namespace zt::server

#include "app/run_input_log.h"

#include <cstdio>

namespace zt {

void RunInputLog::Begin(uint64_t steps, bool online) {
  events_.clear();
  begun_at_ = steps;
  start_.reset();
  online_ = online;
  bot_ = false;
  active_ = true;
}

void RunInputLog::Touch(bool down, uint64_t steps) {
  if (!active_) return;
  // Kept as absolute steps until the car drives, then made relative.
  events_.push_back({static_cast<int64_t>(steps) - static_cast<int64_t>(start_.value_or(0)), down});
}

void RunInputLog::AfterFrame(uint64_t steps, bool driving, bool bot_on) {
  if (!active_) return;
  if (bot_on) bot_ = true;
  if (driving && !start_) {
    start_ = steps;
    for (Event& e : events_) e.step -= static_cast<int64_t>(steps);
  }
}

std::optional<std::string> RunInputLog::Replay(float car_start_seconds) const {
  if (!active_ || !online_ || bot_ || !start_) return std::nullopt;
  // The replaying launch: frames of 1/60 s, steps of 0.02 s on an accumulator, as the
  // headless clock runs them; Play pressed once the menu shows.
  constexpr float kDt = 1.0f / 60.0f;
  constexpr float kStep = 0.02f;
  double now = 0, clock = 0, acc = 0;
  uint64_t steps = 0;
  std::string out;
  char buf[64];
  auto line = [&](const char* what) {
    std::snprintf(buf, sizeof buf, "%.17g %s\n", now, what);
    out += buf;
  };
  auto frame = [&] {  // the clock of the next frame, as its input sees it
    now += kDt;
  };
  auto tick = [&] {  // the rest of that frame: its steps
    clock += kDt;
    acc += kDt;
    if (acc > double{kStep} * 8) acc = double{kStep} * 8;
    while (acc + 1e-9 >= kStep) {
      acc -= kStep;
      ++steps;
    }
  };
  // The menu fades in first: a finger can press Play only once it shows.
  constexpr double kPlayAt = 0.5;
  frame();
  while (now + 1e-9 < kPlayAt) {
    tick();
    frame();
  }
  const double due = clock + double{car_start_seconds};
  line("press PlayGame");
  tick();
  while (clock + 1e-6 < due) {  // the Play routine resumes in the first frame past its wait
    frame();
    tick();
  }
  const uint64_t start = steps;  // the first step that drives
  // Each touch goes in the first frame whose input comes when the steps before its own
  // have been taken; a frame takes at most one step, so none is skipped. Touches before
  // the car drove count by their order alone.
  bool in_frame = false;
  for (const Event& e : events_) {
    const uint64_t want = start + static_cast<uint64_t>(e.step < 0 ? 0 : e.step);
    while (!in_frame || steps < want) {
      if (in_frame) tick();
      frame();
      in_frame = true;
    }
    line(e.down ? "hold" : "release");
  }
  return out;
}

}  // namespace zt

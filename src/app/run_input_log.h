#pragma once
// The touches of the run being driven, by physics step from its first moving step, and
// their replay in the server's format: a fresh headless launch on the run's seed that
// presses Play and touches at the frames that put each touch before the same step.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zt {

class RunInputLog {
 public:
  /// A run was set up (the car reset) when `steps` physics steps had been taken.
  void Begin(uint64_t steps, bool online);
  /// A touch-down or touch-up handed to the scene before step `steps`.
  void Touch(bool down, uint64_t steps);
  /// At the end of every frame: whether the car drives now, and whether the bot touches.
  void AfterFrame(uint64_t steps, bool driving, bool bot_on);

  bool online() const { return online_; }
  bool bot_touched() const { return bot_; }
  /// The replay of the run so far, for a Play button that starts the car after
  /// `car_start_seconds`; none for a local or bot run, or one that has not driven.
  std::optional<std::string> Replay(float car_start_seconds) const;

 private:
  struct Event {
    int64_t step;  // relative to the first moving step; negative: before it
    bool down;
  };
  std::vector<Event> events_;
  uint64_t begun_at_ = 0;
  std::optional<uint64_t> start_;  // the first moving step, once the car drives
  bool online_ = false;
  bool bot_ = false;
  bool active_ = false;
};

}  // namespace zt

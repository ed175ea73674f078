#pragma once
// A valid replay made by the game's own bot: for test fixtures and the load tool. The
// bot drives from Play until its first crash, or until `max_seconds`, where it lets go
// of the car and holds the screen until the wall ends the run.
#include <cstdint>
#include <string>

namespace zt::server {

struct RecordedRun {
  std::string replay;  // press, hold and release only, at absolute times
  int64_t score = 0;
  double run_seconds = 0;
};

RecordedRun RecordBotRun(const std::string& assets_dir, uint64_t seed, double max_seconds);

}  // namespace zt::server

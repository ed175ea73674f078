#pragma once
// Input scripts: one action a line, `#` starts a comment.
//   [TIME] ACTION [ARG...]   TIME is absolute seconds, or +S after the line before;
//   left out it means +0. Actions: press NAME, hold, release, drag NAME DX,
//   wait gameover [MAX], bot on|off, report, quit.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zt {

struct ScriptAction {
  enum Kind { kPress, kHold, kRelease, kDrag, kWaitGameover, kBotOn, kBotOff, kReport, kQuit, kFrame } kind{};
  bool relative = true;
  double time = 0;       // absolute seconds, or the offset when relative
  std::string name;      // press, drag
  double amount = 0;     // drag distance in canvas units; wait: the most seconds (0 = none)
  int line = 0;
};

struct ScriptError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

/// Parses a whole script; a bad line throws ScriptError naming `source` and the line.
std::vector<ScriptAction> ParseInputScript(std::string_view text, const std::string& source);

/// A script file as a run uses it: its actions, the `frame DT` lengths of a recording in
/// order, and the seed a recording names in its first line ("# seed N").
struct InputScript {
  std::vector<ScriptAction> actions;
  std::vector<float> frames;
  std::optional<uint64_t> seed;
};
/// Reads and parses `path`; throws ScriptError when it cannot be read or a line is bad.
InputScript ReadInputScript(const std::string& path);

}  // namespace zt

#pragma once
// Input scripts: one action a line, `#` starts a comment.
//   [TIME] ACTION [ARG...]   TIME is absolute seconds, or +S after the line before;
//   left out it means +0. Actions: press NAME, tap X Y, hold [X Y], release [X Y], drag NAME DX,
//   wait gameover [MAX], bot on|off, report, quit.
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zt {

struct ScriptAction {
  enum Kind { kPress, kTap, kHold, kRelease, kDrag, kWaitGameover, kBotOn, kBotOff, kReport, kQuit, kFrame } kind{};
  bool relative = true;
  double time = 0;       // absolute seconds, or the offset when relative
  std::string name;      // press, drag
  double amount = 0;     // drag distance in canvas units; wait: the most seconds (0 = none)
  bool at_point = false; // tap, and hold or release given a point
  double x = 0, y = 0;   // the point: fractions of the canvas from its top-left corner (0.5 0.5 the centre)
  int line = 0;
};

struct ScriptError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

/// Parses a whole script; a bad line throws ScriptError naming `source` and the line.
std::vector<ScriptAction> ParseInputScript(std::string_view text, const std::string& source);

}  // namespace zt

#pragma once
// Input scripts: one action a line, `#` starts a comment.
//   [TIME] ACTION [ARG...]   TIME is absolute seconds, or +S after the line before;
//   left out it means +0. Actions: press NAME, tap X Y, hold [X Y], release [X Y], drag NAME DX,
//   wait gameover [MAX], bot on|off, type TEXT, key enter|escape|backspace, report, quit.
#include <cstdint>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zt {

struct ScriptAction {
  enum Kind { kPress, kTap, kHold, kRelease, kDrag, kWaitGameover, kBotOn, kBotOff, kReport, kQuit, kFrame, kType, kKey } kind{};
  bool relative = true;
  double time = 0;       // absolute seconds, or the offset when relative
  std::string name;      // press, drag; type: the text; key: enter, escape or backspace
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

/// A script file read as a stream: checked whole when opened, so a bad line stops the
/// program before it starts, then read again action by action as the run reaches them,
/// so a script of millions of lines costs no more memory than one.
class ScriptStream {
 public:
  /// Reads and checks `path` (a regular file); throws ScriptError naming the file and
  /// the line. The frame lengths of a recorded run go to *frames.
  void Open(const std::string& path, std::vector<float>* frames);
  /// The same for a script given as text (a replay sent to the server), named `name`.
  void OpenText(std::string text, const std::string& name, std::vector<float>* frames);
  /// The seed of a recorded run ("# seed N" on the first line), if it has one.
  std::optional<uint64_t> seed() const { return seed_; }
  /// The number of actions.
  size_t size() const { return count_; }
  /// It has a `quit`: its end, not --seconds' default, ends a headless run.
  bool quits() const { return quits_; }
  /// Action i, which must be the one last asked for or the one after it.
  const ScriptAction& operator[](size_t i);

 private:
  bool NextAction(ScriptAction& out);
  void Scan(std::vector<float>* frames);

  std::string path_;
  std::ifstream in_;
  std::istringstream text_;
  std::istream* src_ = &in_;
  std::string line_;
  int line_no_ = 0;
  size_t count_ = 0;
  size_t at_ = SIZE_MAX;  // index of current_
  ScriptAction current_;
  std::optional<uint64_t> seed_;
  bool quits_ = false;
};

}  // namespace zt

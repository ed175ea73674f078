/*
 * Writes a run down as script text while it happens, one line per call. Frame lines hold only a
 * length; the other entries are built as text and pass through Line, which puts the simulated time
 * in front. The program loop writes a frame's line before running that frame, so actions raised
 * within it follow that line. The open file is the only state, and callers supply the times.
 */
#include "app/recorder.h"

#include <cinttypes>

#include "app/options.h"
#include "engine/scene.h"

namespace zt {

// Mode "w" empties an existing file.
Recorder::Recorder(const std::string& path, uint64_t seed) {
  file_ = std::fopen(path.c_str(), "w");
  if (!file_) throw UsageError("cannot write the recording to '" + path + "'");
  std::fprintf(file_, "# seed %" PRIu64 "\n# zigtail recording: replay with --headless --input FILE\n", seed);
}

Recorder::~Recorder() {
  if (file_) std::fclose(file_);
}

// Nine digits bring a float back exactly, seventeen a double: the replay adds up
// the same frame times to the same clock.
void Recorder::Frame(float dt_sec) { std::fprintf(file_, "frame %.9g\n", static_cast<double>(dt_sec)); }

// The action is passed as an argument, not as the format, so a percent sign in typed text is
// written as it is.
void Recorder::Line(double t, const std::string& action) { std::fprintf(file_, "%.17g %s\n", t, action.c_str()); }

void Recorder::Hold(double t, bool down) { Line(t, down ? "hold" : "release"); }

std::string Recorder::Name(Scene& scene, GameObject& o) const {
  // The script finds buttons by name, or by Parent/Child where names repeat.
  std::string name = o.name();
  // Puts parents in front until the path finds this very object. If "Buy" finds another button,
  // "Shop/Buy" is tried next. At the root the loop ends, and the full path is returned even if it
  // finds something else.
  for (Transform* p = o.transform().parent(); scene.FindPath(name) != &o && p; p = p->parent())
    name = p->gameObject().name() + "/" + name;
  return name;
}

void Recorder::Press(double t, Scene& scene, GameObject& button) { Line(t, "press " + Name(scene, button)); }

void Recorder::Tap(double t, Vector2 point, Vector2 canvas) {
  char buf[48];
  // Moves the origin from the centre, y up, to the top-left corner, y down. On a 1080 x 1920
  // canvas the point (270, 480) becomes "tap 0.7500 0.2500".
  std::snprintf(buf, sizeof buf, "tap %.4f %.4f", static_cast<double>(point.x / canvas.x + 0.5f),
                static_cast<double>(0.5f - point.y / canvas.y));
  Line(t, buf);
}

void Recorder::Typed(double t, const std::string& text) {
  // A script line ends at '#' and at a line break: those characters cannot be replayed.
  std::string kept;
  for (char c : text)
    if (c != '#' && c != '\n' && c != '\r') kept += c;
  if (kept.empty()) return;
  // Quotes mark where the text begins and ends when a space at either edge would be hard to tell,
  // or when it opens with a quote itself.
  const bool ends = kept.front() == ' ' || kept.back() == ' ' || kept.front() == '"';
  Line(t, "type " + (ends ? '"' + kept + '"' : kept));
}

void Recorder::Drag(double t, Scene& scene, GameObject& object, float dx) {
  char buf[32];
  std::snprintf(buf, sizeof buf, " %.9g", static_cast<double>(dx));
  Line(t, "drag " + Name(scene, object) + buf);
}

void Recorder::Action(double t, const ScriptAction& a) {
  switch (a.kind) {
    case ScriptAction::kPress: Line(t, "press " + a.name); break;
    case ScriptAction::kTap:
    case ScriptAction::kHold:
    case ScriptAction::kRelease: {
      std::string line = a.kind == ScriptAction::kTap ? "tap" : a.kind == ScriptAction::kHold ? "hold" : "release";
      // Without a point the line is the bare word, such as "hold".
      if (a.at_point) {
        char buf[64];
        std::snprintf(buf, sizeof buf, " %.17g %.17g", a.x, a.y);
        line += buf;
      }
      Line(t, line);
      break;
    }
    case ScriptAction::kDrag: {
      char buf[32];
      std::snprintf(buf, sizeof buf, " %.17g", a.amount);
      Line(t, "drag " + a.name + buf);
      break;
    }
    case ScriptAction::kBotOn: Line(t, "bot on"); break;
    case ScriptAction::kBotOff: Line(t, "bot off"); break;
    case ScriptAction::kQuit: Line(t, "quit"); break;
    case ScriptAction::kReport: Line(t, "report"); break;
    // Goes through Typed for the same filtering and quoting as the player's own text.
    case ScriptAction::kType: Typed(t, a.name); break;
    case ScriptAction::kKey: Line(t, "key " + a.name); break;
    case ScriptAction::kWaitGameover:
    case ScriptAction::kFrame: break;
  }
}

}  // namespace zt

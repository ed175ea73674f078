#pragma once
// Writes what the player did as an input script that `--headless --input FILE`
// replays exactly: "# seed N" first (the replay reads it), a "frame DT" line before
// every frame with its real length, and timed actions (a click as tap X Y, hold,
// release, drag NAME DX, typed text and its keys, a script's own actions, bot on|off,
// quit) at the simulated
// second they reached the scene.
// The replay also needs the stored settings the run started with (--data-dir).
#include <cstdio>
#include <string>

#include "app/input_script.h"
#include "platform/math.h"

namespace zt {

class Button;
class GameObject;
class Scene;

class Recorder {
 public:
  /// Throws UsageError when the file cannot be written.
  Recorder(const std::string& path, uint64_t seed);
  ~Recorder();
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  void Frame(float dt_sec);
  void Hold(double t, bool down);
  void Press(double t, Scene& scene, GameObject& button);
  /// A click where the player made it: `tap X Y`, fractions of the canvas from its
  /// top-left corner. `point` and `canvas` (its size) in canvas units, the centre at 0.
  void Tap(double t, Vector2 point, Vector2 canvas);
  void Drag(double t, Scene& scene, GameObject& object, float dx);
  /// Text typed into the field being edited (`type`), and its keys (`key NAME`).
  void Typed(double t, const std::string& text);
  void Key(double t, const char* name) { Line(t, std::string("key ") + name); }
  /// A script action that ran (a scripted window run records as well).
  void Action(double t, const ScriptAction& a);
  void Line(double t, const std::string& action);

 private:
  std::string Name(Scene& scene, GameObject& o) const;
  std::FILE* file_ = nullptr;
};

}  // namespace zt

#pragma once
// The desktop front end on SDL2: the window with its input and sound, and the
// screenshot that draws a frame of a headless run into a PNG.
#include "app/options.h"

namespace zt {

/// Plays in a window on the real clock until the player or the script quits. Exit code.
int RunWindow(const Options& options);
/// Runs to options.at simulated seconds, draws that frame at options.width x height
/// into options.screenshot_file (PNG) without a display. Exit code.
int TakeScreenshot(const Options& options);

}  // namespace zt

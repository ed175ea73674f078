#pragma once
// The desktop front end on SDL2: a window with its input and sound, or a picture drawn
// off screen for a screenshot (no display, no sound device).
#include <memory>

#include "frontend/frontend.h"

namespace zt {

/// Null with `failure` set when it cannot start (exit 2 when there is no display).
std::unique_ptr<Frontend> CreateSdlFrontend(const FrontendSetup& setup, FrontendStart& failure);

}  // namespace zt

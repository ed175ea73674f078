#pragma once
// The program's body: options, the one loop for headless runs, the window and the
// screenshot, and the mapping of every fault to its exit code (2 for bad input).
#include <string>

#include "app/options.h"
#include "frontend/frontend.h"

namespace zt {

/// `create` makes the window or picture front end; null when there is none (`missing`
/// says why, for the message).
int RunProgram(int argc, char** argv, CreateFrontendFn create, const std::string& missing);

/// One headless run on the virtual clock, as --headless does (report and all). Throws
/// LoadError, ScriptError or UsageError on bad input.
int RunHeadless(const Options& options);

}  // namespace zt

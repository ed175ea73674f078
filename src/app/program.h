#pragma once
// The program's body: options, the headless loop, the window or screenshot through a
// front end, and the mapping of every fault to its exit code (2 for bad input).
#include <string>

#include "app/options.h"

namespace zt {

struct Frontend {
  int (*window)(const Options&) = nullptr;
  int (*screenshot)(const Options&) = nullptr;
  std::string missing;  // why there is none, for the message
};

int RunProgram(int argc, char** argv, const Frontend& frontend);

}  // namespace zt

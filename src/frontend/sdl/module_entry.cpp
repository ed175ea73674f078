// The entry point of the window module (zigtail-window.so): the whole program with the
// SDL front end behind it.
#include "app/program.h"
#include "frontend/sdl/frontend.h"

extern "C" __attribute__((visibility("default"))) int zigtail_frontend_main(int argc, char** argv) {
  zt::Frontend frontend;
  frontend.window = &zt::RunWindow;
  frontend.screenshot = &zt::TakeScreenshot;
  return zt::RunProgram(argc, argv, frontend);
}

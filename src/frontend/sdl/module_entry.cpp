// What the window module (zigtail-window.so) exports: the factory of the SDL front end.
// The program's loop stays in the program; the module only draws, listens and plays.
#include "frontend/sdl/sdl_frontend.h"

extern "C" __attribute__((visibility("default"))) zt::Frontend* zigtail_create_frontend(
    const zt::FrontendSetup& setup, zt::FrontendStart& failure) {
  return zt::CreateSdlFrontend(setup, failure).release();
}

// The factory keeps the type the program calls it through.
static_assert(std::is_same_v<decltype(&zigtail_create_frontend), zt::CreateFrontendFn>);

// zigtail in the browser: the page's frame callback turns the one program loop, with
// the WebGL front end drawing. The page hands over the command line (the data folder
// in IndexedDB, the packed assets, the seed) and reads the report for its tests.
#include <emscripten.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/options.h"
#include "app/program_loop.h"
#include "app/session.h"
#include "frontend/web/page.h"
#include "frontend/web/web_frontend.h"

namespace {

struct WebProgram {
  std::unique_ptr<zt::WebFrontend> frontend;
  std::unique_ptr<zt::Session> session;
  std::unique_ptr<zt::ProgramLoop> loop;
  uint64_t changes = 0;
  std::string report;
};
WebProgram* program = nullptr;

void Frame() {
  if (!program->loop->Step()) {
    emscripten_cancel_main_loop();
    return;
  }
  // A commit has been made into the data folder: the page copies it to IndexedDB.
  const uint64_t changes = program->session->runtime().settings().changes();
  if (changes != program->changes) {
    program->changes = changes;
    zt_web_storage_dirty();
  }
}

}  // namespace

/// The report line as it stands, for the page's tests.
extern "C" EMSCRIPTEN_KEEPALIVE const char* zigtail_report() {
  if (!program || !program->session) return "{}";
  program->report = program->session->Report().dump();
  return program->report.c_str();
}

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  static WebProgram p;
  program = &p;
  try {
    zt::Options o = zt::ParseOptions(args);
    zt::FrontendSetup fs;
    fs.assets_dir = o.assets_dir;
    zt::FrontendStart failure;
    p.frontend = zt::WebFrontend::Create(fs, failure);
    if (!p.frontend) {
      std::fprintf(stderr, "zigtail: %s\n", failure.why.c_str());
      return failure.exit_code;
    }
    p.session = std::make_unique<zt::Session>(o, &p.frontend->audio());
    zt::Frontend* fe = p.frontend.get();
    p.session->runtime().url_opener = [fe](std::string_view url) { fe->OpenURL(url); };
    p.changes = p.session->runtime().settings().changes();
    zt::ProgramLoop::Setup setup;
    setup.frontend = fe;
    setup.real_clock = true;
    setup.draw_every_frame = true;
    setup.wait_while_paused = false;
    p.loop = std::make_unique<zt::ProgramLoop>(*p.session, setup);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zigtail: %s\n", e.what());
    return 2;
  }
  emscripten_set_main_loop(Frame, 0, 1);
  return 0;
}

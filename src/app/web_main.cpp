// zigtail in the browser: the page's frame callback turns the one program loop, with
// the WebGL front end drawing. The page hands over the command line (the data folder
// in IndexedDB, the packed assets, the seed) and reads the report for its tests.
#include <emscripten.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/options.h"
#include "app/program_loop.h"
#include "app/session.h"
#include "clients/online_game_services.h"
#include "engine/scene.h"
#include "engine/ui_layout.h"
#include "frontend/web/page.h"
#include "frontend/web/web_frontend.h"

namespace {

struct WebProgram {
  std::unique_ptr<zt::WebFrontend> frontend;
  std::unique_ptr<zt::Session> session;
  std::unique_ptr<zt::ProgramLoop> loop;
  uint64_t changes = 0, online_changes = 0;
  std::string report, point, online;
  // The processor time of the last frames (the game's step and the drawing), for the
  // page's benchmark, and when the first one was drawn.
  std::vector<double> frame_ms;
  size_t next_ms = 0;
  double first_frame_at = 0;
};
WebProgram* program = nullptr;

void Frame() {
  const double start = emscripten_get_now();
  if (!program->loop->Step()) {
    emscripten_cancel_main_loop();
    return;
  }
  const double ms = emscripten_get_now() - start;
  if (program->frame_ms.size() < 600) program->frame_ms.push_back(ms);
  else program->frame_ms[program->next_ms++ % 600] = ms;
  if (program->first_frame_at == 0) program->first_frame_at = emscripten_get_now();
  // A commit has been made into the data folder: the page copies it to IndexedDB.
  // So has the online client (its account, a kept result), when the page is online.
  zt::Runtime& rt = program->session->runtime();
  auto* online = dynamic_cast<zt::OnlineGameServices*>(rt.game_services);
  const uint64_t changes = rt.settings().changes(), online_changes = online ? online->kept_changes() : 0;
  if (changes != program->changes || online_changes != program->online_changes) {
    program->changes = changes;
    program->online_changes = online_changes;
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

/// Where the button on the active object NAME (a path as in scripts) is drawn, in the
/// canvas's pixels as "x y"; empty when there is none. The page's tests tap there.
extern "C" EMSCRIPTEN_KEEPALIVE const char* zigtail_button_point(const char* name) {
  if (!program || !program->session || !program->frontend) return "";
  program->point.clear();
  zt::Scene& scene = program->session->runtime().scene();
  zt::GameObject* o = scene.FindPath(name);
  if (!o) return "";
  zt::UILayout layout;
  const zt::CanvasFrame& frame = program->frontend->frame();
  layout.Compute(scene, frame);
  const zt::UIElement* e = layout.Find(*o);
  if (!e) return "";
  zt::Vector2 p = frame.ToPixels(e->center);
  program->point = std::to_string(p.x) + " " + std::to_string(p.y);
  return program->point.c_str();
}

/// The online client as it stands ("null" when the page is not online), for the page's tests.
extern "C" EMSCRIPTEN_KEEPALIVE const char* zigtail_online() {
  auto* online = program && program->session
                     ? dynamic_cast<zt::OnlineGameServices*>(program->session->runtime().game_services)
                     : nullptr;
  if (!online) return "null";
  using Board = zt::OnlineGameServices::Board;
  const Board b = online->board();
  nlohmann::json rows = nlohmann::json::array();
  for (const auto& r : b.rows)
    rows.push_back({{"rank", r.rank}, {"name", r.name}, {"score", r.score}, {"run_id", r.run_id}, {"mine", r.mine}});
  const char* status = b.status == Board::kOnline ? "online" : b.status == Board::kOffline ? "offline" : "loading";
  program->online = nlohmann::json{{"board", {{"status", status},
                                               {"kind", b.kind == zt::BoardKind::kWeekly ? "weekly" : "all_time"},
                                               {"rows", rows}}},
                                   {"player_name", online->playerName()},
                                   {"pending", online->pending()}}
                        .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return program->online.c_str();
}

/// The median processor time of the last frames (up to 600), in milliseconds.
extern "C" EMSCRIPTEN_KEEPALIVE double zigtail_frame_ms() {
  if (!program || program->frame_ms.empty()) return 0;
  std::vector<double> v = program->frame_ms;
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

/// When the first frame was drawn, in the page's clock (performance.now()); 0 before.
extern "C" EMSCRIPTEN_KEEPALIVE double zigtail_first_frame_at() { return program ? program->first_frame_at : 0; }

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
    p.loop = std::make_unique<zt::ProgramLoop>(*p.session, setup);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zigtail: %s\n", e.what());
    return 2;
  }
  emscripten_set_main_loop(Frame, 0, 1);
  return 0;
}

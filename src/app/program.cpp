// The program's body: the command line, the front end if any, and the one loop.
#include "app/program.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <string_view>

#include "app/options.h"
#include "app/program_loop.h"
#include "app/recorder.h"
#include "app/report_sink.h"
#include "app/session.h"

namespace zt {

int RunHeadless(const Options& o) {
  Session session(o);
  ReportSink report(o, session);
  ProgramLoop::Setup setup;
  setup.until = o.seconds;
  ProgramLoop loop(session, setup);
  while (loop.Step()) {
  }
  report.Last(session);
  session.runtime().LeaveSceneAtExit();
  return 0;
}

namespace {

// The window or the screenshot: the same session and loop, with a front end to draw it.
int RunWithFrontend(const Options& o, CreateFrontendFn create) {
  const bool window = o.mode == Options::kWindow;
  // The front end's plain lines go to the player and into the run's log.
  Runtime* runtime = nullptr;
  FrontendSetup fs;
  fs.kind = window ? FrontendSetup::Kind::kWindow : FrontendSetup::Kind::kPicture;
  fs.width = o.width;
  fs.height = o.height;
  fs.assets_dir = o.assets_dir;
  fs.log = [&runtime, verbose = o.verbose](std::string_view line) {
    if (!verbose) std::fprintf(stderr, "zigtail: %.*s\n", static_cast<int>(line.size()), line.data());
    if (runtime) runtime->Log(line);  // --verbose echoes the log itself
  };
  FrontendStart failure;
  std::unique_ptr<Frontend> frontend(create(fs, failure));
  if (!frontend) {
    std::fprintf(stderr, "zigtail: %s\n", failure.why.c_str());
    return failure.exit_code;
  }
  Session session(o, &frontend->audio());
  runtime = &session.runtime();
  struct Unhook {
    Runtime*& rt;
    ~Unhook() { rt = nullptr; }
  } unhook{runtime};
  Frontend* fe = frontend.get();
  session.runtime().url_opener = [fe](std::string_view url) { fe->OpenURL(url); };
  ReportSink report(o, session);
  std::optional<Recorder> recorder;
  if (window && !o.record_file.empty()) recorder.emplace(o.record_file, session.runtime().options().seed);
  if (recorder && o.bot) recorder->Line(0, "bot on");

  ProgramLoop::Setup setup;
  setup.frontend = fe;
  setup.real_clock = window;
  setup.draw_every_frame = window;
  setup.until = o.at;
  setup.recorder = recorder ? &*recorder : nullptr;
  int rc = 0;
  {
    ProgramLoop loop(session, setup);
    while (loop.Step()) {
    }
    // Closed by the player: the replay stops at the same frame.
    if (recorder && loop.closed()) recorder->Line(session.simulated_seconds(), "quit");
  }
  if (!window) {
    fe->Draw(session.runtime().scene());
    if (std::string error; !fe->WritePicture(o.screenshot_file, error)) {
      std::fprintf(stderr, "zigtail: cannot write %s: %s\n", o.screenshot_file.c_str(), error.c_str());
      rc = 1;
    }
  }
  report.Last(session);
  return rc;
}

}  // namespace

int RunProgram(int argc, char** argv, CreateFrontendFn create, const std::string& missing) {
  std::vector<std::string> args(argv + 1, argv + argc);
  Options o;
  try {
    o = ParseOptions(args);
  } catch (const UsageError& e) {
    std::fprintf(stderr, "zigtail: %s\n%s", e.what(), UsageText());
    return 2;
  }
  if (o.assets_dir.empty()) o.assets_dir = DefaultAssetsDir(argv[0]);
  try {
    if (o.mode == Options::kHeadless) return RunHeadless(o);
    if (!create) {
      std::fprintf(stderr, "zigtail: %s; use --headless\n",
                   missing.empty() ? "built without a window front end" : missing.c_str());
      return 2;
    }
    return RunWithFrontend(o, create);
  } catch (const LoadError& e) {
    std::fprintf(stderr, "zigtail: %s\n", e.what());
    return 2;
  } catch (const ScriptError& e) {
    std::fprintf(stderr, "zigtail: %s\n", e.what());
    return 2;
  } catch (const UsageError& e) {
    std::fprintf(stderr, "zigtail: %s\n", e.what());
    return 2;
  } catch (const std::exception& e) {
    // Not the input's fault: say so plainly rather than abort.
    std::fprintf(stderr, "zigtail: internal error: %s\n", e.what());
    return 1;
  }
}

}  // namespace zt

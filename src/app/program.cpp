// The program's body: the command line, the front end if any, and the one loop.
#include "app/program.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <string_view>

#include "app/game_version.h"
#include "app/options.h"
#include "app/program_loop.h"
#include "app/recorder.h"
#include "app/report_sink.h"
#include "app/session.h"

namespace zt {

// The session comes first because the report sink hooks into it and the loop keeps a reference to
// it. The loop is declared last and so destroyed first, while the session whose callbacks it
// clears still exists. The last report is written before the runtime leaves the scene, and a
// failed write throws to the caller.
int RunHeadless(const Options& o) {
  Session session(o);
  ReportSink report(o, session);
  ProgramLoop::Setup setup;
  setup.until = o.seconds;
  setup.script_ends_run = true;  // without --seconds, the script's quit or last recorded frame
  ProgramLoop loop(session, setup);
  while (loop.Step()) {
  }
  report.Last(session);
  session.runtime().LeaveSceneAtExit();
  return 0;
}

// Members are destroyed in reverse order: the loop must go first, since its destructor clears
// callbacks on the session and its recorder pointer leads into this struct. They are optional
// because each is built in place once the ones it depends on exist.
struct FrontendRun::Parts {
  Runtime* runtime = nullptr;  // for the front end's lines, once there is one
  std::optional<Session> session;
  std::optional<ReportSink> report;
  std::optional<Recorder> recorder;
  std::optional<ProgramLoop> loop;
};

// Called before any session exists, so the log callback keeps the address of the caller's pointer
// and looks through it at each line. That pointer variable must therefore outlive the front end,
// though it may hold null.
FrontendSetup FrontendRun::SetupFor(const Options& o, Runtime** runtime) {
  FrontendSetup fs;
  fs.kind = o.mode == Options::kWindow ? FrontendSetup::Kind::kWindow : FrontendSetup::Kind::kPicture;
  fs.width = o.width;
  fs.height = o.height;
  fs.assets_dir = o.assets_dir;
  // The front end's plain lines go to the player and into the run's log.
  fs.log = [runtime, verbose = o.verbose](std::string_view line) {
    // A string_view need not end in a null character, hence the explicit length.
    if (!verbose) std::fprintf(stderr, "zigtail: %.*s\n", static_cast<int>(line.size()), line.data());
    if (*runtime) (*runtime)->Log(line);  // --verbose echoes the log itself
  };
  return fs;
}

// Publishes the runtime through log_to as soon as the session stands, so front end lines reach its
// log during the rest of the setup.
FrontendRun::FrontendRun(const Options& o, Frontend& frontend, Runtime** log_to)
    : options_(o), frontend_(frontend), parts_(std::make_unique<Parts>()), log_to_(log_to) {
  const bool window = o.mode == Options::kWindow;
  Parts& p = *parts_;
  p.session.emplace(o, &frontend.audio());
  Runtime& rt = p.session->runtime();
  if (log_to_) *log_to_ = &rt;
  rt.url_opener = [fe = &frontend](std::string_view url) { fe->OpenURL(url); };
  p.report.emplace(o, *p.session);
  // The seed comes from the session's runtime, so the recording names the one in use there.
  if (window && !o.record_file.empty()) p.recorder.emplace(o.record_file, rt.options().seed);
  // The --bot flag is no script action, so the loop's hooks would not record it; this line carries
  // it into the replay.
  if (p.recorder && o.bot) p.recorder->Line(0, "bot on");
  ProgramLoop::Setup setup;
  setup.frontend = &frontend;
  // A window runs on real time until it is closed or the session is done. A screenshot runs on the
  // virtual clock without drawing: with --at 2 it stops at the first frame that brings simulated
  // time to 2 s.
  setup.real_clock = window;
  setup.draw_every_frame = window;
  setup.until = o.at;
  setup.recorder = p.recorder ? &*p.recorder : nullptr;
  p.loop.emplace(*p.session, setup);
}

// The front end outlives the run and may still log; clearing the pointer first keeps it from
// reaching the runtime that goes with parts_.
FrontendRun::~FrontendRun() {
  if (log_to_) *log_to_ = nullptr;
}

Session& FrontendRun::session() { return *parts_->session; }

bool FrontendRun::Step() { return parts_->loop->Step(); }

// Call once, after Step has returned false: the loop is gone afterwards. A picture that cannot be
// written gives exit code 1, but the last report still goes out.
int FrontendRun::Finish() {
  Parts& p = *parts_;
  Session& session = *p.session;
  // Closed by the player: the replay stops at the same frame.
  if (p.recorder && p.loop->closed()) p.recorder->Line(session.simulated_seconds(), "quit");
  // Only now, because closed() above is read from the loop. This unhooks it from the session
  // before the final drawing and report.
  p.loop.reset();
  int rc = 0;
  if (options_.mode == Options::kScreenshot) {
    DrawScene(frontend_, session.runtime().scene());
    if (std::string error; !frontend_.WritePicture(options_.screenshot_file, error)) {
      std::fprintf(stderr, "zigtail: cannot write %s: %s\n", options_.screenshot_file.c_str(), error.c_str());
      rc = 1;
    }
  }
  p.report->Last(session);
  return rc;
}

namespace {

int RunWithFrontend(const Options& o, CreateFrontendFn create) {
  // Declared before the front end, so the log callback's pointer is still there while the front
  // end shuts down.
  Runtime* runtime = nullptr;
  FrontendStart failure;
  std::unique_ptr<Frontend> frontend(create(FrontendRun::SetupFor(o, &runtime), failure));
  if (!frontend) {
    std::fprintf(stderr, "zigtail: %s\n", failure.why.c_str());
    return failure.exit_code;
  }
  FrontendRun run(o, *frontend, &runtime);
  while (run.Step()) {
  }
  return run.Finish();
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
  if (o.help) {
    std::fputs(UsageText(), stdout);
    return 0;
  }
  if (o.assets_dir.empty()) o.assets_dir = DefaultAssetsDir(argv[0]);
  // A UsageError from here on concerns something like an unwritable report or recording, so it is
  // printed without the usage text. The specific handlers must stay ahead of std::exception, which
  // would otherwise turn exit code 2 into 1.
  try {
    if (o.version) {
      std::printf("%s\n", GameVersion(o.assets_dir).c_str());
      return 0;
    }
    // Tested before create, since a headless run needs no front end.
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

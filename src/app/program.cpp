// The program's body, shared by the zigtail executable and its window module.
#include "app/program.h"

#include <cstdio>
#include <fstream>
#include <iostream>

#include "app/game_version.h"
#include "app/options.h"
#include "app/report_sink.h"
#include "app/session.h"

namespace zt {

namespace {

int RunHeadless(const Options& o) {
  Session session(o);
  ReportSink report(o, session);
  // A recorded script carries its frame lengths: replay them in order for the same run.
  const std::vector<float>& recorded = session.recorded_frames();
  size_t next_frame = 0;
  while (!session.done() && session.simulated_seconds() + 1e-9 < o.seconds)
    session.Frame(next_frame < recorded.size() ? recorded[next_frame++] : 1.0f / 60.0f);
  report.Last(session);
  session.runtime().LeaveSceneAtExit();
  return 0;
}

}  // namespace

int RunProgram(int argc, char** argv, const Frontend& frontend) {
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
    if (o.version) {
      std::printf("%s\n", GameVersion(o.assets_dir).c_str());
      return 0;
    }
    switch (o.mode) {
      case Options::kHeadless: return RunHeadless(o);
      case Options::kScreenshot:
      case Options::kWindow:
        if (!frontend.window || !frontend.screenshot) {
          std::fprintf(stderr, "zigtail: %s; use --headless\n",
                       frontend.missing.empty() ? "built without a window front end" : frontend.missing.c_str());
          return 2;
        }
        return o.mode == Options::kWindow ? frontend.window(o) : frontend.screenshot(o);
    }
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
  return 0;
}

}  // namespace zt

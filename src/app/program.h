#pragma once
// The program's body: options, the one loop for headless runs, the window and the
// screenshot, and the mapping of every fault to its exit code (2 for bad input).
#include <memory>
#include <string>

#include "app/options.h"
#include "frontend/frontend.h"

namespace zt {

class Runtime;
class Session;

/// `create` makes the window or picture front end; null when there is none (`missing`
/// says why, for the message).
int RunProgram(int argc, char** argv, CreateFrontendFn create, const std::string& missing);

/// A window or screenshot run on a front end: the session, the report, the recording
/// and the loop. The desktop steps it in a loop of its own; a browser from its frame
/// callback.
class FrontendRun {
 public:
  /// What to ask the front end for; its lines go to stderr and to *runtime's log
  /// while there is one (the run sets it).
  static FrontendSetup SetupFor(const Options& options, Runtime** runtime);
  /// Builds the session heard through the front end's sound. Throws as Session does.
  FrontendRun(const Options& options, Frontend& frontend, Runtime** log_to = nullptr);
  ~FrontendRun();
  FrontendRun(const FrontendRun&) = delete;
  FrontendRun& operator=(const FrontendRun&) = delete;

  /// One turn of the loop; false once the run is over.
  bool Step();
  /// After the last Step: the screenshot's picture, the last report. Exit code.
  int Finish();
  Session& session();

 private:
  struct Parts;
  Options options_;
  Frontend& frontend_;
  std::unique_ptr<Parts> parts_;
  Runtime** log_to_;
};

/// One headless run on the virtual clock, as --headless does (report and all). Throws
/// LoadError, ScriptError or UsageError on bad input.
int RunHeadless(const Options& options);

}  // namespace zt

// zigtail: play in a window, or run headless for tests, tools and benchmarks.
// The window front end (SDL and its many libraries) lives in a module loaded only for
// the window and screenshots, so a headless run starts without any of it. The module
// hands back a front end; the loop stays here.
#include <dlfcn.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/heap.h"
#include "app/program.h"

namespace {

std::string ModulePath() {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  std::vector<fs::path> candidates;
  if (!ec) {
    candidates.push_back(exe.parent_path() / "zigtail-window.so");
    candidates.push_back(exe.parent_path().parent_path() / "lib" / "zigtail" / "zigtail-window.so");
  }
#ifdef ZIGTAIL_INSTALL_LIBDIR
  candidates.push_back(std::filesystem::path(ZIGTAIL_INSTALL_LIBDIR) / "zigtail" / "zigtail-window.so");
#endif
  for (auto& c : candidates)
    if (fs::exists(c, ec)) return c.string();
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  zt::PlaceHeapOnHugePages();
  std::vector<std::string> args(argv + 1, argv + argc);
  // Runs that open no window need no window module.
  bool headless = false;
  for (auto& a : args) headless |= a == "--headless" || a == "--version" || a == "--help" || a == "-h";
  zt::CreateFrontendFn create = nullptr;
  std::string missing;
  if (!headless) {
    std::string path = ModulePath();
    if (path.empty()) {
      missing = "the window module zigtail-window.so was not found beside the program";
    } else if (void* lib = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL)) {
      // Bound lazily: SDL and the font and X libraries behind it have thousands of
      // functions the game never calls, and binding them all was a tenth of a cold start.
      // Left loaded to the end: the front end's code runs until the program exits.
      create = reinterpret_cast<zt::CreateFrontendFn>(dlsym(lib, zt::kCreateFrontendSymbol));
      if (!create) missing = "the window module has no front end to make";
    } else {
      missing = std::string("the window module cannot be loaded: ") + dlerror();
    }
  }
  return zt::RunProgram(argc, argv, create, missing);
}

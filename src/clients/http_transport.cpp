#include "clients/http_transport.h"

#ifndef __EMSCRIPTEN__
#include <dlfcn.h>

#include <filesystem>
#include <mutex>
#include <vector>
#endif

namespace zt {

#ifdef __EMSCRIPTEN__
// The browser build reaches the server through fetch: not written yet.
std::unique_ptr<HttpTransport> MakeHttpTransport(const std::string&, double, std::string* error) {
  if (error) *error = "this build has no HTTP client yet";
  return nullptr;
}
#else
namespace {

using MakeFn = HttpTransport* (*)(const char* base, double timeout_sec);

// Beside the program (a build folder), then where it is installed.
std::string ModulePath() {
  namespace fs = std::filesystem;
  std::error_code ec;
  std::vector<fs::path> candidates;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    candidates.push_back(exe.parent_path() / "zigtail-http.so");
    candidates.push_back(exe.parent_path().parent_path() / "lib" / "zigtail" / "zigtail-http.so");
  }
#ifdef ZIGTAIL_INSTALL_LIBDIR
  candidates.push_back(fs::path(ZIGTAIL_INSTALL_LIBDIR) / "zigtail" / "zigtail-http.so");
#endif
  for (auto& c : candidates)
    if (fs::exists(c, ec)) return c.string();
  return {};
}

// Loaded once, on first use, and kept for the life of the process.
MakeFn LoadModule(std::string* why) {
  static std::once_flag once;
  static MakeFn make = nullptr;
  static std::string failure;
  std::call_once(once, [] {
    const std::string path = ModulePath();
    if (path.empty()) {
      failure = "the HTTP module zigtail-http.so was not found beside the program";
      return;
    }
    void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
      failure = std::string("the HTTP module cannot be loaded: ") + dlerror();
      return;
    }
    make = reinterpret_cast<MakeFn>(dlsym(lib, "zigtail_make_http_transport"));
    if (!make) failure = "the HTTP module has no entry point";
  });
  if (!make && why) *why = failure;
  return make;
}

}  // namespace

std::unique_ptr<HttpTransport> MakeHttpTransport(const std::string& base_url, double timeout_seconds,
                                                 std::string* error) {
  if (base_url.rfind("http://", 0) != 0 && base_url.rfind("https://", 0) != 0) {
    if (error) *error = "the services URL must start with http:// or https://";
    return nullptr;
  }
  std::string base = base_url;
  while (!base.empty() && base.back() == '/') base.pop_back();
  MakeFn make = LoadModule(error);
  if (!make) return nullptr;
  std::unique_ptr<HttpTransport> t(make(base.c_str(), timeout_seconds));
  if (!t && error) *error = "cannot make an HTTP client for " + base;
  return t;
}
#endif

}  // namespace zt

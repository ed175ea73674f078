#include "clients/http_transport.h"

#include <algorithm>

#ifndef __EMSCRIPTEN__
#include <dlfcn.h>

#include <filesystem>
#include <mutex>
#include <vector>
#endif

namespace zt {

std::optional<int> RetryAfterSeconds(std::string_view value) {
  while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
  while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
  if (value.empty()) return std::nullopt;
  long long n = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return std::nullopt;  // a date, a sign, a fraction: not ours to guess
    n = std::min<long long>(n * 10 + (c - '0'), kMaxRetryAfterSeconds);
  }
  return static_cast<int>(n);
}

namespace {
// The server's address with no trailing slash, or nothing for a URL no transport takes.
std::optional<std::string> BaseOf(const std::string& url, std::string* error) {
  if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0) {
    if (error) *error = "the services URL must start with http:// or https://";
    return std::nullopt;
  }
  std::string base = url;
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base;
}
}  // namespace

#ifdef __EMSCRIPTEN__
}  // namespace zt

// The page links the browser's fetch in (clients/http/fetch_transport.cpp); the headless
// program under node does not, and has no HTTP client.
extern "C" zt::HttpTransport* zigtail_make_fetch_transport(const char* base, double timeout_sec)
    __attribute__((weak));

namespace zt {

std::unique_ptr<HttpTransport> MakeHttpTransport(const std::string& base_url, double timeout_seconds,
                                                 std::string* error) {
  auto base = BaseOf(base_url, error);
  if (!base) return nullptr;
  if (!zigtail_make_fetch_transport) {
    if (error) *error = "this build has no HTTP client (the page has one)";
    return nullptr;
  }
  return std::unique_ptr<HttpTransport>(zigtail_make_fetch_transport(base->c_str(), timeout_seconds));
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
  auto base = BaseOf(base_url, error);
  if (!base) return nullptr;
  MakeFn make = LoadModule(error);
  if (!make) return nullptr;
  std::unique_ptr<HttpTransport> t(make(base->c_str(), timeout_seconds));
  if (!t && error) *error = "cannot make an HTTP client for " + *base;
  return t;
}
#endif

}  // namespace zt

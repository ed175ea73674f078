#pragma once
// Running the real program from a test: its exit code, its output, its last report.
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "support/fresh_dir.h"

namespace zt::test {

struct ProgramRun {
  int exit_code = -1;
  std::string out;  // stdout and stderr
};

inline ProgramRun Shell(const std::string& cmd) {
  ProgramRun r;
  FILE* p = popen((cmd + " 2>&1").c_str(), "r");
  std::array<char, 4096> buf{};
  while (p && fgets(buf.data(), buf.size(), p)) r.out += buf.data();
  int status = p ? pclose(p) : -1;
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

inline std::string Zigtail() { return std::string(ZT_BINARY_DIR) + "/zigtail"; }

inline nlohmann::json LastReport(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string line, last;
  while (std::getline(in, line))
    if (!line.empty()) last = line;
  return nlohmann::json::parse(last, nullptr, false);
}

inline void WriteFile(const std::filesystem::path& p, const std::string& text) { std::ofstream(p) << text; }

/// The prefix that gives a command a virtual display: ZT_TEST_DISPLAY when set (a
/// display the caller runs), else a fresh one from xvfb-run; empty if neither exists.
inline std::string OnVirtualDisplay() {
  if (const char* d = std::getenv("ZT_TEST_DISPLAY"); d && *d) return std::string("env DISPLAY=") + d + " ";
  if (Shell("command -v xvfb-run").exit_code == 0) return "xvfb-run -a ";
  return {};
}

}  // namespace zt::test

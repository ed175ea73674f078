#pragma once
// A folder of a test's own under the system's temporary folder, emptied first; the
// process id keeps parallel test programs apart.
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace zt::test {

inline std::filesystem::path FreshDir(const std::string& program, const std::string& name) {
  std::filesystem::path p =
      std::filesystem::temp_directory_path() / ("zigtail-" + program + "-" + name + "-" + std::to_string(::getpid()));
  std::error_code ec;
  std::filesystem::remove_all(p, ec);
  std::filesystem::create_directories(p);
  return p;
}

}  // namespace zt::test

#pragma once
// Scratch folders of this benchmark process alone: benchmarks of other checkouts may run
// at the same time. They are removed when the process ends.
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace zt::bench {

inline std::filesystem::path OwnDir(const std::string& name) {
  static struct Made {
    std::vector<std::filesystem::path> dirs;
    ~Made() {
      std::error_code ec;
      for (const auto& d : dirs) std::filesystem::remove_all(d, ec);
    }
  } made;
  auto dir = std::filesystem::temp_directory_path() / ("zigtail-bench-" + name + "-" + std::to_string(getpid()));
  made.dirs.push_back(dir);
  return dir;
}

}  // namespace zt::bench

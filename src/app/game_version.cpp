/*
 * Builds a version string from the version macro and the first 12 hex digits of a 64-bit hash over
 * the names and contents of the JSON files lying directly in three asset folders.
 */
#include "app/game_version.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

#ifndef ZIGTAIL_VERSION
#define ZIGTAIL_VERSION "0"
#endif

namespace zt {

namespace {
// Continues from the value in h, so successive calls hash as one run of bytes.
void Mix(uint64_t& h, std::string_view bytes) {
  // FNV-1a: not a defence against anyone, only a name for one set of files.
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 0x100000001b3ull;
  }
}
}  // namespace

std::string GameVersion(const std::string& assets_dir) {
  namespace fs = std::filesystem;
  const fs::path root(assets_dir);
  std::error_code ec;
  if (!fs::is_regular_file(root / "scenes" / "main.json", ec))
    throw std::runtime_error(assets_dir + ": no scenes/main.json");
  std::vector<std::string> files;
  for (const char* dir : {"scenes", "ui", "patches"}) {
    for (fs::directory_iterator it(root / dir, ec), end; !ec && it != end; it.increment(ec))
      if (it->is_regular_file(ec) && it->path().extension() == ".json")
        files.push_back(std::string(dir) + "/" + it->path().filename().string());
  }
  // Directory order is unspecified; unsorted, the same files could hash differently on two
  // machines.
  std::sort(files.begin(), files.end());
  uint64_t h = 0xcbf29ce484222325ull;
  for (const std::string& rel : files) {
    std::ifstream in(root / rel, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Mix(h, rel);
    // The zero byte ends the name, so "ab" then "c" differs from "a" then "bc".
    Mix(h, std::string_view("\0", 1));
    Mix(h, text);
    Mix(h, std::string_view("\0", 1));
  }
  // Sixteen digits, zero-padded, and the terminator.
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
  return std::string(ZIGTAIL_VERSION) + "-" + std::string(hex, 12);
}

}  // namespace zt

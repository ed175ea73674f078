#include "app/heap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The VmFlags of the mapping that holds `p`, from /proc/self/smaps; empty when not found.
std::string FlagsOfMappingAt(const void* p) {
  const auto at = reinterpret_cast<uintptr_t>(p);
  std::ifstream smaps("/proc/self/smaps");
  std::string line;
  bool inside = false;
  while (std::getline(smaps, line)) {
    uintptr_t lo = 0, hi = 0;
    char dash = 0;
    std::istringstream range(line);
    if (range >> std::hex >> lo >> dash >> hi && dash == '-' && line.find(':') > line.find(' ')) {
      inside = lo <= at && at < hi;
    } else if (inside && line.rfind("VmFlags:", 0) == 0) {
      return line;
    }
  }
  return {};
}

TEST(HugeHeap, WhenPlacedTheHeapGrowsIntoAMarkedStretchAndKeepsWorking) {
  bool placed = zt::PlaceHeapOnHugePages();
  // About what start-up allocates, some 1.2 MB: many small blocks and a few large ones.
  std::vector<void*> blocks;
  for (int i = 0; i < 2000; ++i) {
    size_t size = i % 200 == 0 ? 60000 : 16 + static_cast<size_t>(i % 50) * 24;
    void* p = std::malloc(size);
    ASSERT_NE(p, nullptr);
    std::memset(p, i & 0xff, size);
    blocks.push_back(p);
  }
  for (size_t i = 0; i < blocks.size(); ++i)
    EXPECT_EQ(*static_cast<unsigned char*>(blocks[i]), static_cast<unsigned char>(i & 0xff));
  if (placed) {
    // A block carved from the top of the heap now lies in the stretch marked for huge pages.
    void* fresh = std::malloc(100000);
    EXPECT_NE(FlagsOfMappingAt(fresh).find(" hg"), std::string::npos) << FlagsOfMappingAt(fresh);
    std::free(fresh);
  }
  for (void* p : blocks) std::free(p);
}

}  // namespace

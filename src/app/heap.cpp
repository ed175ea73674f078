#include "app/heap.h"

#include <cstdint>
#include <cstdlib>

#if defined(__linux__) && defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define ZT_HUGE_HEAP 1
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace zt {

bool PlaceHeapOnHugePages() {
#ifdef ZT_HUGE_HEAP
  constexpr uintptr_t kHuge = uintptr_t{2} << 20;
  // Larger than any free block this early, so malloc carves it from the top of the heap.
  constexpr size_t kProbe = size_t{64} << 10;
  // Room left below the boundary for the header malloc writes at the top's new start.
  constexpr uintptr_t kHeader = 256;
  // The filler below must come from the heap, not a mapping of its own, and the heap
  // grows 4 MB at a time, so the marked stretch is mapped before anything is put in it.
  if (!mallopt(M_MMAP_THRESHOLD, 4 << 20) || !mallopt(M_TOP_PAD, 4 << 20)) return false;
  void* probe = std::malloc(kProbe);
  if (!probe) return false;
  const uintptr_t top = reinterpret_cast<uintptr_t>(probe);
  std::free(probe);  // merges back into the top, which starts where it did
  uintptr_t boundary = (top + kProbe + kHeader + kHuge - 1) & ~(kHuge - 1);
  // Kept for good and never written but for its header: it only moves the top up.
  static void* filler = nullptr;
  filler = std::malloc(boundary - kHeader - top);
  if (filler != probe) {  // the allocator placed it elsewhere: leave everything as it is
    std::free(filler);
    filler = nullptr;
    return false;
  }
  const uintptr_t end = reinterpret_cast<uintptr_t>(sbrk(0)) & ~(kHuge - 1);
  if (end <= boundary) return false;
  return madvise(reinterpret_cast<void*>(boundary), end - boundary, MADV_HUGEPAGE) == 0;
#else
  return false;
#endif
}

}  // namespace zt

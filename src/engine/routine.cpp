#include "platform/routine.h"

#include <cstdlib>
#include <new>
#include <vector>

namespace zt {

namespace {
// Free frames by size class of 64 bytes, up to 4 KiB; larger frames go to the heap.
// Routines run on the frame thread only, so the pool needs no lock.
constexpr std::size_t kClass = 64, kClasses = 64;
bool g_pool_gone = false;  // after exit's destructors a frame goes straight back to the heap
struct FreeLists {
  std::vector<void*> lists[kClasses];
  ~FreeLists() {
    for (auto& list : lists)
      for (void* p : list) std::free(p);
    g_pool_gone = true;
  }
};
std::vector<void*>& FreeList(std::size_t cls) {
  static FreeLists pool;
  return pool.lists[cls];
}
}  // namespace

void* Routine::promise_type::operator new(std::size_t bytes) {
  std::size_t cls = (bytes + kClass - 1) / kClass;
  if (cls < kClasses) {
    auto& list = FreeList(cls);
    if (!list.empty()) {
      void* p = list.back();
      list.pop_back();
      return p;
    }
    if (void* p = std::malloc(cls * kClass)) return p;
    throw std::bad_alloc();
  }
  if (void* p = std::malloc(bytes)) return p;
  throw std::bad_alloc();
}

void Routine::promise_type::operator delete(void* frame, std::size_t bytes) {
  std::size_t cls = (bytes + kClass - 1) / kClass;
  if (!g_pool_gone && cls < kClasses && FreeList(cls).size() < 32) {
    auto& list = FreeList(cls);
    if (list.capacity() == 0) list.reserve(32);
    list.push_back(frame);
    return;
  }
  std::free(frame);
}

}  // namespace zt

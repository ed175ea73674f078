// Replaces global operator new to count allocations per thread. Kept in its
// own file so the compiler cannot inline it into callers and mistake the
// malloc/free pairing for a mismatch.
#include "allocation_counter.h"

#include <cstdlib>
#include <new>

namespace {
thread_local std::size_t g_allocations = 0;
}

std::size_t zt::test::AllocationsOnThisThread() { return g_allocations; }

void* operator new(std::size_t n) {
  ++g_allocations;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

#pragma once
#include <cstddef>

namespace zt::test {
// operator new calls made so far by the calling thread.
std::size_t AllocationsOnThisThread();
}  // namespace zt::test

#pragma once
// Start-up fills about 1.5 MB of fresh heap. Where the kernel hands memory out 4 KB at a
// time, each page costs a trap and a clear (some 4 us apiece on the machines we measure
// on, a quarter of start-up); one 2 MB transparent huge page costs one. This moves the
// heap's growth onto a 2 MB boundary marked for huge pages before anything lands there.

namespace zt {

/// Call first thing in main, before the heap is in use. Returns whether the heap now
/// grows into a stretch marked for huge pages; false where the system, the allocator or a
/// sanitizer's allocator does not allow it, and then nothing but two malloc settings changed.
bool PlaceHeapOnHugePages();

}  // namespace zt

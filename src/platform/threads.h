#pragma once
// Whether the clients and the settings store may start threads of their own. A page
// has no threads unless its server sends the headers shared memory needs, so the web
// build runs that work on the frame thread instead, through the same posting path.
#ifndef ZIGTAIL_SINGLE_THREADED
#define ZIGTAIL_SINGLE_THREADED 0
#endif

namespace zt {

/// Read when a client or a store is made; tests may set it to try the web's way natively.
inline bool single_threaded = ZIGTAIL_SINGLE_THREADED;

}  // namespace zt

#include "shell/memory/free_heap.h"

#include <cstdlib>  // defines __GLIBC__ where the C library is glibc

#if defined(__GLIBC__)
#include <malloc.h>
#elif defined(__APPLE__)
#include <malloc/malloc.h>
#endif

namespace shell::memory {

void return_free_heap() {
#if defined(__GLIBC__)
    // Also gives back free pages inside the heap, not only at its top.
    malloc_trim(0);
#elif defined(__APPLE__)
    // Every zone, as much as it can.
    malloc_zone_pressure_relief(nullptr, 0);
#endif
}

}  // namespace shell::memory

#pragma once

namespace shell::memory {

// Hands the free pages that the C library's allocator still holds back to the system. Freed
// memory otherwise stays with the process until the allocator needs it again, which after a
// burst of short-lived allocations may be never.
void return_free_heap();

}  // namespace shell::memory

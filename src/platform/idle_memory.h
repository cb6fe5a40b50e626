#pragma once

// What a program gives back once it has started and only waits: the heap that start-up
// freed (returned to the system), and the pages of its own executable that start-up
// touched. One executable serves the password tool and the resident tray, and loading
// it maps far more of its code than the tray runs afterwards; those pages are handed
// back and fault in again from the file if a later event needs them. Linux only (the
// resident tray of this build).

#include <cstddef>

namespace kxra::platform {

struct ReleasedMemory {
    std::size_t programBytes = 0; // read-only pages of the executable given back
    bool heapTrimmed = false;
};

// Only the executable's segments that are never written (code, read-only data, the
// symbol tables) are given back; the relocated read-only data and the writable data
// are the process's own pages, not the file's, and stay.
ReleasedMemory releaseIdleMemory();

} // namespace kxra::platform

#pragma once

// What the resident program gives back once it has started and only waits: the heap
// that start-up freed (returned to the system), and the pages of its own executable
// that start-up touched. The one program is both the password tool and the tray, and
// loading it maps far more of its code than the tray runs afterwards; those pages are
// handed back and fault in again from the file if a later event needs them.

#include <cstddef>

namespace kxra::ui {

// When the resident program counts as started: its icon is registered and its notice
// given well before.
inline constexpr int kIdleAfterStartMs = 3000;

struct ReleasedMemory {
    std::size_t programBytes = 0; // read-only pages of the executable given back
    bool heapTrimmed = false;
};

// Only the executable's segments that are never written (code, read-only data, the
// symbol tables) are given back; the relocated read-only data and the writable data
// are the process's own pages, not the file's, and stay.
ReleasedMemory releaseIdleMemory();

} // namespace kxra::ui

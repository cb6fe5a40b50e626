#pragma once

// What a program gives back once it has started and only waits: the heap that start-up
// freed (returned to the system), and the pages of its executable and its libraries that
// start-up touched and no other process maps. One executable serves the password tool
// and the resident tray, and loading it maps far more code (ours, Qt's dialogs, D-Bus,
// the keyring's and udev's libraries) than the tray runs afterwards; those pages are
// handed back and fault in again from their files if a later event needs them. Linux
// only (the resident tray of this build).

#include <cstddef>

namespace kxra::platform {

struct ReleasedMemory {
    std::size_t programBytes = 0; // read-only pages of the executable given back
    std::size_t libraryBytes = 0; // and of the libraries, the pages only we mapped
    bool heapTrimmed = false;
};

// Only the segments that are never written (code, read-only data, the symbol tables) are
// given back, and of them only the pages no other process maps; the relocated read-only
// data and the writable data are the process's own pages, not the file's, and stay.
ReleasedMemory releaseIdleMemory();

} // namespace kxra::platform

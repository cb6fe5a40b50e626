#pragma once

// Changes of a folder's entries (one created, removed, renamed, or written and closed):
// a handle that becomes ready when one happened. Used by the virtual bus to see drives
// plugged into and out of its folder.

#include "platform/wait_handle.h"

#include <memory>
#include <string>

namespace kxra::platform {

class FolderWatch {
public:
    virtual ~FolderWatch() = default;
    virtual WaitHandle handle() const = 0;
    // Waits up to timeoutMs for a change; true when one or more happened since the last
    // call, which are then taken.
    virtual bool waitForChange(unsigned timeoutMs) = 0;
};

// Nothing when the folder cannot be watched.
std::unique_ptr<FolderWatch> watchFolder(const std::string& path);

} // namespace kxra::platform

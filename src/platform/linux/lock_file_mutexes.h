#pragma once

#include "platform/named_mutex.h"

#include <optional>

namespace kxra::platform {

// Named mutexes as lock files "<name>.lock" in the user's runtime folder, held with
// flock: the kernel drops the lock when the holder ends or crashes, so a dead holder
// never blocks. The descriptor is close-on-exec, so a started program does not inherit it.
class LockFileMutexes : public NamedMutexes {
public:
    // Folder: $XDG_RUNTIME_DIR, else a private folder /tmp/kxra-<uid> (mode 0700, ours).
    LockFileMutexes();
    // An explicit folder (tests).
    explicit LockFileMutexes(std::string folder);

    std::unique_ptr<NamedMutexHold> tryCreate(const std::string& name) override;
    std::string unavailable() const override { return m_unavailable; }
    // The holder is the process its lock file names (lock_holder.h); ending it is SIGTERM.
    bool heldElsewhere(const std::string& name) override;
    bool endHolder(const std::string& name, unsigned waitMs) override;

    // The folder in use, or nothing when no safe folder could be found.
    const std::optional<std::string>& folder() const { return m_folder; }

private:
    std::optional<std::string> m_folder;
    std::string m_unavailable;
};

// The runtime folder as above; creates and checks the /tmp fallback.
std::optional<std::string> userRuntimeFolder();

} // namespace kxra::platform

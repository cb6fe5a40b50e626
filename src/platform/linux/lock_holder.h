#pragma once

// The process that holds a named mutex of LockFileMutexes, as its lock file records it.

#include <optional>
#include <string>
#include <sys/types.h>

namespace kxra::platform {

// The live holder of folder/<name>.lock: a process of this user other than us that
// still holds the lock. Nothing when the lock is free or the record is not trusted.
std::optional<pid_t> lockHolder(const std::string& folder, const std::string& name);

// Asks the holder to end (SIGTERM) and waits up to waitMs for the lock to become free.
// True when there was a holder and it let go in time.
bool endLockHolder(const std::string& folder, const std::string& name, unsigned waitMs);

} // namespace kxra::platform

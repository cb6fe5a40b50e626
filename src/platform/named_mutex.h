#pragma once

#include <memory>
#include <string>

namespace kxra::platform {

// One held instance of a named mutex ("KXRAAES_M", "KXRAAES_A", "KXRAAES_M2").
// Released when destroyed, or by the system when the holding process dies.
class NamedMutexHold {
public:
    virtual ~NamedMutexHold() = default;
};

class NamedMutexes {
public:
    virtual ~NamedMutexes() = default;
    // Creates the mutex and holds it. Returns nothing when another live process holds
    // it already ("the mutex already existed").
    virtual std::unique_ptr<NamedMutexHold> tryCreate(const std::string& name) = 0;
    // Why the last tryCreate gave nothing although no other process holds the mutex (its
    // folder cannot be written: read-only, no access, none found); empty when it is held.
    virtual std::string unavailable() const { return {}; }
    // True while another live process of this user holds the mutex.
    virtual bool heldElsewhere(const std::string& name) = 0;
    // Asks the process that holds the mutex to end (a monitor closes its unit first)
    // and waits up to waitMs for the mutex to become free. True when there was such a
    // holder and it let go in time.
    virtual bool endHolder(const std::string& name, unsigned waitMs) = 0;
};

} // namespace kxra::platform

#pragma once

// One operation at a time per drive. Every program that talks to a drive (the password
// tool, the tray program, kxra) holds this lock from before discovery until its
// operation ends, so two programs never interleave their commands, their secure
// sessions or their read-modify-write of the failure count. The lock is a named mutex
// of the platform per drive of ours on the bus, named by the drive's USB serial (the
// port when it reports none): it survives the drive's switch to its HID personality,
// and the system drops it when the holder dies.

#include "platform/platform.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kxra::flows {

class DriveOperationLock {
public:
    enum class Result {
        Held, // every drive of ours on the bus is ours now (none attached: nothing to hold)
        Busy, // another program holds a drive and the caller would not wait
        Unavailable, // the lock cannot be taken at all (see unavailable())
    };

    explicit DriveOperationLock(platform::Platform& platform);

    // Takes the locks in one fixed order (so two programs never wait on each other). A
    // lock held by another program is waited for when `wait` is set, calling `onWait`
    // once, else Busy at once; a wait also ends with Busy as soon as `keepWaiting` says
    // no (the person closed the window). Holding already: Held.
    Result acquire(
        bool wait, const std::function<void()>& onWait = {}, const std::function<bool()>& keepWaiting = {});
    void release()
    {
        m_holds.clear();
        m_held = false;
    }
    bool held() const { return m_held; }
    // Why acquire gave Unavailable: the platform's reason (a lock folder that cannot be written).
    const std::string& unavailable() const { return m_unavailable; }

    // The names of the locks for the drives on the bus now (sorted, distinct).
    std::vector<std::string> lockNames() const;

private:
    platform::Platform& m_platform;
    std::vector<std::unique_ptr<platform::NamedMutexHold>> m_holds;
    bool m_held = false;
    std::string m_unavailable;
};

} // namespace kxra::flows

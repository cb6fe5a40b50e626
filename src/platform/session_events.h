#pragma once

// The events after which an open user unit must be closed: the session locked, left
// or ended, the machine going to sleep, the process asked to end. They are delivered
// on the program's event loop. While watching, the source holds off the machine's
// sleep until the monitor released it (after the unit was closed).

#include "platform/end_reason.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kxra::platform {

class SessionEvents {
public:
    using EndHandler = std::function<void(EndReason reason)>;

    virtual ~SessionEvents() = default;
    // Starts every source it can, each end request going to onEnd; what could not be
    // started is described in notes.
    virtual void start(EndHandler onEnd, std::vector<std::string>& notes) = 0;
    // Stops every source: onEnd is not called any more.
    virtual void stop() = 0;
    virtual void releaseSleepInhibitor() = 0;
    // Whether the session is locked, as the session manager says; nothing where none
    // answers (then only the screen saver tells of a lock).
    virtual std::optional<bool> sessionLocked() const { return std::nullopt; }
};

} // namespace kxra::platform

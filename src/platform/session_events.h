#pragma once

// The events after which an open user unit must be closed: the session locked, left
// or ended, the machine going to sleep, the process asked to end. Delivered on Qt's
// event loop. While watching, the source holds off the machine's sleep until the
// monitor released it (after the unit was closed).

#include "platform/end_reason.h"

#include <QObject>
#include <optional>
#include <string>
#include <vector>

namespace kxra::platform {

class SessionEvents : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~SessionEvents() override = default;
    // Starts every source it can; what could not be started is described in notes.
    virtual void start(std::vector<std::string>& notes) = 0;
    virtual void releaseSleepInhibitor() = 0;
    // Whether the session is locked, as the session manager says; nothing where none
    // answers (then only the screen saver tells of a lock).
    virtual std::optional<bool> sessionLocked() const { return std::nullopt; }

signals:
    void endRequested(kxra::platform::EndReason reason);
};

} // namespace kxra::platform

#pragma once

// Why the monitor of an open user unit closes it and ends.

namespace kxra::platform {

enum class EndReason {
    SessionLocked, // the session's Lock signal or LockedHint
    SessionInactive, // the session is no longer the active one (user switch, console disconnect)
    SessionRemoved, // the session ended (logout)
    Sleep, // the machine prepares to suspend or hibernate
    ScreenSaver, // the desktop's screen saver became active
    Terminated, // SIGTERM, SIGHUP or SIGINT
    DriveRemoved, // the drive or its user unit left the device bus
};

// A short English phrase for reports: "the session was locked".
const char* endReasonText(EndReason reason);

} // namespace kxra::platform

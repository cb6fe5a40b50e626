#include "platform/end_reason.h"

namespace kxra::platform {

const char* endReasonText(EndReason reason)
{
    switch (reason) {
    case EndReason::SessionLocked:
        return "the session was locked";
    case EndReason::SessionInactive:
        return "the session is no longer active";
    case EndReason::SessionRemoved:
        return "the session ended";
    case EndReason::Sleep:
        return "the machine prepares to sleep";
    case EndReason::ScreenSaver:
        return "the screen saver started";
    case EndReason::Terminated:
        return "a termination signal arrived";
    case EndReason::DriveRemoved:
        return "the drive was removed";
    }
    return "unknown";
}

} // namespace kxra::platform

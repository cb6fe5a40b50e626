#include "platform/log.h"

namespace kxra::platform {

// Warnings and below are off unless a logging rule turns them on.
Q_LOGGING_CATEGORY(lcKxraCategory, "kxra", QtCriticalMsg)

const QLoggingCategory& lcKxra()
{
    return lcKxraCategory();
}

} // namespace kxra::platform

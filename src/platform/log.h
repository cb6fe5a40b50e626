#pragma once

// Diagnostics of the whole tool go to one Qt logging category, "kxra", that is off
// by default (enable with QT_LOGGING_RULES="kxra.debug=true"). There is no log file,
// and no secret is ever written to it.

#include <QLoggingCategory>

namespace kxra::platform {
const QLoggingCategory& lcKxra();
} // namespace kxra::platform

#define KXRA_LOG() qCDebug(::kxra::platform::lcKxra)
#define KXRA_WARN() qCWarning(::kxra::platform::lcKxra)

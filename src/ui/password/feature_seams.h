#pragma once

// The places where the password dialog hands over to dialogs that are not part of
// this program yet (the user format, the pin-code unlock, the AutoLogin sheet, safe
// removal, the monitor after an unlock, the resident tray program). Each has a clear
// name; until its dialog exists it says plainly that the feature is not available.

#include <QString>

namespace kxra::ui {

// "<feature> is not available in this version yet." in the user's language.
QString featureNotAvailableText(const QString& feature);

} // namespace kxra::ui

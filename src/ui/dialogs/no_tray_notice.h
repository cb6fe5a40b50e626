#pragma once

// The notice that the desktop has no tray, given once without blocking the program:
// through the desktop's notification service (org.freedesktop.Notifications) where one
// answers, as a window only where none does. A notification costs the resident program
// no window, no fonts and no painting for the rest of its life.

#include <QDBusConnection>
#include <QString>

namespace kxra::ui {

// The notice's text, the same in the notification and in the window, in the language
// of the program's texts.
QString noTrayNoticeText();

// bus: the session bus (a test's private one); the call is waited for at most
// timeoutMs before the window is shown instead.
void showNoTrayNotice(const QDBusConnection& bus = QDBusConnection::sessionBus(), int timeoutMs = 5000);

} // namespace kxra::ui

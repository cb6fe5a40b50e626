#pragma once

// The desktop's screen saver on the session bus (org.freedesktop.ScreenSaver and
// org.gnome.ScreenSaver): ActiveChanged(true). Some desktops only blank the screen
// then, so the monitor takes it for a lock only where the session manager cannot tell.

#include "platform/end_reason.h"

#include <QDBusConnection>
#include <QObject>

namespace kxra::platform {

class ScreenSaverWatch : public QObject {
    Q_OBJECT
public:
    explicit ScreenSaverWatch(QDBusConnection bus, QObject* parent = nullptr);
    // False when the session bus cannot be reached.
    bool start();

signals:
    void endRequested(kxra::platform::EndReason reason);

private slots:
    void onActiveChanged(bool active);

private:
    QDBusConnection m_bus;
};

} // namespace kxra::platform

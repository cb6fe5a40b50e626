#include "platform/linux/screensaver_watch.h"

namespace kxra::platform {

ScreenSaverWatch::ScreenSaverWatch(QDBusConnection bus, QObject* parent)
    : QObject(parent)
    , m_bus(std::move(bus))
{
}

bool ScreenSaverWatch::start()
{
    if (!m_bus.isConnected())
        return false;
    // Only from the owners of these names; a service that starts later is followed.
    const bool freedesktop = m_bus.connect(QStringLiteral("org.freedesktop.ScreenSaver"),
        QStringLiteral("/org/freedesktop/ScreenSaver"), QStringLiteral("org.freedesktop.ScreenSaver"),
        QStringLiteral("ActiveChanged"), this, SLOT(onActiveChanged(bool)));
    const bool gnome = m_bus.connect(QStringLiteral("org.gnome.ScreenSaver"),
        QStringLiteral("/org/gnome/ScreenSaver"), QStringLiteral("org.gnome.ScreenSaver"),
        QStringLiteral("ActiveChanged"), this, SLOT(onActiveChanged(bool)));
    return freedesktop || gnome;
}

void ScreenSaverWatch::onActiveChanged(bool active)
{
    if (active)
        emit endRequested(EndReason::ScreenSaver);
}

} // namespace kxra::platform

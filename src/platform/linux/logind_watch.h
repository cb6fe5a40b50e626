#pragma once

// Our login session as systemd-logind sees it, on the system bus: the session's Lock
// signal and LockedHint, its Active property turning false, its removal, and the
// machine's PrepareForSleep with a delay inhibitor, so that the private unit is
// closed before the machine really sleeps. Signals are taken only from the owner of
// org.freedesktop.login1; the session's Unlock and every other event are ignored.

#include "platform/end_reason.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace kxra::platform {

class LogindWatch : public QObject {
    Q_OBJECT
public:
    // holdSleep: take the sleep delay inhibitor (the monitor); the tray program only
    // follows the session's state.
    explicit LogindWatch(QDBusConnection bus, QObject* parent = nullptr, bool holdSleep = true);
    // Finds our session ($XDG_SESSION_ID, else the session of this process), listens and
    // takes the sleep delay inhibitor. False (with *error) when logind cannot be reached.
    bool start(QString* error);
    bool holdsSleepInhibitor() const { return m_inhibitor.isValid(); }
    // Lets the machine go to sleep (after the unit was closed).
    void releaseSleepInhibitor();
    const QString& sessionPath() const { return m_sessionPath; }
    // The session's LockedHint (or its Lock signal) as last heard.
    bool locked() const { return m_locked; }

signals:
    void endRequested(kxra::platform::EndReason reason);
    // The session's Active and LockedHint, at start and after every change of either.
    void sessionStateChanged(bool active, bool locked);

private slots:
    void onLock();
    void onSessionProperties(
        const QString& interfaceName, const QVariantMap& changed, const QStringList& invalidated);
    void onSessionRemoved(const QString& id, const QDBusObjectPath& path);
    void onPrepareForSleep(bool starting);

private:
    void takeSleepInhibitor();
    QVariant sessionProperty(const QString& name);
    // A plain method call on logind's manager (no QDBusInterface: its introspected
    // meta-object stays allocated inside QtDBus until the process ends).
    QDBusMessage managerCall(const QString& method, const QVariantList& args);
    QDBusConnection m_bus;
    QString m_sessionPath;
    QDBusUnixFileDescriptor m_inhibitor;
    bool m_holdSleep = true;
    bool m_active = true;
    bool m_locked = false;
};

} // namespace kxra::platform

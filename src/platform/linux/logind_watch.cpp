#include "platform/linux/logind_watch.h"

#include "platform/log.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>

#include <cstdlib>
#include <unistd.h>

namespace kxra::platform {

namespace {
const QString kService = QStringLiteral("org.freedesktop.login1");
const QString kManagerPath = QStringLiteral("/org/freedesktop/login1");
const QString kManager = QStringLiteral("org.freedesktop.login1.Manager");
const QString kSession = QStringLiteral("org.freedesktop.login1.Session");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
constexpr int kCallTimeoutMs = 5000;
} // namespace

LogindWatch::LogindWatch(QDBusConnection bus, QObject* parent, bool holdSleep)
    : QObject(parent)
    , m_bus(std::move(bus))
    , m_holdSleep(holdSleep)
{
}

bool LogindWatch::start(QString* error)
{
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    if (!m_bus.isConnected())
        return fail(QStringLiteral("the system bus cannot be reached"));
    const char* id = std::getenv("XDG_SESSION_ID");
    QDBusReply<QDBusObjectPath> session = (id && *id)
        ? managerCall(QStringLiteral("GetSession"), { QString::fromUtf8(id) })
        : managerCall(QStringLiteral("GetSessionByPID"), { static_cast<quint32>(::getpid()) });
    if (!session.isValid())
        return fail(QStringLiteral("logind knows no session of this process: ") + session.error().message());
    m_sessionPath = session.value().path();

    const bool connected
        = m_bus.connect(kService, m_sessionPath, kSession, QStringLiteral("Lock"), this, SLOT(onLock()))
        && m_bus.connect(kService, m_sessionPath, kProperties, QStringLiteral("PropertiesChanged"), this,
            SLOT(onSessionProperties(QString, QVariantMap, QStringList)))
        && m_bus.connect(kService, kManagerPath, kManager, QStringLiteral("SessionRemoved"), this,
            SLOT(onSessionRemoved(QString, QDBusObjectPath)))
        && m_bus.connect(kService, kManagerPath, kManager, QStringLiteral("PrepareForSleep"), this,
            SLOT(onPrepareForSleep(bool)));
    if (!connected)
        return fail(
            QStringLiteral("the session's signals cannot be received: ") + m_bus.lastError().message());
    if (m_holdSleep)
        takeSleepInhibitor();
    const QVariant active = sessionProperty(QStringLiteral("Active"));
    m_active = !active.isValid() || active.toBool();
    m_locked = sessionProperty(QStringLiteral("LockedHint")).toBool();
    QMetaObject::invokeMethod(
        this, [this] { emit sessionStateChanged(m_active, m_locked); }, Qt::QueuedConnection);
    // A session locked or switched away while we started is closed at once.
    if (m_locked)
        QMetaObject::invokeMethod(
            this, [this] { emit endRequested(EndReason::SessionLocked); }, Qt::QueuedConnection);
    return true;
}

void LogindWatch::takeSleepInhibitor()
{
    if (m_inhibitor.isValid())
        return;
    QDBusReply<QDBusUnixFileDescriptor> reply = managerCall(QStringLiteral("Inhibit"),
        { QStringLiteral("sleep"), QStringLiteral("kxra"),
            QStringLiteral("Closing the secure drive's private unit"), QStringLiteral("delay") });
    if (!reply.isValid()) {
        KXRA_WARN() << "no sleep delay inhibitor:" << reply.error().message().toStdString();
        return;
    }
    m_inhibitor = reply.value();
    KXRA_LOG() << "sleep delay inhibitor taken";
}

void LogindWatch::releaseSleepInhibitor()
{
    if (!m_inhibitor.isValid())
        return;
    m_inhibitor = QDBusUnixFileDescriptor(); // closes our copy: logind lets the sleep go on
    KXRA_LOG() << "sleep delay inhibitor released";
}

QVariant LogindWatch::sessionProperty(const QString& name)
{
    QDBusMessage call
        = QDBusMessage::createMethodCall(kService, m_sessionPath, kProperties, QStringLiteral("Get"));
    call << kSession << name;
    QDBusReply<QVariant> reply = m_bus.call(call, QDBus::Block, kCallTimeoutMs);
    return reply.isValid() ? reply.value() : QVariant();
}

QDBusMessage LogindWatch::managerCall(const QString& method, const QVariantList& args)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kManagerPath, kManager, method);
    call.setArguments(args);
    return m_bus.call(call, QDBus::Block, kCallTimeoutMs);
}

void LogindWatch::onLock()
{
    if (!m_locked) {
        m_locked = true;
        emit sessionStateChanged(m_active, m_locked);
    }
    emit endRequested(EndReason::SessionLocked);
}

void LogindWatch::onSessionProperties(
    const QString& interfaceName, const QVariantMap& changed, const QStringList& invalidated)
{
    if (interfaceName != kSession)
        return;
    auto value = [&](const QString& name) -> QVariant {
        if (changed.contains(name))
            return changed.value(name);
        if (invalidated.contains(name))
            return sessionProperty(name);
        return {};
    };
    const QVariant locked = value(QStringLiteral("LockedHint"));
    const QVariant active = value(QStringLiteral("Active"));
    if (locked.isValid() || active.isValid()) {
        m_locked = locked.isValid() ? locked.toBool() : m_locked;
        m_active = active.isValid() ? active.toBool() : m_active;
        emit sessionStateChanged(m_active, m_locked);
    }
    if (locked.isValid() && locked.toBool()) {
        emit endRequested(EndReason::SessionLocked);
        return;
    }
    if (active.isValid() && !active.toBool())
        emit endRequested(EndReason::SessionInactive);
}

void LogindWatch::onSessionRemoved(const QString& id, const QDBusObjectPath& path)
{
    (void)id;
    if (path.path() == m_sessionPath)
        emit endRequested(EndReason::SessionRemoved);
}

void LogindWatch::onPrepareForSleep(bool starting)
{
    if (starting)
        emit endRequested(EndReason::Sleep);
    else if (m_holdSleep)
        takeSleepInhibitor(); // woken up while still watching: guard the next sleep too
}

} // namespace kxra::platform

#include "platform/linux/udisks2_client.h"

#include "platform/log.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QMap>
#include <QVariantMap>

#include <atomic>
#include <cctype>
#include <cerrno>

using KxraUdisksInterfaces = QMap<QString, QVariantMap>;
using KxraUdisksObjects = QMap<QDBusObjectPath, KxraUdisksInterfaces>;
Q_DECLARE_METATYPE(KxraUdisksInterfaces)
Q_DECLARE_METATYPE(KxraUdisksObjects)

namespace kxra::platform {

namespace {

const QString Service = QStringLiteral("org.freedesktop.UDisks2");
const QString BlockIface = QStringLiteral("org.freedesktop.UDisks2.Block");
const QString FilesystemIface = QStringLiteral("org.freedesktop.UDisks2.Filesystem");
const QString DriveIface = QStringLiteral("org.freedesktop.UDisks2.Drive");
constexpr int CallTimeoutMs = 60000; // a power-off syncs the caches first

void registerTypes()
{
    static std::atomic<bool> done { false };
    if (!done.exchange(true)) {
        qDBusRegisterMetaType<QList<QByteArray>>();
        qDBusRegisterMetaType<KxraUdisksInterfaces>();
        qDBusRegisterMetaType<KxraUdisksObjects>();
    }
}

// UDisks2 byte strings end in a zero byte.
std::string byteString(const QByteArray& bytes)
{
    std::string s(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    while (!s.empty() && s.back() == '\0')
        s.pop_back();
    return s;
}

QDBusConnection connection(const std::string& name)
{
    return name.empty() ? QDBusConnection::systemBus() : QDBusConnection(QString::fromStdString(name));
}

// "/dev/sdc1" or "/dev/mmcblk0p1" belongs to "/dev/sdc" / "/dev/mmcblk0".
bool partitionOf(const std::string& device, const std::string& unit)
{
    if (device.size() <= unit.size() || device.compare(0, unit.size(), unit) != 0)
        return false;
    std::size_t i = unit.size();
    if (device[i] == 'p')
        ++i;
    if (i >= device.size())
        return false;
    for (; i < device.size(); ++i)
        if (std::isdigit(static_cast<unsigned char>(device[i])) == 0)
            return false;
    return true;
}

} // namespace

Udisks2Client::Udisks2Client(std::string busAddress)
    : m_busAddress(std::move(busAddress))
{
    registerTypes();
    if (!m_busAddress.empty()) {
        static std::atomic<int> counter { 0 };
        m_connectionName = "kxra-udisks2-" + std::to_string(++counter);
        QDBusConnection::connectToBus(
            QString::fromStdString(m_busAddress), QString::fromStdString(m_connectionName));
    }
}

Udisks2Client::~Udisks2Client()
{
    if (!m_connectionName.empty())
        QDBusConnection::disconnectFromBus(QString::fromStdString(m_connectionName));
}

int Udisks2Client::errorCode(const std::string& name)
{
    if (name.empty())
        return 0;
    if (name == "org.freedesktop.UDisks2.Error.DeviceBusy")
        return -EBUSY;
    if (name == "org.freedesktop.UDisks2.Error.NotMounted"
        || name == "org.freedesktop.UDisks2.Error.AlreadyMounted")
        return 0;
    if (name.rfind("org.freedesktop.UDisks2.Error.NotAuthorized", 0) == 0
        || name == "org.freedesktop.DBus.Error.AccessDenied")
        return -EACCES;
    if (name == "org.freedesktop.DBus.Error.ServiceUnknown" || name == "org.freedesktop.DBus.Error.NoReply"
        || name == "org.freedesktop.DBus.Error.Disconnected" || name == "org.freedesktop.DBus.Error.NoServer"
        || name == "org.freedesktop.DBus.Error.UnknownObject"
        || name == "org.freedesktop.DBus.Error.UnknownMethod")
        return -ENOSYS;
    return -EIO;
}

int Udisks2Client::call(const std::string& path, const std::string& interface, const std::string& method,
    std::string* stringReply)
{
    QDBusConnection bus = connection(m_connectionName);
    if (!bus.isConnected()) {
        m_lastError = "org.freedesktop.DBus.Error.NoServer";
        return -ENOSYS;
    }
    QDBusMessage message = QDBusMessage::createMethodCall(Service, QString::fromStdString(path),
        QString::fromStdString(interface), QString::fromStdString(method));
    QVariantMap options;
    options.insert(QStringLiteral("auth.no_user_interaction"), true);
    message << options;
    const QDBusMessage reply = bus.call(message, QDBus::Block, CallTimeoutMs);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        m_lastError = reply.errorName().toStdString();
        KXRA_LOG() << "UDisks2" << method << "refused:" << m_lastError << reply.errorMessage().toStdString();
        return errorCode(m_lastError);
    }
    m_lastError.clear();
    if (stringReply != nullptr) {
        const auto args = reply.arguments();
        *stringReply = args.isEmpty() ? std::string() : args.front().toString().toStdString();
    }
    return 0;
}

int Udisks2Client::snapshot(std::vector<BlockInfo>& blocks, std::vector<DriveInfo>& drives)
{
    blocks.clear();
    drives.clear();
    QDBusConnection bus = connection(m_connectionName);
    if (!bus.isConnected())
        return -ENOSYS;
    QDBusMessage message = QDBusMessage::createMethodCall(Service, QStringLiteral("/org/freedesktop/UDisks2"),
        QStringLiteral("org.freedesktop.DBus.ObjectManager"), QStringLiteral("GetManagedObjects"));
    const QDBusMessage reply = bus.call(message, QDBus::Block, CallTimeoutMs);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        m_lastError = reply.errorName().toStdString();
        const int rc = errorCode(m_lastError);
        return rc != 0 ? rc : -EIO;
    }
    if (reply.arguments().isEmpty() || !reply.arguments().front().canConvert<QDBusArgument>())
        return -EIO;
    KxraUdisksObjects objects;
    const QDBusArgument argument = reply.arguments().front().value<QDBusArgument>();
    if (argument.currentSignature() != QStringLiteral("a{oa{sa{sv}}}"))
        return -EIO;
    argument >> objects;
    for (auto it = objects.cbegin(); it != objects.cend(); ++it) {
        const KxraUdisksInterfaces& interfaces = it.value();
        if (interfaces.contains(DriveIface)) {
            DriveInfo d;
            d.objectPath = it.key().path().toStdString();
            d.canPowerOff = interfaces.value(DriveIface).value(QStringLiteral("CanPowerOff")).toBool();
            drives.push_back(d);
        }
        if (!interfaces.contains(BlockIface))
            continue;
        const QVariantMap block = interfaces.value(BlockIface);
        BlockInfo b;
        b.objectPath = it.key().path().toStdString();
        b.device = byteString(block.value(QStringLiteral("Device")).toByteArray());
        b.drive = block.value(QStringLiteral("Drive")).value<QDBusObjectPath>().path().toStdString();
        if (interfaces.contains(FilesystemIface)) {
            b.hasFilesystem = true;
            const QVariant mounts = interfaces.value(FilesystemIface).value(QStringLiteral("MountPoints"));
            QList<QByteArray> list;
            if (mounts.canConvert<QDBusArgument>())
                list = qdbus_cast<QList<QByteArray>>(mounts.value<QDBusArgument>());
            else
                list = mounts.value<QList<QByteArray>>();
            for (const QByteArray& m : list)
                b.mountPoints.push_back(byteString(m));
        }
        blocks.push_back(std::move(b));
    }
    return 0;
}

int Udisks2Client::blocks(std::vector<BlockInfo>& out)
{
    std::vector<DriveInfo> drives;
    return snapshot(out, drives);
}

std::vector<Udisks2Client::BlockInfo> Udisks2Client::unitBlocks(
    const std::vector<BlockInfo>& all, const std::string& unitNode)
{
    std::vector<BlockInfo> out;
    std::string drive;
    for (const auto& b : all)
        if (b.device == unitNode)
            drive = b.drive;
    for (const auto& b : all) {
        const bool sameDrive = !drive.empty() && drive != "/" && b.drive == drive;
        if (b.device == unitNode || partitionOf(b.device, unitNode) || sameDrive)
            out.push_back(b);
    }
    return out;
}

int Udisks2Client::unmountUnit(const std::string& unitNode)
{
    std::vector<BlockInfo> all;
    if (const int rc = blocks(all); rc != 0)
        return rc;
    const auto mine = unitBlocks(all, unitNode);
    if (mine.empty())
        return -ENODEV;
    for (const auto& b : mine) {
        if (!b.hasFilesystem || b.mountPoints.empty())
            continue;
        if (const int rc = call(b.objectPath, FilesystemIface.toStdString(), "Unmount"); rc != 0)
            return rc;
    }
    return 0;
}

int Udisks2Client::mountUnit(const std::string& unitNode, std::string& mountPoint)
{
    std::vector<BlockInfo> all;
    if (const int rc = blocks(all); rc != 0)
        return rc;
    const auto mine = unitBlocks(all, unitNode);
    if (mine.empty())
        return -ENODEV;
    for (const auto& b : mine) {
        if (!b.hasFilesystem)
            continue;
        if (!b.mountPoints.empty()) {
            mountPoint = b.mountPoints.front();
            return 0;
        }
        return call(b.objectPath, FilesystemIface.toStdString(), "Mount", &mountPoint);
    }
    return -ENOENT; // no file system on the unit
}

int Udisks2Client::rescan(const std::string& unitNode)
{
    std::vector<BlockInfo> all;
    if (const int rc = blocks(all); rc != 0)
        return rc;
    for (const auto& b : all)
        if (b.device == unitNode)
            return call(b.objectPath, BlockIface.toStdString(), "Rescan");
    return -ENODEV;
}

int Udisks2Client::powerOff(const std::vector<std::string>& unitNodes)
{
    std::vector<BlockInfo> all;
    std::vector<DriveInfo> drives;
    if (const int rc = snapshot(all, drives); rc != 0)
        return rc;
    std::string drive;
    for (const auto& node : unitNodes)
        for (const auto& b : all)
            if (b.device == node && drive.empty() && !b.drive.empty() && b.drive != "/")
                drive = b.drive;
    if (drive.empty())
        return -ENODEV;
    // Every file system first: the service refuses to power off while one is mounted.
    for (const auto& node : unitNodes)
        for (const auto& b : unitBlocks(all, node))
            if (b.hasFilesystem && !b.mountPoints.empty())
                if (const int rc = call(b.objectPath, FilesystemIface.toStdString(), "Unmount"); rc != 0)
                    return rc;
    bool canPowerOff = false;
    for (const auto& d : drives)
        if (d.objectPath == drive)
            canPowerOff = d.canPowerOff;
    // A drive that cannot be powered off is at least ejected.
    return call(drive, DriveIface.toStdString(), canPowerOff ? "PowerOff" : "Eject");
}

} // namespace kxra::platform

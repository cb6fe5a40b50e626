// Safe removal through UDisks2: a private D-Bus daemon started by the test, a scripted
// disk service on it (object manager, Block, Filesystem and Drive interfaces, served
// from a thread of its own), and the real client path: UsbIdentity -> LinuxDeviceBus
// over a recorded tree -> Udisks2Client. The system bus is never touched.

#include "app/models.h"
#include "platform/fake/fake_clock.h"
#include "platform/linux/udisks2_client.h"
#include "support/temp_dir.h"
#include "transport/discovery_test_util.h"
#include "transport/platform_error.h"
#include "transport/usb_identity.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <fstream>
#include <mutex>

using KxraUdisksInterfaces = QMap<QString, QVariantMap>;
using KxraUdisksObjects = QMap<QDBusObjectPath, KxraUdisksInterfaces>;
Q_DECLARE_METATYPE(KxraUdisksInterfaces)
Q_DECLARE_METATYPE(KxraUdisksObjects)

using namespace kxra;

namespace {

// dbus-daemon on a socket in a temporary folder; stopped with the object.
class PrivateBus {
public:
    PrivateBus()
    {
        const auto config = m_dir.path() / "bus.conf";
        std::ofstream(config)
            << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig><type>session</type>\n"
            << "<listen>unix:dir=" << m_dir.path().string() << "</listen>\n"
            << "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
               "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
        m_daemon.start("dbus-daemon",
            { "--config-file=" + QString::fromStdString(config.string()), "--nofork", "--print-address=1" });
        if (!m_daemon.waitForStarted(10000))
            return;
        while (!m_daemon.canReadLine() && m_daemon.waitForReadyRead(10000)) { }
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed().toStdString();
    }
    ~PrivateBus()
    {
        if (m_daemon.state() != QProcess::NotRunning) {
            m_daemon.terminate();
            if (!m_daemon.waitForFinished(5000)) {
                m_daemon.kill();
                m_daemon.waitForFinished(5000);
            }
        }
    }
    const std::string& address() const { return m_address; }

private:
    test::TempDir m_dir;
    QProcess m_daemon;
    std::string m_address;
};

const QString Root = QStringLiteral("/org/freedesktop/UDisks2");
QString blockPath(const char* name)
{
    return Root + "/block_devices/" + name;
}
QString drivePath(const char* name)
{
    return Root + "/drives/" + name;
}

// The disk service of the one_drive tree: /dev/sdb (lun 0), /dev/sdc (lun 1) with its
// partition /dev/sdc1 mounted.
class ScriptedUdisks : public QDBusVirtualObject {
public:
    struct Call {
        std::string path, method;
        bool noInteraction = false;
    };
    std::mutex lock;
    std::vector<Call> calls;
    QString unmountError; // a D-Bus error name to answer Unmount with
    QString powerOffError;
    bool sdc1Mounted = true;
    bool canPowerOff = true;

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        std::lock_guard<std::mutex> guard(lock);
        const QString member = message.member();
        if (member == "GetManagedObjects") {
            connection.send(message.createReply(QVariant::fromValue(objects())));
            return true;
        }
        Call call { message.path().toStdString(), member.toStdString() };
        if (!message.arguments().isEmpty())
            call.noInteraction = qdbus_cast<QVariantMap>(message.arguments().front())
                                     .value("auth.no_user_interaction")
                                     .toBool();
        calls.push_back(call);
        if (member == "Unmount") {
            if (!unmountError.isEmpty()) {
                connection.send(message.createErrorReply(unmountError, "Target is busy"));
                return true;
            }
            sdc1Mounted = false;
            connection.send(message.createReply());
            return true;
        }
        if (member == "Mount") {
            sdc1Mounted = true;
            connection.send(message.createReply(QVariant(QStringLiteral("/media/test/KESTREL"))));
            return true;
        }
        if (member == "PowerOff" || member == "Eject") {
            if (!powerOffError.isEmpty())
                connection.send(message.createErrorReply(powerOffError, "Not authorized"));
            else
                connection.send(message.createReply());
            return true;
        }
        connection.send(message.createErrorReply("org.freedesktop.DBus.Error.UnknownMethod", member));
        return true;
    }

private:
    KxraUdisksObjects objects() const
    {
        KxraUdisksObjects all;
        for (const char* lun : { "Kestrel_LUN0", "Kestrel_LUN1" }) {
            QVariantMap drive { { "CanPowerOff", canPowerOff }, { "SiblingId", "usb-kestrel" } };
            all.insert(QDBusObjectPath(drivePath(lun)), { { "org.freedesktop.UDisks2.Drive", drive } });
        }
        auto block = [&](const char* name, const char* drive) {
            QVariantMap b { { "Device", QByteArray("/dev/") + name + '\0' },
                { "Drive", QVariant::fromValue(QDBusObjectPath(drivePath(drive))) } };
            return b;
        };
        all.insert(QDBusObjectPath(blockPath("sdb")),
            { { "org.freedesktop.UDisks2.Block", block("sdb", "Kestrel_LUN0") } });
        all.insert(QDBusObjectPath(blockPath("sdc")),
            { { "org.freedesktop.UDisks2.Block", block("sdc", "Kestrel_LUN1") } });
        QList<QByteArray> mounts;
        if (sdc1Mounted)
            mounts.push_back(QByteArray("/media/user/KESTREL MGMT") + '\0');
        all.insert(QDBusObjectPath(blockPath("sdc1")),
            { { "org.freedesktop.UDisks2.Block", block("sdc1", "Kestrel_LUN1") },
                { "org.freedesktop.UDisks2.Filesystem",
                    { { "MountPoints", QVariant::fromValue(mounts) } } } });
        return all;
    }
};

// The scripted service on its own thread, so that the client's blocking calls get answers.
class ServiceHost {
public:
    explicit ServiceHost(const std::string& address)
    {
        qDBusRegisterMetaType<QList<QByteArray>>();
        qDBusRegisterMetaType<KxraUdisksInterfaces>();
        qDBusRegisterMetaType<KxraUdisksObjects>();
        m_thread.start();
        service.moveToThread(&m_thread);
        QMetaObject::invokeMethod(
            &service,
            [&] {
                QDBusConnection bus
                    = QDBusConnection::connectToBus(QString::fromStdString(address), "scripted-udisks");
                m_ready = bus.isConnected() && bus.registerService("org.freedesktop.UDisks2")
                    && bus.registerVirtualObject(Root, &service, QDBusConnection::SubPath);
            },
            Qt::BlockingQueuedConnection);
    }
    ~ServiceHost()
    {
        QMetaObject::invokeMethod(
            &service,
            [&] {
                QDBusConnection::disconnectFromBus("scripted-udisks");
                service.moveToThread(QCoreApplication::instance()->thread());
            },
            Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    bool ready() const { return m_ready; }
    ScriptedUdisks service;

private:
    QThread m_thread;
    bool m_ready = false;
};

class Udisks2Eject : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
        ASSERT_TRUE(host.ready());
    }
    std::vector<std::pair<std::string, std::string>> calls()
    {
        std::lock_guard<std::mutex> guard(host.service.lock);
        std::vector<std::pair<std::string, std::string>> out;
        for (const auto& c : host.service.calls) {
            EXPECT_TRUE(c.noInteraction) << c.method;
            out.emplace_back(c.path, c.method);
        }
        return out;
    }
    PrivateBus bus;
    ServiceHost host { bus.address() };
};

TEST_F(Udisks2Eject, RequestDriveEjectUnmountsThenPowersOff)
{
    test::TreeBus tree(test::discoveryFixture("one_drive"), bus.address());
    transport::UsbIdentity identity(tree);
    ASSERT_EQ(identity.LoadSetupApi(), 0);
    app::UsbDriveIdentity id;
    ASSERT_EQ(identity.GetUsbDriveIdentity(id, app::KestrelVendorId, 0x016D, 0), 2);
    ASSERT_EQ(identity.RequestDriveEject(id.usbDevNode()), 0);
    using P = std::pair<std::string, std::string>;
    EXPECT_EQ(calls(),
        (std::vector<P> { P { blockPath("sdc1").toStdString(), "Unmount" },
            P { drivePath("Kestrel_LUN0").toStdString(), "PowerOff" } }));
}

TEST_F(Udisks2Eject, RefusalsComeBackAsCodes)
{
    struct Case {
        const char* name;
        QString unmountError, powerOffError;
        int expected;
        std::size_t calls;
    };
    const Case cases[] = {
        { "busy file system", "org.freedesktop.UDisks2.Error.DeviceBusy", "", transport::platformError(EBUSY),
            1 },
        { "power-off not authorised", "", "org.freedesktop.UDisks2.Error.NotAuthorizedCanObtain",
            transport::platformError(EACCES), 2 },
        { "other failure", "", "org.freedesktop.UDisks2.Error.Failed", transport::platformError(EIO), 2 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            std::lock_guard<std::mutex> guard(host.service.lock);
            host.service.calls.clear();
            host.service.sdc1Mounted = true;
            host.service.unmountError = c.unmountError;
            host.service.powerOffError = c.powerOffError;
        }
        test::TreeBus tree(test::discoveryFixture("one_drive"), bus.address());
        transport::UsbIdentity identity(tree);
        identity.LoadSetupApi();
        app::UsbDriveIdentity id;
        identity.GetUsbDriveIdentity(id, app::KestrelVendorId, 0x016D, 0);
        EXPECT_EQ(identity.RequestDriveEject(id.usbDevNode()), c.expected);
        EXPECT_EQ(calls().size(), c.calls);
    }
}

TEST_F(Udisks2Eject, MountAndUnmountOfOneUnit)
{
    platform::Udisks2Client client(bus.address());
    std::string mount;
    EXPECT_EQ(client.mountUnit("/dev/sdc", mount), 0); // already mounted: no call
    EXPECT_EQ(mount, "/media/user/KESTREL MGMT");
    EXPECT_TRUE(calls().empty());
    EXPECT_EQ(client.unmountUnit("/dev/sdc"), 0);
    EXPECT_EQ(client.mountUnit("/dev/sdc", mount), 0);
    EXPECT_EQ(mount, "/media/test/KESTREL");
    EXPECT_EQ(calls().size(), 2u);
    EXPECT_EQ(client.mountUnit("/dev/sdb", mount), -ENOENT); // no file system there
    EXPECT_EQ(client.unmountUnit("/dev/sdx"), -ENODEV);
}

TEST(Udisks2Client, NoServiceIsNotSupported)
{
    PrivateBus empty;
    ASSERT_FALSE(empty.address().empty());
    platform::Udisks2Client client(empty.address());
    EXPECT_EQ(client.unmountUnit("/dev/sdc"), -ENOSYS);
    platform::Udisks2Client nowhere("unix:path=/nonexistent/kxra-bus");
    EXPECT_EQ(nowhere.unmountUnit("/dev/sdc"), -ENOSYS);
}

} // namespace

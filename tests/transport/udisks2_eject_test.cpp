// Safe removal through UDisks2: a private D-Bus daemon with our UDisks2 template for
// python3-dbusmock serving the disks of the one_drive tree, and the real client path:
// UsbIdentity -> LinuxDeviceBus over a recorded tree -> Udisks2Client. The system bus
// is never touched.

#include "app/models.h"
#include "platform/linux/udisks2_client.h"
#include "support/private_bus.h"
#include "transport/discovery_test_util.h"
#include "transport/platform_error.h"
#include "transport/usb_identity.h"

#include <gtest/gtest.h>

using namespace kxra;
using DiskCall = test::PrivateBus::DiskCall;

namespace {

const std::string Block = "/org/freedesktop/UDisks2/block_devices/";
const std::string Drive = "/org/freedesktop/UDisks2/drives/";

class Udisks2Eject : public ::testing::Test {
protected:
    // The disks of the one_drive tree: /dev/sdb (lun 0) and /dev/sdc (lun 1) with its
    // partition /dev/sdc1 mounted.
    void SetUp() override
    {
        for (const char* lun : { "Kestrel_LUN0", "Kestrel_LUN1" })
            bus.addUdisksDrive(lun, "{'CanPowerOff': <true>, 'SiblingId': <'usb-kestrel'>}");
        bus.addUdisksBlock("/dev/sdb", "Kestrel_LUN0");
        bus.addUdisksBlock("/dev/sdc", "Kestrel_LUN1");
        mountedSdc1();
    }
    void mountedSdc1()
    {
        bus.udisks("AddBlockDevice",
            { "/dev/sdc1", "Kestrel_LUN1",
                "{'MountPoints': <['/media/user/KESTREL MGMT']>, 'IdLabel': <'KESTREL'>}" });
    }
    // The calls so far; every one of them must have asked for no password prompt.
    std::vector<DiskCall> calls() const
    {
        std::vector<DiskCall> out = bus.diskCalls();
        for (const DiskCall& c : out)
            EXPECT_TRUE(c.noInteraction) << c.method;
        return out;
    }
    test::PrivateBus bus { { .logind = false, .screenSaver = false, .udisks2 = true } };
};

int ejectOneDrive(const std::string& busAddress)
{
    test::TreeBus tree(test::discoveryFixture("one_drive"), busAddress);
    transport::UsbIdentity identity(tree);
    EXPECT_EQ(identity.LoadSetupApi(), 0);
    app::UsbDriveIdentity id;
    EXPECT_EQ(identity.GetUsbDriveIdentity(id, app::KestrelVendorId, 0x016D, 0), 2);
    return identity.RequestDriveEject(id.usbDevNode());
}

TEST_F(Udisks2Eject, RequestDriveEjectUnmountsThenPowersOff)
{
    ASSERT_EQ(ejectOneDrive(bus.address()), 0);
    EXPECT_EQ(calls(),
        (std::vector<DiskCall> {
            { Block + "sdc1", "Unmount", true }, { Drive + "Kestrel_LUN0", "PowerOff", true } }));
}

TEST_F(Udisks2Eject, RefusalsComeBackAsCodes)
{
    struct Case {
        const char* name;
        const char* method;
        const char* error;
        int expected;
        std::size_t calls;
    };
    const Case cases[] = {
        { "busy file system", "Unmount", "org.freedesktop.UDisks2.Error.DeviceBusy",
            transport::platformError(EBUSY), 1 },
        { "power-off not authorised", "PowerOff", "org.freedesktop.UDisks2.Error.NotAuthorizedCanObtain",
            transport::platformError(EACCES), 2 },
        { "other failure", "PowerOff", "org.freedesktop.UDisks2.Error.Failed", transport::platformError(EIO),
            2 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bus.udisks("RemoveBlockDevice", { "/dev/sdc1" });
        mountedSdc1();
        bus.udisks("ClearDiskCalls", {});
        bus.udisks("SetMethodError", { c.method, c.error });
        EXPECT_EQ(ejectOneDrive(bus.address()), c.expected);
        EXPECT_EQ(calls().size(), c.calls);
        bus.udisks("SetMethodError", { c.method, "" });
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
    test::PrivateBus empty { { .logind = false, .screenSaver = false, .udisks2 = false } };
    platform::Udisks2Client client(empty.address());
    EXPECT_EQ(client.unmountUnit("/dev/sdc"), -ENOSYS);
    platform::Udisks2Client nowhere("unix:path=/nonexistent/kxra-bus");
    EXPECT_EQ(nowhere.unmountUnit("/dev/sdc"), -ENOSYS);
}

} // namespace

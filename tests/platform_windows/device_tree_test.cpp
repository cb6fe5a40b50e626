// The Windows device bus under a system without a drive of ours: the tree is read
// (Wine shows HID interfaces of its own, so nothing assumes an empty tree), requests to
// addresses that are no device fail with an errno instead of hanging, and the addresses
// the bus hands out are read back as they were written.

#include "platform/win/device_tree.h"
#include "platform/win/usb_hub.h"
#include "platform/win/volume_locks.h"
#include "platform/win/win_device_bus.h"
#include "platform/win/win_host_info.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace kxra::platform::win {
namespace {

TEST(WinDeviceTree, AddressesReadBackAsTheBusWritesThem)
{
    EXPECT_EQ(instanceIdOfInterfacePath(
                  L"\\\\?\\usb#vid_1234&pid_5678#kx0001#{a5dcbf10-6530-11d2-901f-00c04fb951ed}"),
        "USB\\VID_1234&PID_5678\\KX0001");
    EXPECT_EQ(instanceIdOfInterfacePath(L"\\\\?\\USBSTOR#Disk&Ven_KESTREL&Prod_X&Rev_1.0#KX0001&0#{53f56307-"
                                        L"b6bf-11d0-94f2-00a0c91efb8b}"),
        "USBSTOR\\DISK&VEN_KESTREL&PROD_X&REV_1.0\\KX0001&0");

    const std::string node
        = usbDeviceNode(L"\\\\?\\usb#root_hub30#4&1#{f18a0e88-c30c-11d0-8815-00a0c906bed8}", 3);
    std::wstring hub;
    unsigned port = 0;
    ASSERT_TRUE(parseUsbDeviceNode(node, hub, port));
    EXPECT_EQ(hub, L"\\\\?\\usb#root_hub30#4&1#{f18a0e88-c30c-11d0-8815-00a0c906bed8}");
    EXPECT_EQ(port, 3u);
    for (const char* bad : { "", "|3", "hub|", "hub|0", "hub|x1", "hub|99999", "no port" })
        EXPECT_FALSE(parseUsbDeviceNode(bad, hub, port)) << bad;

    EXPECT_EQ(physicalDriveNode(2), "\\\\.\\PhysicalDrive2");
    EXPECT_EQ(diskNumberOfNode("\\\\.\\PhysicalDrive2"), 2);
    EXPECT_EQ(diskNumberOfNode("\\\\.\\physicaldrive17"), 17);
    for (const char* bad : { "\\\\.\\PhysicalDrive", "\\\\.\\PhysicalDrive1x", "/dev/sdb", "vbus:S:0", "" })
        EXPECT_EQ(diskNumberOfNode(bad), -1) << bad;
}

TEST(WinDeviceBus, TheTreeIsReadWhateverTheSystemShows)
{
    WinDeviceBus bus;
    for (const HidNodeEntry& node : bus.hidNodes())
        EXPECT_FALSE(node.devNode.empty());
    for (const UsbDeviceEntry& usb : bus.usbDevices()) {
        EXPECT_TRUE(usb.sysPath.starts_with("USB\\VID_")) << usb.sysPath;
        EXPECT_EQ(usb.sysPath, upperCase(usb.sysPath));
    }
    for (const BlockUnitEntry& unit : bus.blockUnits()) {
        EXPECT_TRUE(unit.devNode.starts_with("\\\\.\\PhysicalDrive")) << unit.devNode;
        EXPECT_EQ(unit.minor, static_cast<unsigned>(diskNumberOfNode(unit.devNode)));
    }
    const auto events = bus.watch();
    ASSERT_TRUE(events) << "device broadcasts are received by a window of the bus";
    EXPECT_FALSE(events->waitHandles().empty());
    EXPECT_EQ(events->next(20), std::nullopt);
}

TEST(WinDeviceBus, RequestsToAddressesThatAreNoDeviceFailWithAnErrno)
{
    WinDeviceBus bus;
    std::array<std::uint8_t, 6> inquiry { 0x12, 0, 0, 0, 36, 0 };
    std::array<std::uint8_t, 36> data {};
    const ScsiOutcome outcome
        = bus.scsiCommand("\\\\.\\PhysicalDrive97", inquiry, DataDirection::In, data, 1000);
    EXPECT_NE(outcome.openError, 0);
    std::array<std::uint8_t, 18> descriptor {};
    EXPECT_LT(bus.usbGetDescriptor("not a node", 1, 0, 0, descriptor, 1000), 0);
    EXPECT_LT(bus.usbGetDescriptor("\\\\?\\usb#no-such-hub#{f18a0e88-c30c-11d0-8815-00a0c906bed8}|1", 1, 0, 0,
                  descriptor, 1000),
        0);
    int error = 0;
    EXPECT_EQ(
        bus.openHid("\\\\?\\hid#no-such-device#{4d1e55b2-f16f-11cf-88cb-001111000030}", &error), nullptr);
    EXPECT_LT(error, 0);
    EXPECT_EQ(bus.openUnitExclusive("/dev/sdb", &error), nullptr);
    EXPECT_EQ(error, -ENODEV);
    EXPECT_EQ(bus.powerOffDrive("USB\\VID_0000&PID_0000\\NONE"), -ENODEV);
    EXPECT_EQ(bus.unmountUnit("vbus:S:0"), -ENODEV);
    EXPECT_EQ(bus.storageNumber("\\\\.\\PhysicalDrive97"), std::nullopt);
}

TEST(WinHostInfo, TheVersionRulesSeeAtMostWindows8)
{
    WinHostInfo host;
    const auto real = systemVersionRecord();
    const auto seen = host.windowsVersion();
    ASSERT_TRUE(real && seen);
    EXPECT_EQ(seen->platformId, 2u);
    if (real->major > 6 || (real->major == 6 && real->minor > 2)) {
        EXPECT_EQ(seen->major, 6u);
        EXPECT_EQ(seen->minor, 2u);
    } else {
        EXPECT_EQ(seen->major, real->major);
        EXPECT_EQ(seen->minor, real->minor);
    }
    EXPECT_EQ(seen->nativeArchitecture == 9, host.is64BitMachine());
    bool privileged = false;
    EXPECT_EQ(host.mayUseRawScsi(privileged), 0) << "the membership test answers";
    EXPECT_LE(host.computerName().size(), 15u);
    EXPECT_FALSE(host.userName().empty());
}

// Newer systems tell a program without a manifest that they are Windows 8 (6.2 build
// 9200); the rest of the record (server, service pack, architecture) stays theirs.
TEST(WinHostInfo, VersionsAboveWindows8AreSeenAsWindows8)
{
    struct Case {
        unsigned major, minor, build;
        unsigned seenMajor, seenMinor, seenBuild;
    };
    const Case cases[] = {
        { 5, 1, 2600, 5, 1, 2600 },
        { 6, 1, 7601, 6, 1, 7601 },
        { 6, 2, 9200, 6, 2, 9200 },
        { 6, 3, 9600, 6, 2, 9200 },
        { 10, 0, 19045, 6, 2, 9200 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.major) + "." + std::to_string(c.minor));
        WindowsVersion version;
        version.major = c.major;
        version.minor = c.minor;
        version.build = c.build;
        version.productType = 3;
        version.servicePackMajor = 1;
        version.nativeArchitecture = 9;
        const WindowsVersion seen = versionForUnmanifestedProgram(version);
        EXPECT_EQ(seen.major, c.seenMajor);
        EXPECT_EQ(seen.minor, c.seenMinor);
        EXPECT_EQ(seen.build, c.seenBuild);
        EXPECT_EQ(seen.productType, 3u);
        EXPECT_EQ(seen.servicePackMajor, 1u);
        EXPECT_EQ(seen.nativeArchitecture, 9u);
    }
}

} // namespace
} // namespace kxra::platform::win

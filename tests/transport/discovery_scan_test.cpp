// Discovery against recorded sysfs trees (fixtures/discovery_*), whose units answer as
// scripted drives: the scan, the unit checks, the route choice and its messages.

#include "app/models.h"
#include "platform/fake/fake_clock.h"
#include "platform/fake/fake_host_info.h"
#include "strings/message_ids.h"
#include "transport/discovery.h"
#include "transport/discovery_test_util.h"
#include "transport/discovery_units.h"

#include <gtest/gtest.h>

using namespace kxra;
using namespace kxra::transport;
using kxra::test::ScriptedUnit;
using kxra::test::TreeBus;

namespace {

struct Rig {
    explicit Rig(const std::string& tree, bool privileged = true)
        : bus(test::discoveryFixture(tree))
        , commands(bus, clock)
        , identity(bus)
        , discovery(commands, state, host, identity)
    {
        host.m_privileged = privileged;
        discovery.setArrivalTimeoutMs(250);
    }
    platform::FakeClock clock;
    TreeBus bus;
    CommandLayer commands;
    app::ProgramState state;
    std::vector<app::UiMessage> messages; // what discovery has for the person
    platform::FakeHostInfo host;
    UsbIdentity identity;
    DriveDiscovery discovery;
};

ScriptedUnit unit(const std::string& serial, std::uint8_t lun)
{
    ScriptedUnit u;
    u.serial = serial;
    u.lun = lun;
    return u;
}

TEST(LunIdentityKey, LowBytesThenHighBytes)
{
    std::array<std::uint8_t, 528> info {};
    LunIdentityKey key;
    key.fill(0xEE);
    EXPECT_EQ(MakeLunIdentityKey(info, &key), 0);
    EXPECT_EQ(key, LunIdentityKey {}); // no serial string: all zero

    info[16] = 1;
    for (int i = 0; i < 14; ++i) {
        info[98 + 2 * i] = static_cast<std::uint8_t>('A' + i);
        info[99 + 2 * i] = static_cast<std::uint8_t>(0x30 + i);
    }
    // 14 characters fill 14 key bytes: the low bytes of characters 0..11, then the
    // high bytes of characters 0 and 1.
    info[96] = 2 + 2 * 14;
    ASSERT_EQ(MakeLunIdentityKey(info, &key), 0);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(key[i], 'A' + i) << i;
    EXPECT_EQ(key[12], 0x30);
    EXPECT_EQ(key[13], 0x31);
    for (int i = 14; i < 24; ++i)
        EXPECT_EQ(key[i], 0) << i;
    // 24 characters or more fill all 24 bytes.
    info[96] = 2 + 2 * 30;
    ASSERT_EQ(MakeLunIdentityKey(info, &key), 0);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(key[12 + i], 0x30 + i) << i;

    info[96] = 1; // a length byte below the header: no characters
    ASSERT_EQ(MakeLunIdentityKey(info, &key), 0);
    EXPECT_EQ(key, LunIdentityKey {});

    EXPECT_EQ(MakeLunIdentityKey(std::span(info).first(527), &key), 1);
    EXPECT_EQ(MakeLunIdentityKey(info, nullptr), 1);
}

TEST(DiscoveryUnits, NaturalStableOrder)
{
    EXPECT_TRUE(naturalLess("/dev/sdb", "/dev/sdc"));
    EXPECT_TRUE(naturalLess("/dev/sdz", "/dev/sdaa"));
    EXPECT_TRUE(naturalLess("vbus:A:1", "vbus:A:10"));
    EXPECT_TRUE(naturalLess("/dev/nvme0n2", "/dev/nvme0n10"));
    EXPECT_FALSE(naturalLess("/dev/sdc", "/dev/sdc"));
    EXPECT_EQ(unitMarker(0), 'C');
    EXPECT_EQ(unitMarker(23), 'Z');
    EXPECT_EQ(unitMarker(24), 0);
    EXPECT_EQ(markerPosition('D'), 1);
    EXPECT_EQ(markerPosition(0), -1);
}

TEST(DiscoveryChecks, ControllerAndModelBytes)
{
    struct Case {
        const char* name;
        std::uint16_t controller;
        std::array<std::uint8_t, 3> model;
        bool signature;
        int expected;
    };
    const Case cases[] = {
        { "0x3022 fine", 0x3022, { 1, 2, 0 }, true, 0 },
        { "0x3022 byte 148 zero", 0x3022, { 0, 2, 3 }, true, 4 },
        { "0x3022 byte 149 one", 0x3022, { 1, 1, 3 }, true, 4 },
        { "0x3122 byte 155 six", 0x3122, { 0, 0, 6 }, true, 0 },
        { "0x3122 byte 155 four", 0x3122, { 1, 2, 4 }, true, 6 },
        { "0x6322 without model checks", 0x6322, { 0, 0, 0 }, true, 0 },
        { "unknown controller", 0x1234, { 1, 2, 3 }, true, 16 },
        { "zero word ends the table", 0x0000, { 1, 2, 3 }, true, 16 },
        { "no signature", 0x6322, { 1, 2, 3 }, false, 2 },
    };
    for (const Case& c : cases) {
        Rig rig("one_drive");
        ScriptedUnit u = unit("KX00000000000042", 1);
        u.controller = c.controller;
        u.modelBytes = c.model;
        u.signature = c.signature;
        rig.bus.units["/dev/sdc"] = u;
        EXPECT_EQ(rig.discovery.CheckDriveLetter("/dev/sdc"), c.expected) << c.name;
    }
    Rig rig("one_drive");
    EXPECT_EQ(rig.discovery.CheckDriveLetter("/dev/sdc"), 1); // nothing answers
    EXPECT_NE(rig.discovery.CheckPmapInquiry("/dev/sdc"), 0);
    ScriptedUnit plain = unit("X", 0);
    plain.secure = false;
    rig.bus.units["/dev/sdc"] = plain;
    EXPECT_EQ(rig.discovery.CheckPmapInquiry("/dev/sdc"), 3);

    std::uint8_t index = 0;
    EXPECT_EQ(rig.discovery.GetLunIndex("/dev/sdc", nullptr), 1);
    rig.bus.units["/dev/sdc"] = unit("X", 1);
    EXPECT_EQ(rig.discovery.GetLunIndex("/dev/sdc", &index), 0);
    EXPECT_EQ(index, 1);
    ScriptedUnit above = unit("X", 3);
    rig.bus.units["/dev/sdc"] = above;
    EXPECT_EQ(rig.discovery.GetLunIndex("/dev/sdc", &index), 3);
    EXPECT_EQ(index, 255);
    EXPECT_EQ(rig.discovery.GetLunIndex("/dev/sdq", &index), 2);
}

TEST(DiscoveryScan, GroupsUnitsByTheirSerial)
{
    Rig rig("two_full");
    rig.bus.units
        = { { "/dev/sdd", unit("AAAAAAAAAAAAAAAA", 0) }, { "/dev/sde", unit("AAAAAAAAAAAAAAAA", 1) },
              { "/dev/sdf", unit("BBBBBBBBBBBBBBBB", 0) }, { "/dev/sdg", unit("BBBBBBBBBBBBBBBB", 1) } };
    DriveCandidate table;
    ASSERT_EQ(rig.discovery.ScanDriveLetters(&table), 0);
    ASSERT_EQ(table.driveCount(), 2);
    EXPECT_EQ(table.unitCount(0), 2);
    EXPECT_EQ(table.unitAddress(0, 0), "/dev/sdd");
    EXPECT_EQ(table.unitAddress(0, 1), "/dev/sde");
    EXPECT_EQ(table.marker(1, 0), 'E'); // sdd C, sde D, sdf E, sdg F
    EXPECT_EQ(table.unitAddress(1, 1), "/dev/sdg");
    EXPECT_EQ(rig.state.DriveFound, 1);

    // Units without a serial string share the all-zero key: one drive of four units.
    for (auto& [node, u] : rig.bus.units)
        u.serial.clear();
    ASSERT_EQ(rig.discovery.ScanDriveLetters(&table), 0);
    EXPECT_EQ(table.driveCount(), 1);
    EXPECT_EQ(table.unitCount(0), 4);

    EXPECT_EQ(rig.discovery.ScanDriveLetters(nullptr), 1);
}

TEST(DiscoveryScan, IndexAboveItsBoundEndsTheScanWithTwo)
{
    struct Case {
        std::uint8_t lun, bound;
        int expected;
    };
    for (const Case c : { Case { 2, 1, 2 }, Case { 1, 9, 2 }, Case { 8, 8, 2 }, Case { 7, 8, 0 } }) {
        Rig rig("one_drive");
        rig.bus.units
            = { { "/dev/sdb", unit("KX00000000000042", 0) }, { "/dev/sdc", unit("KX00000000000042", 1) } };
        rig.bus.units["/dev/sdc"].lun = c.lun;
        rig.bus.units["/dev/sdc"].bound = c.bound;
        DriveCandidate table;
        EXPECT_EQ(rig.discovery.ScanDriveLetters(&table), c.expected) << int(c.lun) << "/" << int(c.bound);
        if (c.expected == 2) {
            EXPECT_EQ(table.driveCount(), 0);
        }
    }
}

TEST(DiscoveryScan, UnitLeavingDuringTheScanIsSkipped)
{
    Rig rig("one_drive");
    rig.bus.units
        = { { "/dev/sdb", unit("KX00000000000042", 0) }, { "/dev/sdc", unit("KX00000000000042", 1) } };
    rig.bus.units["/dev/sdb"].infoReadsBeforeLeaving = 1; // passes its check, then is gone
    DriveCandidate table;
    ASSERT_EQ(rig.discovery.ScanDriveLetters(&table), 0);
    ASSERT_EQ(table.driveCount(), 1);
    EXPECT_EQ(table.unitCount(0), 1);
    EXPECT_EQ(table.unitAddress(0, 1), "/dev/sdc");
}

TEST(DiscoverDrive, OneDriveWithBothUnitsTakesTheScsiRoute)
{
    Rig rig("one_drive");
    rig.bus.units
        = { { "/dev/sdb", unit("KX00000000000042", 0) }, { "/dev/sdc", unit("KX00000000000042", 1) } };
    ASSERT_EQ(rig.discovery.DiscoverDrive(&rig.messages), 0);
    EXPECT_TRUE(rig.messages.empty());
    EXPECT_EQ(rig.state.Device.bHid, app::AccessPath::DriveLetter);
    EXPECT_EQ(rig.state.Device.path(), "/dev/sdc");
    EXPECT_EQ(app::devPathText(rig.state.UserDevPath), "/dev/sdb");
    EXPECT_EQ(rig.state.UserDriveLetter, 'C');
    EXPECT_EQ(rig.state.ManageDriveLetter, 'D');
    EXPECT_EQ(rig.state.ManageMountPoint, "/media/user/KESTREL MGMT");
    EXPECT_EQ(rig.state.UserMountPoint, "");
    EXPECT_FALSE(rig.state.ForceHid);
    EXPECT_EQ(rig.state.DriveFound, 1);
    // The identity: found with the storage product id; only the mounted unit has a letter.
    EXPECT_NE(rig.state.UsbDrive.usbDevNode(), 0u);
    EXPECT_EQ(rig.state.UsbDrive.unit0Letter(), 0);
    EXPECT_EQ(rig.state.UsbDrive.unit1Letter(), 'D');
    EXPECT_EQ(rig.state.UsbDrive.instanceText().substr(0, 21), "USB\\VID_4B58&PID_016D");
    EXPECT_EQ(rig.state.UsbDrive.instanceText().back(), '1');
    EXPECT_EQ(rig.identity.usbDevicePath(rig.state.UsbDrive.usbDevNode()),
        test::discoveryFixture("one_drive") + "/bus/usb/devices/1-2");
    EXPECT_FALSE(rig.discovery.lowSpeedFlag());
    EXPECT_TRUE(rig.bus.descriptorNodes.empty()); // the HID route was not tried
}

// The HID route: in these trees no drive answers in HID mode, so it ends with "not
// connected"; what matters is which route ran.
TEST(DiscoverDrive, RouteChoiceAndMessages)
{
    struct Case {
        const char* name;
        const char* tree;
        std::map<std::string, ScriptedUnit> units;
        bool privileged;
        int message; // 0: none
        bool descriptorsRead; // the HID route asked a device for its descriptors
        const char* manage; // chosen management unit
    };
    const std::string A = "AAAAAAAAAAAAAAAA", B = "BBBBBBBBBBBBBBBB";
    const Case cases[] = {
        { "no capability: HID route, no SCSI command", "one_drive",
            { { "/dev/sdb", unit("KX00000000000042", 0) }, { "/dev/sdc", unit("KX00000000000042", 1) } },
            false, strings::msg::DriveNotConnected, true, "" },
        { "management unit only: HID route", "manage_only", { { "/dev/sdc", unit("KX00000000000043", 1) } },
            true, strings::msg::DriveNotConnected, true, "" },
        { "both units and one unit: the first", "full_and_half",
            { { "/dev/sdd", unit(A, 0) }, { "/dev/sde", unit(A, 1) }, { "/dev/sdf", unit(B, 1) } }, true, 0,
            false, "/dev/sde" },
        { "one unit and both units: the second", "two_full",
            { { "/dev/sde", unit(A, 1) }, { "/dev/sdf", unit(B, 0) }, { "/dev/sdg", unit(B, 1) } }, true, 0,
            false, "/dev/sdg" },
        { "two drives with both units", "two_full",
            { { "/dev/sdd", unit(A, 0) }, { "/dev/sde", unit(A, 1) }, { "/dev/sdf", unit(B, 0) },
                { "/dev/sdg", unit(B, 1) } },
            true, strings::msg::MultipleDrives, false, "" },
        { "no drive: HID route, no device to ask", "no_drive", {}, true, strings::msg::DriveNotConnected,
            false, "" },
        { "serial-less units of two drives: one drive of four units, HID route", "two_full",
            { { "/dev/sdd", unit("", 0) }, { "/dev/sde", unit("", 1) }, { "/dev/sdf", unit("", 0) },
                { "/dev/sdg", unit("", 1) } },
            true, strings::msg::DriveNotConnected, true, "" },
        { "index above bound: scan 2, HID route", "one_drive",
            { { "/dev/sdb", unit("KX00000000000042", 0) }, { "/dev/sdc", unit("KX00000000000042", 5) } },
            true, strings::msg::DriveNotConnected, true, "" },
        { "broken tree: no crash", "broken", { { "/dev/sdc", unit("KX00000000000044", 1) } }, true,
            strings::msg::DriveNotConnected, false, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(c.tree, c.privileged);
        rig.bus.units = c.units;
        const int rc = rig.discovery.DiscoverDrive(&rig.messages);
        if (c.message == 0) {
            EXPECT_EQ(rc, 0);
            EXPECT_TRUE(rig.messages.empty());
            EXPECT_EQ(rig.state.Device.bHid, app::AccessPath::DriveLetter);
            EXPECT_EQ(rig.state.Device.path(), c.manage);
        } else {
            EXPECT_EQ(rc, -1);
            ASSERT_EQ(rig.messages.size(), 1u);
            const app::UiMessage& m = rig.messages[0];
            EXPECT_EQ(m.stringId, c.message);
            EXPECT_EQ(m.args, std::vector<std::string> { std::string(app::AcceptedModelsText) });
            EXPECT_EQ(m.caption, "");
            EXPECT_EQ(m.icon, app::MessageIcon::Exclamation);
        }
        if (!c.privileged) {
            EXPECT_TRUE(rig.bus.scsiNodes.empty());
        }
        EXPECT_EQ(!rig.bus.descriptorNodes.empty(), c.descriptorsRead);
    }
}

TEST(DiscoverDrive, AdministratorTestFailureAndRefusedNodes)
{
    {
        Rig rig("one_drive");
        rig.host.m_rawScsiResult = 5;
        EXPECT_EQ(rig.discovery.DiscoverDrive(&rig.messages), -1);
        ASSERT_EQ(rig.messages.size(), 1u);
        EXPECT_EQ(rig.messages[0].text, "SYSTEM-ERROR: CheckPCIsAdmin");
        EXPECT_EQ(rig.messages[0].caption, "Error");
        EXPECT_EQ(rig.messages[0].icon, app::MessageIcon::None);
    }
    {
        // The user may not open the drive's USB node: the message names the missing rule.
        Rig rig("one_drive", false);
        rig.bus.usbError = -EACCES;
        EXPECT_EQ(rig.discovery.DiscoverDrive(&rig.messages), -1);
        ASSERT_FALSE(rig.messages.empty());
        const app::UiMessage& m = rig.messages.back();
        EXPECT_NE(m.text.find("70-kestrel-secure-drive.rules"), std::string::npos) << m.text;
        EXPECT_NE(m.text.find("/dev/bus/usb/001/005"), std::string::npos) << m.text;
    }
}

TEST(UsbIdentity, LookupAndDeviceNumbers)
{
    Rig rig("one_drive");
    app::UsbDriveIdentity id;
    EXPECT_EQ(rig.identity.GetUsbDriveIdentity(id, app::KestrelVendorId, 0x016D, 0), 100);
    EXPECT_EQ(rig.identity.RequestDriveEject(1), 100);
    ASSERT_EQ(rig.identity.LoadSetupApi(), 0);
    EXPECT_EQ(rig.identity.LoadSetupApi(), 1);
    // In storage mode the drive answers to its storage product id only.
    EXPECT_EQ(rig.identity.GetUsbDriveIdentity(id, app::KestrelVendorId, 0x016E, 1), 0);
    EXPECT_EQ(id.usbDevNode(), 0u);
    UsbIdentityDetail detail;
    ASSERT_EQ(rig.identity.GetUsbDriveIdentity(id, app::KestrelVendorId, 0x016D, 0, &detail), 2);
    EXPECT_EQ(detail.unitNode[0], "/dev/sdb");
    EXPECT_EQ(detail.unitNode[1], "/dev/sdc");
    EXPECT_EQ(detail.mountPoint[1], "/media/user/KESTREL MGMT");
    EXPECT_EQ(rig.identity.RequestDriveEject(0), 101);
    EXPECT_EQ(rig.identity.RequestDriveEject(77), 101);

    std::uint32_t type = 0, number = 0, partition = 9;
    ASSERT_EQ(rig.identity.GetStorageDeviceNumber("/dev/sdc1", type, number, partition), 1);
    EXPECT_EQ(type, DeviceTypeDisk);
    EXPECT_EQ(number, (8u << 20) | 32u);
    EXPECT_EQ(partition, 1u);
    ASSERT_EQ(rig.identity.GetStorageDeviceNumber("/dev/sdb", type, number, partition), 1);
    EXPECT_EQ(number, (8u << 20) | 16u);
    EXPECT_EQ(partition, 0u);
    EXPECT_EQ(rig.identity.GetStorageDeviceNumber("/nonexistent/node", type, number, partition), 0);

    EXPECT_EQ(rig.identity.FreeSetupApi(), 0);
    EXPECT_EQ(rig.identity.FreeSetupApi(), 100);

    // A tree with missing attributes: the drive without idProduct is not matched.
    Rig broken("broken");
    ASSERT_EQ(broken.identity.LoadSetupApi(), 0);
    EXPECT_EQ(broken.identity.GetUsbDriveIdentity(id, app::KestrelVendorId, 0x016D, 0), 0);
}

} // namespace

// Discovery and identity over virtual drives on a private virtual bus: the drives take
// part exactly like real ones, the HID route switching a drive into its HID personality.

#include "app/models.h"
#include "platform/fake/fake_clock.h"
#include "platform/fake/fake_host_info.h"
#include "strings/message_ids.h"
#include "support/temp_dir.h"
#include "transport/discovery.h"
#include "transport/discovery_test_util.h"
#include "transport/platform_error.h"
#include "vdrive/drive_access.h"
#include "vdrive/provisioning.h"
#include "vdrive/virtual_bus.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace kxra;
using namespace kxra::transport;

namespace {

class VirtualDiscovery : public ::testing::Test {
protected:
    VirtualDiscovery() { std::filesystem::create_directories(m_dir.path() / "bus"); }

    vdrive::DrivePaths addDrive(const std::string& serial, const std::string& model = "QVX7-PKDL")
    {
        vdrive::CreateOptions options;
        options.serial = serial;
        options.model = model;
        const vdrive::DrivePaths paths { m_dir.path() / serial };
        std::string error;
        EXPECT_TRUE(vdrive::createDrive(paths.dir, options, &error)) << error;
        EXPECT_TRUE(vdrive::plugDrive(paths, m_dir.path() / "bus", false, &error)) << error;
        return paths;
    }

    int discover(bool privileged)
    {
        host.m_privileged = privileged;
        discovery.setArrivalTimeoutMs(2000);
        return discovery.DiscoverDrive(&messages);
    }

    test::TempDir m_dir;
    platform::FakeClock clock;
    vdrive::VirtualDeviceBus bus { m_dir.path() / "bus" };
    CommandLayer commands { bus, clock };
    app::ProgramState state;
    std::vector<app::UiMessage> messages; // what discovery has for the person
    platform::FakeHostInfo host;
    UsbIdentity identity { bus };
    DriveDiscovery discovery { commands, state, host, identity };
};

TEST_F(VirtualDiscovery, OneDriveWithCapabilityTakesTheScsiRouteAndCanBeRemoved)
{
    const auto paths = addDrive("KXVIRT0000000001");
    ASSERT_EQ(discover(true), 0);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(state.Device.bHid, app::AccessPath::DriveLetter);
    EXPECT_EQ(state.Device.path(), "vbus:KXVIRT0000000001:1");
    EXPECT_EQ(app::devPathText(state.UserDevPath), "vbus:KXVIRT0000000001:0");
    EXPECT_EQ(state.ManageMountPoint, paths.manage().string());
    EXPECT_EQ(state.DriveFound, 1);
    ASSERT_NE(state.UsbDrive.usbDevNode(), 0u);
    EXPECT_EQ(state.UsbDrive.unit1Letter(), state.ManageDriveLetter);

    std::string mount;
    EXPECT_EQ(bus.mountUnit("vbus:KXVIRT0000000001:1", mount), 0);
    EXPECT_EQ(mount, paths.manage().string());
    EXPECT_EQ(bus.mountUnit("vbus:KXVIRT0000000001:0", mount), -platform::kErrorNoMedium); // area 0 closed
    EXPECT_EQ(bus.unmountUnit("vbus:KXVIRT0000000001:1"), 0);

    // Safe removal unplugs the drive: both units go.
    EXPECT_EQ(identity.RequestDriveEject(state.UsbDrive.usbDevNode()), 0);
    EXPECT_TRUE(bus.usbDevices().empty());
    EXPECT_TRUE(bus.blockUnits().empty());
    EXPECT_EQ(identity.RequestDriveEject(state.UsbDrive.usbDevNode()), transport::platformError(ENODEV));
}

TEST_F(VirtualDiscovery, WithoutCapabilityTheHidRouteSwitchesTheDrive)
{
    addDrive("KXVIRT0000000002", "QVX7-PKDLU");
    ASSERT_EQ(discover(false), 0);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(state.Device.bHid, app::AccessPath::Hid);
    EXPECT_EQ(state.Device.path(), "vbus:KXVIRT0000000002:hid");
    EXPECT_EQ(app::devPathText(state.UserDevPath), "vbus:KXVIRT0000000002:hid");
    EXPECT_EQ(state.ArrivalWait[0], 0);
    EXPECT_EQ(state.ArrivalWait[1], 0);
    EXPECT_EQ(state.DriveFound, 1);
    ASSERT_EQ(bus.hidNodes().size(), 1u);
    // No retry wait; the settle waits after the switch.
    const auto& sleeps = clock.sleeps();
    EXPECT_EQ(std::count(sleeps.begin(), sleeps.end(), 60000u), 0);
    EXPECT_GE(std::count(sleeps.begin(), sleeps.end(), 2000u), 2);
    EXPECT_EQ(std::count(sleeps.begin(), sleeps.end(), 3000u), 0); // one arrival, no second settle
    EXPECT_FALSE(discovery.hidList().alreadyHid(0));
}

TEST_F(VirtualDiscovery, CountsOfDrives)
{
    struct Case {
        const char* name;
        int drives;
        bool privileged;
        int message;
    };
    for (const Case c : { Case { "no drive, capability", 0, true, strings::msg::DriveNotConnected },
             Case { "no drive", 0, false, strings::msg::DriveNotConnected },
             Case { "two drives, capability", 2, true, strings::msg::MultipleDrives },
             Case { "two drives", 2, false, strings::msg::MultipleDrives } }) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        std::filesystem::create_directories(dir.path() / "bus");
        for (int i = 0; i < c.drives; ++i) {
            vdrive::CreateOptions options;
            options.serial = "KXMULTI00000000" + std::to_string(i);
            const vdrive::DrivePaths paths { dir.path() / options.serial };
            std::string error;
            ASSERT_TRUE(vdrive::createDrive(paths.dir, options, &error)) << error;
            ASSERT_TRUE(vdrive::plugDrive(paths, dir.path() / "bus", false, &error)) << error;
        }
        platform::FakeClock fakeClock;
        vdrive::VirtualDeviceBus vbus(dir.path() / "bus");
        CommandLayer layer(vbus, fakeClock);
        app::ProgramState programState;
        std::vector<app::UiMessage> told;
        platform::FakeHostInfo hostInfo;
        hostInfo.m_privileged = c.privileged;
        UsbIdentity lookup(vbus);
        DriveDiscovery d(layer, programState, hostInfo, lookup);
        d.setArrivalTimeoutMs(250);
        EXPECT_EQ(d.DiscoverDrive(&told), -1);
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].stringId, c.message);
    }
}

} // namespace
